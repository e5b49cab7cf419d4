#pragma once

// Review-comment threads inside the diff rows: comments are grouped into threads by their
// reply links, and after the row that a thread annotates come as many empty review rows
// as the thread's estimated height needs. The overlay draws the cards over those rows.

#include "editor/projection.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace editor::projection {

inline constexpr float kDefaultLineHeight = 20.0f;

// The two open input boxes travel through a build as comments with these ids (the
// new-comment box, and the reply box that closes its thread). Real ids never take them.
inline constexpr uint64_t kNewReviewCommentRowId = std::numeric_limits<uint64_t>::max();
inline constexpr uint64_t kReplyReviewCommentRowId = std::numeric_limits<uint64_t>::max() - 1;

inline bool is_placeholder_review_comment_id(uint64_t id)
{
    return id == kNewReviewCommentRowId || id == kReplyReviewCommentRowId;
}

// A review comment as the page hands it to the editor; the editor only reads it.
struct ReviewComment {
    std::optional<uint64_t> in_reply_to_id;
    SharedText author_login;
    // Markdown source.
    SharedText body;
    // The creation time, already formatted.
    SharedText created_label;
    uint64_t id = 0;
    // Zero-based, on the comment's side.
    uint64_t line = 0;
    std::optional<SharedText> author_avatar_url;
    // "L12" or "L3-L7"; absent when the page knows no line.
    std::optional<SharedText> line_label;
    bool is_new_side = true;

    bool operator==(const ReviewComment&) const = default;
};

// What the review-comment layer adds to a build: the comments (with the placeholders of
// open boxes), the collapsed threads and the estimated comment heights in pixels.
struct ReviewBuildInput {
    std::vector<ReviewComment> comments;
    std::unordered_set<uint64_t> collapsed_ids;
    std::unordered_map<uint64_t, float> comment_heights;
    uint32_t comment_wrap_width = 0;
    float line_height = kDefaultLineHeight;
    float text_line_height = kDefaultLineHeight;
};

// Reply links of a comment list: id → the id it answers.
class ReviewReplyLinks {
public:
    explicit ReviewReplyLinks(const std::vector<ReviewComment>& comments);
    // Follows the links from a comment (`id`, answering `parent`) up to 64 steps, so loops
    // end; a parent missing from the list is the root of its replies.
    uint64_t root_of(uint64_t id, std::optional<uint64_t> parent) const;

private:
    std::unordered_map<uint64_t, std::optional<uint64_t>> parents_;
};

struct ReviewThread {
    uint64_t root = 0;
    // Indices into the comment list, in list order.
    std::vector<size_t> comments;
};

// Threads in order of their first comment in the list.
std::vector<ReviewThread> group_review_threads(const std::vector<ReviewComment>& comments);

// Rows a thread takes: 2 when collapsed, else its estimated height in rows of the
// input's line height (at least 2).
uint64_t review_thread_row_count(
    const std::vector<ReviewComment>& comments, const ReviewThread& thread, const ReviewBuildInput& input);

// `base` (a projection without review rows) with each shown thread's rows after the first
// row that shows its anchor line on its side.
Projection with_review_comments(Projection base, const ReviewBuildInput& review);

} // namespace editor::projection
