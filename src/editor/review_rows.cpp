/*
 * Weaves review comment threads into a diff projection as extra display rows. Comments are grouped
 * by the root of their reply chain, and each group is tied to the first row showing its line on
 * the old or new side. Its pixel height is turned into a number of rows, which are inserted right
 * after that row: one header row with a summary, then blank filler rows. The projection is then
 * rebuilt from the longer row list. With no comments it is returned unchanged.
 */
#include "editor/review_rows.h"

#include "platform/unicode/utf8.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace editor::projection {

namespace {

// Bounds the walk up the parent links, so a loop such as 1 replying to 2 and 2 to 1 still ends.
constexpr int kMaxReplyDepth = 64;
// One header row plus one filler row, also the size of a fully collapsed thread.
constexpr uint64_t kMinThreadRows = 2;
// Rows actually inserted for one thread: the estimate saturates, the row list must not.
constexpr uint64_t kMaxInsertedThreadRows = uint64_t { 1 } << 20;
// Header band, borders and padding around the first comment; a rule, gap and header per
// further comment.
constexpr float kThreadPaddingPx = 2 + 12;
constexpr float kReplyChromePx = 24 + 1 + 10;

// Joins login, line label and creation label with single spaces. A label that is missing or blank
// after trimming is left out together with its space, so no double gap appears.
SharedText thread_summary(const ReviewComment& head)
{
    std::string out(head.author_login.view());
    std::string_view label
        = head.line_label ? platform::unicode::trim_white_space(head.line_label->view()) : std::string_view {};
    if (!label.empty()) {
        out += ' ';
        out += label;
    }
    out += ' ';
    out += head.created_label.view();
    return SharedText(out);
}

struct Anchor {
    uint8_t change_marker = 2;
    uint8_t group_marker = 0;
    std::optional<SharedText> group_id;
};

bool staged_flag(const DisplayLine& row)
{
    if (const auto* line = std::get_if<DocumentLine>(&row))
        return line->staged;
    if (const auto* pair = std::get_if<SplitPair>(&row))
        return pair->staged;
    if (const auto* removed = std::get_if<RemovedLine>(&row))
        return removed->staged;
    return false;
}

// Split pairs and removed lines count as changed whatever their contents; a document line counts
// only when its status is Added.
bool is_changed_row(const DisplayLine& row)
{
    if (std::holds_alternative<SplitPair>(row) || std::holds_alternative<RemovedLine>(row))
        return true;
    const auto* line = std::get_if<DocumentLine>(&row);
    return line && line->status == LineStatus::Added;
}

} // namespace

// Indexes parents by id up front so that root_of can climb without searching the list. If an id
// repeats, the last entry wins.
ReviewReplyLinks::ReviewReplyLinks(const std::vector<ReviewComment>& comments)
{
    parents_.reserve(comments.size());
    for (const auto& comment : comments)
        parents_[comment.id] = comment.in_reply_to_id;
}

// Climbs from a comment to the top of its chain. If 3 replies to 2 and 2 replies to 1, both yield
// 1.
uint64_t ReviewReplyLinks::root_of(uint64_t id, std::optional<uint64_t> parent) const
{
    uint64_t current = id;
    for (int steps = 0; parent && steps < kMaxReplyDepth; ++steps) {
        // A comment naming itself as parent is treated as a root.
        if (*parent == current)
            return current;
        current = *parent;
        auto found = parents_.find(current);
        // A parent absent from the list ends the climb but its id is still returned, so replies to
        // the same absent comment share a thread. The root therefore may match no comment.
        parent = found == parents_.end() ? std::nullopt : found->second;
    }
    return current;
}

// Threads come out in order of their first comment in the input, and hold indexes into that vector
// rather than copies, so the vector must not be reordered while they are in use.
std::vector<ReviewThread> group_review_threads(const std::vector<ReviewComment>& comments)
{
    ReviewReplyLinks links(comments);
    std::vector<ReviewThread> threads;
    std::unordered_map<uint64_t, size_t> by_root;
    for (size_t i = 0; i < comments.size(); ++i) {
        uint64_t root = links.root_of(comments[i].id, comments[i].in_reply_to_id);
        // The candidate index is the current size, which is exactly where the new thread lands if
        // the root was not seen before.
        auto [slot, created] = by_root.try_emplace(root, threads.size());
        if (created)
            threads.push_back({ root, {} });
        threads[slot->second].comments.push_back(i);
    }
    return threads;
}

// Sums the pixel heights of a thread and rounds up to whole rows. With both line heights at 20 and
// no measured heights, one comment takes 20 + 40 + 14 = 74 pixels, so 4 rows; a reply adds 35 + 20
// + 20, making 149 pixels and 8 rows.
uint64_t review_thread_row_count(
    const std::vector<ReviewComment>& comments, const ReviewThread& thread, const ReviewBuildInput& input)
{
    // A single expanded comment is enough to make the thread use its full height.
    if (!input.collapsed_ids.empty()
        && std::ranges::all_of(thread.comments, [&](size_t i) { return input.collapsed_ids.contains(comments[i].id); }))
        return kMinThreadRows;
    // The floor of one pixel keeps the later division away from zero and tiny divisors.
    double line = std::max(input.line_height > 0 ? input.line_height : kDefaultLineHeight, 1.0f);
    double body_line = std::max(input.text_line_height > 0 ? input.text_line_height : kDefaultLineHeight, 1.0f);
    auto height = [&](size_t i) -> double {
        // A comment not measured yet counts as one line of body text.
        auto found = input.comment_heights.find(comments[i].id);
        return found == input.comment_heights.end() ? body_line : found->second;
    };
    double total = 0;
    for (size_t k = 0; k < thread.comments.size(); ++k) {
        // The new comment's box is a card of its own with no header band.
        if (k == 0 && comments[thread.comments[k]].id == kNewReviewCommentRowId)
            total += height(thread.comments[k]) + kThreadPaddingPx;
        else if (k == 0)
            total += height(thread.comments[k]) + 2 * line + kThreadPaddingPx;
        else
            total += kReplyChromePx + line + height(thread.comments[k]);
    }
    // Written as a negation so that NaN, which fails every ordered comparison, is caught along
    // with zero and negative totals.
    if (!(total > 0))
        return kMinThreadRows;
    double rows = std::ceil(total / line);
    // As a double this literal rounds to 2^64, so anything below it fits the cast; larger values
    // would make the conversion undefined.
    if (!(rows < 18446744073709551615.0))
        return std::numeric_limits<uint64_t>::max();
    return std::max(static_cast<uint64_t>(rows), kMinThreadRows);
}

Projection with_review_comments(Projection base, const ReviewBuildInput& review)
{
    const auto& comments = review.comments;
    if (comments.empty())
        return base;
    // The first row showing each line, per side.
    std::unordered_map<uint64_t, size_t> new_side, old_side;
    // try_emplace keeps the earliest row when a line number occurs again. A document line with an
    // old number, like a split pair, is entered on both sides.
    for (size_t row = 0; row < base.lines.size(); ++row) {
        const DisplayLine& line = base.lines[row];
        if (const auto* doc = std::get_if<DocumentLine>(&line)) {
            new_side.try_emplace(doc->doc_line, row);
            if (doc->old_line)
                old_side.try_emplace(*doc->old_line, row);
        } else if (const auto* pair = std::get_if<SplitPair>(&line)) {
            new_side.try_emplace(pair->doc_line, row);
            old_side.try_emplace(pair->old_line, row);
        } else if (const auto* removed = std::get_if<RemovedLine>(&line)) {
            old_side.try_emplace(removed->old_line, row);
        }
    }
    auto anchor_of = [&](const ReviewComment& comment) -> std::optional<size_t> {
        const auto& side = comment.is_new_side ? new_side : old_side;
        auto found = side.find(comment.line);
        if (found == side.end())
            return std::nullopt;
        return found->second;
    };

    // Keeps just what insertion needs, since the grouped threads are gone after the loop; head
    // points into the caller's comments.
    struct Placed {
        size_t anchor = 0;
        const ReviewComment* head = nullptr;
        uint64_t rows = 0;
    };
    std::vector<Placed> placed;
    for (const ReviewThread& thread : group_review_threads(comments)) {
        const ReviewComment* head = &comments[thread.comments.front()];
        std::optional<size_t> anchor;
        // The root supplies the summary and is the preferred anchor. If it is absent, the first
        // comment in the thread stands in as head.
        for (size_t i : thread.comments)
            if (comments[i].id == thread.root) {
                head = &comments[i];
                anchor = anchor_of(comments[i]);
            }
        // Falls back to the first comment whose line is displayed. A thread with none gets no
        // rows.
        for (size_t k = 0; !anchor && k < thread.comments.size(); ++k)
            anchor = anchor_of(comments[thread.comments[k]]);
        if (anchor)
            placed.push_back({ *anchor, head, review_thread_row_count(comments, thread, review) });
    }
    if (!placed.empty()) {
        // Threads sharing an anchor keep their order.
        std::stable_sort(
            placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.anchor < b.anchor; });
        std::vector<DisplayLine> rows;
        rows.reserve(base.lines.size() + 2 * comments.size());
        size_t next = 0;
        for (size_t row = 0; row < base.lines.size(); ++row) {
            rows.push_back(std::move(base.lines[row]));
            const DisplayLine& anchor_row = rows.back();
            // Because placed is sorted by anchor, one cursor moving forward serves the whole pass,
            // and several threads can follow the same row.
            for (; next < placed.size() && placed[next].anchor == row; ++next) {
                const Placed& thread = placed[next];
                ReviewCommentRow review_row;
                // The marker is 2 beside an unchanged row; beside a changed one it is 0 for the
                // new side and 1 for the old.
                review_row.change_marker
                    = is_changed_row(anchor_row) ? (thread.head->is_new_side ? uint8_t { 0 } : uint8_t { 1 }) : 2;
                review_row.is_new_side = thread.head->is_new_side;
                review_row.group_marker = staged_flag(anchor_row) ? 1 : 0;
                review_row.comment_id = thread.head->id;
                if (const auto* slot = diff_group_slot(anchor_row))
                    review_row.group_id = *slot;
                review_row.is_header = true;
                review_row.text = thread_summary(*thread.head);
                rows.push_back(review_row);
                review_row.is_header = false;
                review_row.text = SharedText();
                // Starts at 1 because the header already used one row: a thread of 4 rows gets 3
                // fillers. Fillers keep the header's id, side and markers.
                for (uint64_t k = 1; k < std::min(thread.rows, kMaxInsertedThreadRows); ++k)
                    rows.push_back(review_row);
            }
        }
        base.lines = std::move(rows);
    }
    // Taken from the existing map, not from the row list, because comment rows add no document
    // lines.
    uint64_t doc_line_count = base.doc_to_display.size();
    return Projection::from_lines(
        doc_line_count, std::move(base.lines), std::move(base.groups), base.leading_hidden, base.trailing_hidden);
}

} // namespace editor::projection
