#pragma once

// The issue sheet's rules: the sheet's width bounds and its resize drag, the code links of
// an issue, who may edit which comment, the Markdown keys of its bodies and where a
// clicked link leads. Pure functions on any thread, but the viewer's login (UI thread).

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "gui/app.h"
#include "pages/github_shared/code_reference_previews.h"
#include "ui/command_palette_command.h"
#include "workspace/api/github_issue_details.h"

namespace workspace::github_repo_page {

using github_shared::CodeReference;

// ---- the sheet's frame ----

inline constexpr float kIssueSheetDefaultWidth = 850;
inline constexpr float kIssueSheetMinWidth = 600;
inline constexpr float kIssueSheetMaxWidth = 1200;

// The payload of a drag of the sheet's resize handle.
struct IssueSheetResizeDrag {
    bool operator==(const IssueSheetResizeDrag&) const = default;
};

// The width a drag of the handle to `pointer_x` gives in a viewport `viewport_width`
// wide: what lies right of the pointer, kept within 600..1200 px.
[[nodiscard]] float issue_sheet_width_for_drag(float viewport_width, float pointer_x);

// ---- the issue ----

// The code links of the description (its trimmed body, or the text shown for a blank
// one), in text order.
[[nodiscard]] std::vector<CodeReference> issue_description_code_references(const std::optional<std::string>& body);

// The code links of a loaded issue: the description's, and each comment's that has any.
struct IssueCodeReferences {
    std::vector<CodeReference> description;
    std::unordered_map<std::uint64_t, std::vector<CodeReference>> comments;
};
[[nodiscard]] IssueCodeReferences issue_code_reference_requests(const api::GithubIssueDetails& issue);

// Whether `viewer_login` (the account's GitHub login) wrote `comment`: its author's login
// equals it, ASCII case ignored. Never without a login or an author.
[[nodiscard]] bool is_own_issue_comment(
    const api::GithubIssueDetailsComment& comment, const std::optional<std::string>& viewer_login);
// The comments `viewer_login` may edit and delete. None without a login or an issue.
[[nodiscard]] std::set<std::uint64_t> editable_issue_comment_ids(
    const std::optional<std::string>& viewer_login, const std::optional<api::GithubIssueDetails>& issue);

// The signed-in account's GitHub login; none when signed out or the account has none.
[[nodiscard]] std::optional<std::string> issue_sheet_viewer_login(gui::App& app);

// The Markdown key of a body, so each body keeps its parse cache and selection when its
// text changes (wrapping arithmetic).
[[nodiscard]] std::uint64_t issue_description_markdown_key(std::uint64_t issue_id);
[[nodiscard]] std::uint64_t issue_comment_markdown_key(std::uint64_t issue_id, std::uint64_t comment_id);

// Where a clicked link of the sheet leads. Owner and repository come from the parser,
// which accepts only GitHub names.
struct IssueLinkToAsset { }; // a user attachment, opened through the backend
struct IssueLinkToBrowser { }; // left to the viewer (it opens http, https and mailto only)
struct IssueLinkToShownIssue {
    std::optional<std::uint64_t> comment_id;
};
struct IssueLinkToOtherIssue { // of the sheet's repository: loaded in the sheet
    std::string owner, repo;
    std::uint64_t number = 0;
    std::optional<std::uint64_t> comment_id;
};
struct IssueLinkToRepository { // anything else of a repository: the sheet closes
    ui::command_palette::CommandPaletteAction::OpenGithubRepository target;
};
struct IssueLinkToPullRequest { // the sheet closes; its repository page is the way back
    ui::command_palette::CommandPaletteAction::OpenGithubPullRequest target;
};
using IssueLinkRoute = std::variant<IssueLinkToAsset, IssueLinkToBrowser, IssueLinkToShownIssue, IssueLinkToOtherIssue,
    IssueLinkToRepository, IssueLinkToPullRequest>;

// `secondary_held`: Ctrl on Linux, which sends every link but an attachment to the browser.
[[nodiscard]] IssueLinkRoute route_issue_sheet_link(
    std::string_view url, std::string_view owner, std::string_view repo, std::uint64_t number, bool secondary_held);

} // namespace workspace::github_repo_page
