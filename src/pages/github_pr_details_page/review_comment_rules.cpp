/*
 * Turns the loaded review comments into the rows the diff editor draws, and answers which file a
 * comment belongs to and which comments a login may edit. `review_comment_rows` drives most of it:
 * it picks the comments of one path, indexes them by id, resolves an anchor for each and builds a
 * row and label from that anchor. The index holds plain pointers into the caller's comments, so it
 * must not outlive them. No state is kept between calls.
 */
#include "pages/github_pr_details_page/review_comment_rules.h"

#include "workspace/common/date_format.h"

namespace workspace::github_pr_details_page {
namespace {

// A reply chain is climbed this far at most, so that cycles and very long threads end.
constexpr int kMaxAnchorClimb = 32;

std::optional<std::int64_t> own_line(const api::GithubPullRequestReviewComment& comment)
{
    if (comment.line)
        return comment.line;
    if (comment.start_line)
        return comment.start_line;
    return comment.original_line;
}

const std::optional<std::string>& own_side(const api::GithubPullRequestReviewComment& comment)
{
    return comment.side ? comment.side : comment.start_side;
}

} // namespace

std::optional<ReviewCommentDisplayAnchor> resolve_review_comment_display_anchor(
    const api::GithubPullRequestReviewComment& comment, const ReviewCommentsById& by_id)
{
    std::optional<std::int64_t> line = own_line(comment);
    std::optional<std::string> side = own_side(comment);
    const api::GithubPullRequestReviewComment* current = &comment;
    for (int step = 0; step < kMaxAnchorClimb && (!line || !side) && !by_id.empty(); ++step) {
        if (!current->in_reply_to_id)
            break;
        auto parent = by_id.find(*current->in_reply_to_id);
        if (parent == by_id.end() || !parent->second)
            break;
        current = parent->second;
        if (!line)
            line = own_line(*current);
        if (!side)
            side = own_side(*current);
    }
    if (!line || *line <= 0)
        return std::nullopt;
    // The check above keeps zero out, so the subtraction below cannot wrap. A side still missing
    // after the climb compares unequal to "LEFT" and so counts as the new side.
    const auto one_based = std::uint64_t(*line);
    return ReviewCommentDisplayAnchor { one_based - 1, side != "LEFT", one_based };
}

std::string review_comment_line_label(
    const api::GithubPullRequestReviewComment& comment, const ReviewCommentDisplayAnchor& anchor)
{
    if (comment.start_line && comment.line && *comment.line != *comment.start_line)
        return "L" + std::to_string(*comment.start_line) + "-" + std::to_string(*comment.line);
    if (comment.start_line)
        return "L" + std::to_string(*comment.start_line);
    if (comment.line)
        return "L" + std::to_string(*comment.line);
    // Reached when the line came from `original_line` or from a comment further up the chain.
    return "L" + std::to_string(anchor.line);
}

std::shared_ptr<const GithubPrFileDiff> file_for_review_comment_path(
    const std::map<std::string, std::shared_ptr<const GithubPrFileDiff>>& files_by_path, std::string_view path)
{
    // The current path goes first: if a.cpp was renamed to b.cpp and a new a.cpp was added, a
    // comment on a.cpp gets the new file, not b.cpp.
    if (auto found = files_by_path.find(std::string(path)); found != files_by_path.end())
        return found->second;
    for (const auto& [_, file] : files_by_path)
        if (file && file->previous_path == path)
            return file;
    return nullptr;
}

std::vector<std::uint64_t> editable_review_comment_ids(
    std::span<const api::GithubPullRequestReviewComment> comments, const std::optional<std::string>& login)
{
    std::vector<std::uint64_t> ids;
    if (!login)
        return ids;
    for (const auto& comment : comments)
        if (equal_ignoring_ascii_case(comment.user.login, *login))
            ids.push_back(comment.id);
    return ids;
}

std::vector<editor::projection::ReviewComment> review_comment_rows(
    std::span<const api::GithubPullRequestReviewComment> comments, std::string_view path,
    std::chrono::system_clock::time_point now)
{
    std::vector<const api::GithubPullRequestReviewComment*> on_path;
    ReviewCommentsById by_id;
    for (const auto& comment : comments)
        if (comment.path == path) {
            // Only comments on this path are indexed, so a reply cannot borrow a line from a
            // parent on another path. Duplicated ids still give one row each, as `on_path` keeps
            // them all.
            on_path.push_back(&comment);
            by_id.insert_or_assign(comment.id, &comment); // a later duplicate wins
        }
    std::vector<editor::projection::ReviewComment> rows;
    rows.reserve(on_path.size());
    for (const auto* comment : on_path) {
        const auto anchor = resolve_review_comment_display_anchor(*comment, by_id);
        if (!anchor)
            continue;
        editor::projection::ReviewComment row;
        row.id = comment->id;
        row.in_reply_to_id = comment->in_reply_to_id;
        row.author_login = git::SharedText(comment->user.login);
        if (comment->user.avatar_url)
            row.author_avatar_url = git::SharedText(*comment->user.avatar_url);
        row.body = git::SharedText(comment->body);
        row.created_label = git::SharedText(format_relative_time_at(comment->created_at, now));
        row.line = anchor->display_line;
        row.is_new_side = anchor->new_side;
        row.line_label = git::SharedText(review_comment_line_label(*comment, *anchor));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace workspace::github_pr_details_page
