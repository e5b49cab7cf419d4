#pragma once

// How every GitHub page draws a pull request in a list: its display state with chip and
// colours, the label chips, the author, and the row body of title, state phrase and
// labels. Stateless drawing functions of a record and the theme; UI thread only.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/color.h"
#include "gui/div.h"
#include "kit/tag.h"
#include "kit/theme.h"
#include "ui/status_tag.h"
#include "workspace/api/github_pull_request.h"

namespace workspace::github_shared {

enum class PullRequestListState : std::uint8_t { Open, Closed, Merged, Draft };

// Merged when `merged_at` is present, else Draft when `draft`, else open or closed.
[[nodiscard]] PullRequestListState pull_request_list_state(const api::GithubPullRequest& pr);
// "Open", "Closed", "Merged", "Draft".
[[nodiscard]] std::string_view state_text(PullRequestListState state);
// The state's own icon path ("icons/git-merge.svg" for Merged, …).
[[nodiscard]] std::string_view state_icon(PullRequestListState state);
// The state's colour in the theme's mode.
[[nodiscard]] gui::Hsla state_color(PullRequestListState state, const kit::Theme& theme);

// The state chip: a small status tag in the state's colour reading its text.
[[nodiscard]] ui::status_tag::StatusTag pull_request_status_tag(PullRequestListState state, const kit::Theme& theme);

// The least contrast of a label chip's text against its fill, and of its outline against
// the page where the label's colour is too near the page (below this same ratio) to show
// the chip by itself.
inline constexpr float kLabelTextContrast = 4.5f;
inline constexpr float kLabelOutlineContrast = 3.0f;

// The colours of a label's chip, tints of the label's colour in the theme's mode (a
// translucent colour taken as seen over the page), whose text has kLabelTextContrast
// against the fill and whose outline has kLabelOutlineContrast against the page where the
// label's colour itself does not; none when the label has no usable colour (missing,
// blank, longer than a colour, or not "#" and six or eight hex digits), which draws the
// kit's secondary tag.
[[nodiscard]] std::optional<kit::TagColors> label_chip_colors(
    const std::optional<std::string>& color, const kit::Theme& theme);
// The chip of one label, reading its name.
[[nodiscard]] gui::AnyElement github_label_tag(const api::GithubPullRequestLabel& label, const kit::Theme& theme);
// Adds one chip per label to `into`, in order; at most `limit` when given.
void add_label_chips(std::vector<gui::AnyElement>& into, const std::vector<api::GithubPullRequestLabel>& labels,
    const kit::Theme& theme, std::optional<std::size_t> limit = std::nullopt);

// Label chips a wrapping row shows (a few lines of them); one "+N" chip stands for the others.
inline constexpr std::size_t kWrappedLabelChips = 20;
// The chip standing for `count` entries a row leaves out: "+<count>", id "<id_prefix>more".
[[nodiscard]] gui::AnyElement more_chip(std::string_view id_prefix, std::size_t count);
// A wrapping row of the first `limit` labels' chips, then a "+N" chip for the rest: it
// builds only what it shows, however long the list.
[[nodiscard]] gui::Div label_chip_row(std::string_view id, const std::vector<api::GithubPullRequestLabel>& labels,
    const kit::Theme& theme, std::size_t limit = kWrappedLabelChips);

// The author's name as shown: the trimmed login without a trailing "[bot]" and trailing
// spaces, "-" and "_"; the trimmed login when that leaves nothing; "unknown" for none.
[[nodiscard]] std::string pull_request_author_display_name(const api::GithubPullRequestAuthor& author);
// A bot by its flag or by a login ending in "[bot]" (any case).
[[nodiscard]] bool is_bot_author(const api::GithubPullRequestAuthor& author);
// The display name after the author's picture (initials while it loads or without one),
// or followed by a "bot" tag for bots.
[[nodiscard]] gui::AnyElement pull_request_author_inline(
    const api::GithubPullRequestAuthor& author, const kit::Theme& theme);

// "was merged 3 days ago", "was closed …" or "opened …" by the state, measured from
// `now`; the time falls back to `updated_at` when the state's own is missing or blank.
[[nodiscard]] std::string state_phrase(
    const api::GithubPullRequest& pr, PullRequestListState state, std::chrono::system_clock::time_point now);

// The pieces every list row of pull requests and issues is made of: a muted word of its
// second line; the comment count after its title; the second line, starting with
// "#<number>", to which the row adds its phrase, author and update time, ending in a tail
// that takes the room left and is cut with an ellipsis where the line does not fit; the
// row of its first four label chips (none without labels).
[[nodiscard]] gui::AnyElement row_meta_text(std::string text, const kit::Theme& theme);
[[nodiscard]] gui::AnyElement row_meta_tail(std::string text, const kit::Theme& theme);
[[nodiscard]] gui::AnyElement row_comment_count(std::uint64_t count, const kit::Theme& theme);
[[nodiscard]] gui::Div row_meta_line(std::uint64_t number, const kit::Theme& theme);
[[nodiscard]] std::optional<gui::AnyElement> row_label_chips(
    const std::vector<api::GithubPullRequestLabel>& labels, const kit::Theme& theme);

// The body of one list row: icon, title, comment count and state chip; number, state
// phrase, author and update time; the first four label chips. No link, no click.
[[nodiscard]] gui::AnyElement pull_request_list_row_body(
    const api::GithubPullRequest& pr, bool show_author, const kit::Theme& theme);

} // namespace workspace::github_shared
