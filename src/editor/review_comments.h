#pragma once

// The editor's side of pull-request review comments: the comments the page hands over,
// grouped into threads; the edit, reply and delete flows and the new-comment range made
// by dragging in the gutter; and the parsed bodies with their height estimates. The page
// performs the requests: the editor calls its handler, keeps the box open and waiting,
// and the page reports the outcome through the matching finish operation.

#include "editor/review_rows.h"
#include "gfm_markdown_viewer/code_reference_preview.h"
#include "gfm_markdown_viewer/render_options.h"
#include "gfm_markdown_viewer/types.h"
#include "gui/app.h"
#include "kit/text_input.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace gui {
class Window;
}

namespace editor {

using git::SharedText;
using projection::kNewReviewCommentRowId;
using projection::kReplyReviewCommentRowId;
using projection::ReviewComment;

// What the create handler receives, for a new comment and for a reply.
struct ReviewCommentCreateRequest {
    // First line of a multi-line range (zero-based).
    std::optional<uint64_t> start_line;
    // Present only for replies.
    std::optional<uint64_t> in_reply_to_id;
    // Trimmed.
    SharedText body;
    // The range's last line (zero-based).
    uint64_t line = 0;
    bool is_new_side = true;
    // Side of `start_line`; present exactly when it is.
    std::optional<bool> start_side;

    bool operator==(const ReviewCommentCreateRequest&) const = default;
};

// Handlers the page installs; the editor calls them on the UI thread and the page reports
// back later through a finish operation.
using ReviewCommentCreateHandler
    = std::shared_ptr<const std::function<void(const ReviewCommentCreateRequest&, gui::Window&, gui::App&)>>;
using ReviewCommentEditHandler
    = std::shared_ptr<const std::function<void(uint64_t id, const SharedText& body, gui::Window&, gui::App&)>>;
using ReviewCommentDeleteHandler = std::shared_ptr<const std::function<void(uint64_t id, gui::Window&, gui::App&)>>;
// A link clicked in a comment body; answers whether it was handled.
using ReviewCommentLinkHandler = std::shared_ptr<const gfm_markdown_viewer::LinkCallback>;

// The fetched lines of one code reference in a comment body; matched by its url.
using ReviewCommentCodeReferencePreview = gfm_markdown_viewer::GithubCodeReferencePreview;
using ReviewCommentCodeReferencePreviews = std::unordered_map<uint64_t, std::vector<ReviewCommentCodeReferencePreview>>;

// One part of a comment body: Markdown text, or a code reference standing on its own line.
struct ReviewCommentBodySegment {
    std::variant<std::string, ReviewCommentCodeReferencePreview> value;

    const std::string* markdown() const { return std::get_if<std::string>(&value); }
    const ReviewCommentCodeReferencePreview* reference() const
    {
        return std::get_if<ReviewCommentCodeReferencePreview>(&value);
    }
    bool operator==(const ReviewCommentBodySegment&) const = default;
};

// Splits `body` at lines that are only a previewed url (bare, in angle brackets or as a
// Markdown link's target). Never empty; without previews the whole body is one segment.
std::vector<ReviewCommentBodySegment> review_comment_body_segments(
    std::string_view body, const std::vector<ReviewCommentCodeReferencePreview>* previews);

// The body to send: `typed` trimmed, or none when that is empty or equals `reference`
// (the body before editing; empty for replies and new comments).
std::optional<SharedText> next_review_comment_body(std::string_view typed, std::string_view reference);

// The fingerprint of a body: stable across runs, compared instead of keeping the old text.
uint64_t review_comment_body_fingerprint(std::string_view body);

// Cards are 800 px wide, narrowed to a pane that shows less so that the buttons at their
// right end stay in view.
inline constexpr float kReviewCardMaxWidth = 800;
inline constexpr float kReviewCardMinWidth = 240;

// Characters per line of a comment body in a card over a text area `pane_width` px wide,
// for the height estimates: a body narrower than they assume would be cut at its bottom.
uint32_t review_comment_wrap_columns(float pane_width, float char_width);

// A comment's parsed body and its height estimates per layout (wrap columns, body line
// height in px).
struct ReviewCommentMarkdownCacheEntry {
    gfm_markdown_viewer::ParsedDocument document;
    std::unordered_map<uint64_t, float> heights;
    uint64_t fingerprint = 0;

    static uint64_t height_key(uint32_t columns, float line_height);
};

// A link to a review comment of a pull request on the web host: ".../pull/N...#discussion_rID"
// or "#rID".
struct PullRequestCommentLink {
    uint64_t number = 0;
    uint64_t comment_id = 0;
    bool operator==(const PullRequestCommentLink&) const = default;
};
std::optional<PullRequestCommentLink> parse_pull_request_comment_link(std::string_view url);

// The range of a new comment, in display rows and in lines of the lower end's side.
struct ReviewCommentRange {
    std::optional<uint64_t> start_line;
    uint64_t start_row = 0;
    uint64_t end_row = 0;
    uint64_t line = 0;
    bool is_new_side = true;
    std::optional<bool> start_side;

    bool operator==(const ReviewCommentRange&) const = default;
};

// Everything the editor keeps about review comments. The editor owns one; its operations
// keep the invariants (at most one of the edit box, the reply box and the new-comment
// range open; a saving or submitting flag only with its box open).
struct ReviewCommentsState {
    // As the page gave them, in its order.
    std::vector<ReviewComment> comments;
    // Thread roots in order of first appearance; id → root; root → ids in list order.
    std::vector<uint64_t> thread_roots;
    std::unordered_map<uint64_t, uint64_t> root_by_id;
    std::unordered_map<uint64_t, std::vector<uint64_t>> threads;
    // A thread is collapsed when all its ids are here.
    std::unordered_set<uint64_t> collapsed_ids;
    // Comments the signed-in user may edit and delete.
    std::unordered_set<uint64_t> editable_ids;
    std::optional<uint64_t> pr_number;

    ReviewCommentCreateHandler create_handler;
    ReviewCommentEditHandler edit_handler;
    ReviewCommentDeleteHandler delete_handler;
    ReviewCommentLinkHandler link_handler;

    // Per comment: the body's render state, its parsed body and the code-reference
    // previews the page fetched.
    std::unordered_map<uint64_t, gfm_markdown_viewer::MarkdownRenderState> render_states;
    std::unordered_map<uint64_t, ReviewCommentMarkdownCacheEntry> markdown_cache;
    ReviewCommentCodeReferencePreviews code_reference_previews;
    // Comments cut around code cards with a long part still parsing on the pool: their
    // rows are set again once it lands.
    std::unordered_set<uint64_t> bodies_parsing;
    std::shared_ptr<const gfm_markdown_viewer::AssetUrlResolver> asset_url_resolver;
    // Characters per line of comment bodies, for the height estimates.
    uint32_t wrap_columns = 72;

    // Edit box.
    std::optional<uint64_t> editing_id;
    std::optional<SharedText> editing_body;
    std::optional<std::pair<uint64_t, SharedText>> edit_error;
    std::optional<uint64_t> saving_id;
    std::optional<gui::Entity<kit::InputState>> edit_input;

    // Reply box.
    std::optional<uint64_t> replying_to_id;
    bool reply_submitting = false;
    std::optional<SharedText> reply_error;
    std::optional<gui::Entity<kit::InputState>> reply_input;

    std::optional<uint64_t> deleting_id;

    // New comment by gutter drag.
    std::optional<ReviewCommentRange> new_range;
    std::optional<uint64_t> drag_anchor_row;
    bool dragging = false;
    bool create_submitting = false;
    std::optional<SharedText> create_error;
    std::optional<gui::Entity<kit::InputState>> create_input;
    // The row where the gutter shows the "+".
    std::optional<uint64_t> plus_row;

    // A request the page has not answered yet (no new action starts meanwhile).
    bool busy() const { return saving_id || create_submitting || reply_submitting || deleting_id; }
    const ReviewComment* find(uint64_t id) const;
    uint64_t root_of(uint64_t id) const;
    bool thread_collapsed(uint64_t root) const;
    // Closing a box clears its error and flags; the inputs keep their entities.
    void close_edit();
    void close_reply();
    void clear_new_range();
};

} // namespace editor
