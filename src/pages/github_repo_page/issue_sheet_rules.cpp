// The issue sheet's rules: width, code links, own comments, Markdown keys, link routes.

#include "pages/github_repo_page/issue_sheet_rules.h"

#include <algorithm>

#include "gfm_markdown_viewer/image.h"
#include "gfm_markdown_viewer/preview_segments.h"
#include "ui/github_url.h"
#include "workspace/core/unicode_text.h"
#include "workspace/stores/auth_state_store.h"

namespace workspace::github_repo_page {
namespace {

using ui::command_palette::CommandPaletteAction;
using ui::command_palette::GithubUrlTarget;

// An absent body and one of white space both end up as an empty view, so the extractor then reads
// `fallback`, the text the sheet shows instead.
std::vector<CodeReference> references_of(const std::optional<std::string>& body, std::string_view fallback)
{
    // `trimmed` is a view into `*body`, so it must be used up before the caller's string goes
    // away; the returned references are built from it here.
    const std::string_view trimmed = body ? trim_unicode_whitespace(*body) : std::string_view();
    return gfm_markdown_viewer::extract_github_blob_line_references(trimmed.empty() ? fallback : trimmed);
}

bool same_ascii(std::string_view a, std::string_view b)
{
    return ascii_lowercase(a) == ascii_lowercase(b);
}

} // namespace

float issue_sheet_width_for_drag(float viewport_width, float pointer_x)
{
    // The minimum wins over a narrow viewport: 700 wide with the pointer at 300 leaves 400, and
    // the result is still 600.
    return std::clamp(std::max(0.f, viewport_width - pointer_x), kIssueSheetMinWidth, kIssueSheetMaxWidth);
}

std::vector<CodeReference> issue_description_code_references(const std::optional<std::string>& body)
{
    return references_of(body, "No description provided.");
}

IssueCodeReferences issue_code_reference_requests(const api::GithubIssueDetails& issue)
{
    IssueCodeReferences out { .description = issue_description_code_references(issue.body), .comments = {} };
    // A comment without links gets no entry in the map, so a reader has to expect a missing id.
    for (const auto& comment : issue.comments)
        if (auto references = references_of(comment.body, "No comment body."); !references.empty())
            out.comments[comment.id] = std::move(references);
    return out;
}

bool is_own_issue_comment(const api::GithubIssueDetailsComment& comment, const std::optional<std::string>& viewer_login)
{
    // The checks come before the two dereferences. Without the test for an empty login, a comment
    // whose author's login is empty would count as the viewer's own.
    return viewer_login && !viewer_login->empty() && comment.user && same_ascii(comment.user->login, *viewer_login);
}

std::set<std::uint64_t> editable_issue_comment_ids(
    const std::optional<std::string>& viewer_login, const std::optional<api::GithubIssueDetails>& issue)
{
    std::set<std::uint64_t> ids;
    if (!issue)
        return ids;
    for (const auto& comment : issue->comments)
        if (is_own_issue_comment(comment, viewer_login))
            ids.insert(comment.id);
    return ids;
}

std::optional<std::string> issue_sheet_viewer_login(gui::App& app)
{
    // Only the GitHub login: an account's display name can equal another user's login.
    const AuthState state = AuthStateStore::get(app);
    // `signed_in` points into the local `state`, which therefore has to be a named copy that lives
    // until the return.
    const auto* signed_in = std::get_if<AuthAuthenticated>(&state);
    if (!signed_in)
        return std::nullopt;
    return signed_in->user.github_login;
}

std::uint64_t issue_description_markdown_key(std::uint64_t issue_id)
{
    // An id of 17 gives 17 * 1000003 + 1 = 17000052.
    return issue_id * 1000003u + 1u;
}

std::uint64_t issue_comment_markdown_key(std::uint64_t issue_id, std::uint64_t comment_id)
{
    // Issue id 17 and comment id 8101 give (17000051 + 8101) * 31 + 2 = 527252714.
    return (issue_id * 1000003u + comment_id) * 31u + 2u;
}

IssueLinkRoute route_issue_sheet_link(
    std::string_view url, std::string_view owner, std::string_view repo, std::uint64_t number, bool secondary_held)
{
    // This test has to precede the one for Ctrl, since an attachment goes through the backend even
    // with the key held.
    if (gfm_markdown_viewer::is_github_user_attachment_url(url))
        return IssueLinkToAsset {};
    if (secondary_held)
        return IssueLinkToBrowser {};
    const std::optional<CommandPaletteAction> action = ui::github_url::parse_github_url_action(url);
    if (!action)
        return IssueLinkToBrowser {};
    if (const auto* target = action->get_if<CommandPaletteAction::OpenGithubRepository>()) {
        // Letter case is ignored, so a link to ACME/Widgets stays in the sheet of acme/widgets.
        const bool here = same_ascii(target->owner, owner) && same_ascii(target->repo, repo);
        // An issues link without a number falls through to the repository route, even for the
        // sheet's own repository.
        if (here && target->target == GithubUrlTarget::Issues && target->number) {
            if (*target->number == number)
                return IssueLinkToShownIssue { target->comment_id };
            return IssueLinkToOtherIssue { target->owner, target->repo, *target->number, target->comment_id };
        }
        return IssueLinkToRepository { *target };
    }
    if (const auto* pr = action->get_if<CommandPaletteAction::OpenGithubPullRequest>())
        return IssueLinkToPullRequest { *pr };
    return IssueLinkToBrowser {};
}

} // namespace workspace::github_repo_page
