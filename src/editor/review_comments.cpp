// Review comments held by the editor: threads, collapse, the page's setters, scrolling to
// a comment, the per-comment body caches and the review part of a projection build.

#include "editor/review_comments.h"

#include "editor/editor.h"
#include "gfm_markdown_viewer/github_host.h"
#include "gfm_markdown_viewer/height_estimation.h"
#include "gfm_markdown_viewer/parsed_cache.h"
#include "gfm_markdown_viewer/render.h"
#include "platform/hash/stable_hasher.h"
#include "platform/unicode/utf8.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

namespace editor {

namespace {

using platform::unicode::trim_white_space;

// What an open input box draws: six text rows with the input's padding and border
// (14 px), a gap (8 px) and the row of small buttons (26 px).
float box_height(float body_line_height)
{
    // A body line of 20 px gives 6 * 20 + 48 = 168 px. review_build_input uses this for new, reply
    // and edited comments in place of an estimated body height.
    return 6 * body_line_height + 14 + 8 + 26;
}

// The whole text must be the number: "12a" fails because parsing stops before the end, and a value
// beyond 64 bits fails with an error. With allow_plus a single leading "+" is dropped first.
std::optional<uint64_t> parse_u64(std::string_view text, bool allow_plus)
{
    if (allow_plus && text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The new-side line of an old-side line outside every hunk; none for a line inside one
// (every hunk line has a row) and past the text.
std::optional<uint64_t> new_line_of_unchanged_old_line(const git::diff::FileDiff& diff, uint64_t old_line)
{
    int64_t delta = 0;
    for (const auto& hunk : diff.hunks) {
        // A hunk without old lines sits after its start line; others start at it.
        const uint64_t begin = hunk.old_lines == 0 ? hunk.old_start : std::max<uint64_t>(hunk.old_start, 1) - 1;
        if (old_line < begin)
            break;
        // The subtraction cannot wrap, as the break above has dealt with lines before begin. A
        // hunk without old lines covers none and only adds to delta.
        if (old_line - begin < hunk.old_lines)
            return std::nullopt;
        delta += static_cast<int64_t>(hunk.new_lines) - static_cast<int64_t>(hunk.old_lines);
    }
    // Capping the line before the cast keeps it within the signed range and leaves room to add
    // delta.
    const int64_t line = static_cast<int64_t>(std::min<uint64_t>(old_line, INT64_MAX / 2)) + delta;
    return line < 0 ? std::nullopt : std::optional<uint64_t>(static_cast<uint64_t>(line));
}

// Lines shown around a revealed line, so the thread does not sit at a fold's edge.
constexpr uint64_t kRevealContextLines = 3;

} // namespace

// Turns a pane width into the number of text columns in a comment card. A 500 px card leaves 474
// px for text, which is 60 columns at 7.8 px each. That width also stands in for a character width
// of zero or less, so the division is defined, and the result stays within 20 to 180.
uint32_t review_comment_wrap_columns(float pane_width, float char_width)
{
    // The card keeps 0.5 rem from the pane's right edge; its body has 12 px of padding on
    // each side inside a 1 px border.
    const float card = std::clamp(pane_width - 8, kReviewCardMinWidth, kReviewCardMaxWidth);
    const float body = card - 2 * 12 - 2;
    char_width = char_width > 0 ? char_width : 7.8f;
    return static_cast<uint32_t>(std::clamp(std::floor(body / char_width), 20.0f, 180.0f));
}

// ---- free functions ----

std::vector<ReviewCommentBodySegment> review_comment_body_segments(
    std::string_view body, const std::vector<ReviewCommentCodeReferencePreview>* previews)
{
    if (!previews || previews->empty())
        return { { std::string(body) } };
    // The keys are views into the previews and the values point at them, so the vector must not
    // change during the split. If a URL occurs twice, the later preview wins.
    std::unordered_map<std::string_view, const ReviewCommentCodeReferencePreview*> by_url;
    for (const auto& preview : *previews)
        by_url[preview.url] = &preview;
    auto lookup = [&](std::string_view url) -> const ReviewCommentCodeReferencePreview* {
        auto found = by_url.find(url);
        return found == by_url.end() ? nullptr : found->second;
    };
    // Finds a preview only when the reference is alone on its line, apart from white space: as a
    // bare URL, as <url> or as [label](url). A URL inside a sentence stays part of the text.
    auto reference_of = [&](std::string_view line) -> const ReviewCommentCodeReferencePreview* {
        std::string_view trimmed = trim_white_space(line);
        if (trimmed.empty())
            return nullptr;
        if (trimmed.size() >= 2 && trimmed.front() == '<' && trimmed.back() == '>')
            return lookup(trimmed.substr(1, trimmed.size() - 2));
        if (trimmed.front() == '[' && trimmed.back() == ')') {
            if (size_t open = trimmed.find("]("); open != std::string_view::npos) {
                // The length leaves out the text before the target, "](" and the closing ")". In
                // "[x](u)" open is 2, so one character is taken from position 4.
                std::string_view target = trimmed.substr(open + 2, trimmed.size() - open - 3);
                if (const auto* found = lookup(target))
                    return found;
                return lookup(trimmed);
            }
        }
        return lookup(trimmed);
    };

    std::vector<ReviewCommentBodySegment> out;
    // Text lines since the last reference, as views into body. flush() joins them with "\n" into
    // one markdown segment, so lines that ended in "\r\n" lose their "\r".
    std::vector<std::string_view> pending;
    auto flush = [&] {
        if (pending.empty())
            return;
        std::string joined;
        for (size_t i = 0; i < pending.size(); ++i) {
            if (i > 0)
                joined += '\n';
            joined += pending[i];
        }
        out.push_back({ std::move(joined) });
        pending.clear();
    };
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find('\n', start);
        std::string_view line
            = body.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? body.size() : end + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // The collected text goes out first, which keeps the segments in the order of the body.
        if (const auto* reference = reference_of(line)) {
            flush();
            out.push_back({ *reference });
        } else {
            pending.push_back(line);
        }
    }
    flush();
    // Only an empty body gets here without a segment. It yields one empty part, so callers have at
    // least one to draw.
    if (out.empty())
        out.push_back({ std::string(body) });
    return out;
}

// Gives the trimmed text to submit, or nothing when it is blank or equals reference. Only typed is
// trimmed; reference is compared as given.
std::optional<SharedText> next_review_comment_body(std::string_view typed, std::string_view reference)
{
    std::string_view trimmed = trim_white_space(typed);
    if (trimmed.empty() || trimmed == reference)
        return std::nullopt;
    return SharedText(trimmed);
}

uint64_t review_comment_body_fingerprint(std::string_view body)
{
    platform::hash::StableHasher hasher;
    hasher.write_text(body);
    return hasher.finish();
}

// Columns fill the upper 32 bits and the exact bits of the line height the lower ones. 80 columns
// at 20 px give 0x0000005041A00000, and the slightest change in height is a new key.
uint64_t ReviewCommentMarkdownCacheEntry::height_key(uint32_t columns, float line_height)
{
    return (uint64_t { columns } << 32) | std::bit_cast<uint32_t>(line_height);
}

// Reads the pull request number and comment id from a web URL. A path of o/r/pull/12/files with
// the fragment discussion_r345 or r345 gives 12 and 345. Another kind of fragment, another host or
// a missing number gives nothing.
std::optional<PullRequestCommentLink> parse_pull_request_comment_link(std::string_view url)
{
    url = trim_white_space(url);
    std::string_view rest;
    for (std::string_view scheme : { "https://", "http://" }) {
        // The slash at the end of the prefix makes the host match in full, not just its beginning.
        std::string prefix = std::string(scheme) + std::string(gfm_markdown_viewer::kGithubWebHost) + "/";
        if (url.starts_with(prefix))
            rest = url.substr(prefix.size());
    }
    if (rest.empty())
        return std::nullopt;
    size_t pull = rest.find("/pull/");
    if (pull == std::string_view::npos)
        return std::nullopt;
    std::string_view after = rest.substr(pull + 6);
    size_t hash = after.find('#');
    if (hash == std::string_view::npos)
        return std::nullopt;
    std::string_view number_text = after.substr(0, hash);
    // The number ends at the first "/" or "?", so a tab path or a query after it is ignored.
    number_text = number_text.substr(0, number_text.find('/'));
    number_text = number_text.substr(0, number_text.find('?'));
    auto number = parse_u64(number_text, true);
    std::string_view fragment = after.substr(hash + 1);
    if (fragment.starts_with("discussion_r"))
        fragment.remove_prefix(12);
    else if (fragment.starts_with("r"))
        fragment.remove_prefix(1);
    else
        return std::nullopt;
    auto id = parse_u64(fragment, false);
    if (!number || !id)
        return std::nullopt;
    return PullRequestCommentLink { *number, *id };
}

// ---- ReviewCommentsState ----

const ReviewComment* ReviewCommentsState::find(uint64_t id) const
{
    // The result points into comments, so it must not be kept across set_review_comments, which
    // replaces the vector.
    auto found = std::ranges::find(comments, id, &ReviewComment::id);
    return found == comments.end() ? nullptr : &*found;
}

uint64_t ReviewCommentsState::root_of(uint64_t id) const
{
    auto found = root_by_id.find(id);
    return found == root_by_id.end() ? id : found->second;
}

// A thread counts as collapsed only when each of its comments is. One expanded comment opens it,
// and an unknown root is not collapsed.
bool ReviewCommentsState::thread_collapsed(uint64_t root) const
{
    auto found = threads.find(root);
    if (found == threads.end() || collapsed_ids.empty())
        return false;
    return std::ranges::all_of(found->second, [&](uint64_t id) { return collapsed_ids.contains(id); });
}

// Leaves saving_id alone: a save under way is tracked apart from the open input, and the setters
// below reset it themselves.
void ReviewCommentsState::close_edit()
{
    editing_id.reset();
    editing_body.reset();
    edit_error.reset();
}

void ReviewCommentsState::close_reply()
{
    replying_to_id.reset();
    reply_submitting = false;
    reply_error.reset();
}

void ReviewCommentsState::clear_new_range()
{
    new_range.reset();
    drag_anchor_row.reset();
    create_error.reset();
    plus_row.reset();
    dragging = false;
    create_submitting = false;
}

// ---- Editor: threads and setters ----

void Editor::rebuild_or_notify()
{
    // The rows carry comment heights, so with diffs they have to be built again. Without diffs a
    // redraw is enough.
    if (has_diffs())
        projection_->rebuild_projection();
    else
        notify();
}

// Replaces the comments and regroups them, then carries over the state that still applies.
// Collapse is remembered by root and not by comment: if thread 1 with comments 1 and 2 was
// collapsed and now also has 3, all three end up collapsed. The collapsed roots must be gathered
// before the old threads are cleared.
void Editor::set_review_comments(std::vector<ReviewComment> comments)
{
    ReviewCommentsState& r = review_;
    std::vector<uint64_t> collapsed_roots;
    for (uint64_t root : r.thread_roots) {
        const auto& ids = r.threads[root];
        if (std::ranges::all_of(ids, [&](uint64_t id) { return r.collapsed_ids.contains(id); }))
            collapsed_roots.push_back(root);
    }
    r.comments = std::move(comments);
    r.root_by_id.clear();
    r.threads.clear();
    r.thread_roots.clear();
    // Threads list their members as indexes into r.comments, so the new comments have to be in
    // place before this loop.
    for (const projection::ReviewThread& thread : projection::group_review_threads(r.comments)) {
        r.thread_roots.push_back(thread.root);
        auto& ids = r.threads[thread.root];
        for (size_t i : thread.comments) {
            ids.push_back(r.comments[i].id);
            r.root_by_id[r.comments[i].id] = thread.root;
        }
    }
    r.collapsed_ids.clear();
    for (uint64_t root : collapsed_roots)
        if (auto found = r.threads.find(root); found != r.threads.end())
            r.collapsed_ids.insert(found->second.begin(), found->second.end());

    // State kept per comment is dropped once its comment is gone. Otherwise the caches would keep
    // entries for it, and an open edit or reply would refer to a comment that find() cannot
    // return.
    std::unordered_set<uint64_t> present;
    for (const auto& comment : r.comments)
        present.insert(comment.id);
    auto gone = [&](uint64_t id) { return !present.contains(id); };
    std::erase_if(r.render_states, [&](const auto& entry) { return gone(entry.first); });
    std::erase_if(r.markdown_cache, [&](const auto& entry) { return gone(entry.first); });
    std::erase_if(r.code_reference_previews, [&](const auto& entry) { return gone(entry.first); });
    std::erase_if(r.editable_ids, gone);
    if (r.editing_id && gone(*r.editing_id))
        r.close_edit();
    if (r.saving_id && gone(*r.saving_id))
        r.saving_id.reset();
    if (r.deleting_id && gone(*r.deleting_id))
        r.deleting_id.reset();
    if (r.edit_error && gone(r.edit_error->first))
        r.edit_error.reset();
    if (r.replying_to_id && gone(*r.replying_to_id))
        r.close_reply();
    // try_emplace adds a state for new comments and keeps the existing ones.
    for (const auto& comment : r.comments)
        r.render_states.try_emplace(comment.id);
    if (has_diffs())
        projection_->rebuild_projection();
}

void Editor::set_review_comment_pr_number(std::optional<uint64_t> number)
{
    if (review_.pr_number == number)
        return;
    review_.pr_number = number;
    notify();
}

void Editor::set_editable_review_comment_ids(const std::vector<uint64_t>& ids)
{
    ReviewCommentsState& r = review_;
    r.editable_ids = std::unordered_set<uint64_t>(ids.begin(), ids.end());
    // True only for a set id that is missing from the new list. An empty optional is left as it
    // is.
    auto not_editable = [&](const std::optional<uint64_t>& id) { return id && !r.editable_ids.contains(*id); };
    if (not_editable(r.editing_id))
        clear_review_comment_edit_state();
    if (not_editable(r.saving_id))
        r.saving_id.reset();
    if (r.edit_error && !r.editable_ids.contains(r.edit_error->first))
        r.edit_error.reset();
    if (not_editable(r.deleting_id))
        r.deleting_id.reset();
    notify();
}

void Editor::set_review_comment_edit_handler(ReviewCommentEditHandler handler)
{
    review_.edit_handler = std::move(handler);
    notify();
}

void Editor::set_review_comment_delete_handler(ReviewCommentDeleteHandler handler)
{
    review_.delete_handler = std::move(handler);
    if (!review_.delete_handler)
        review_.deleting_id.reset();
    notify();
}

void Editor::set_review_comment_link_handler(ReviewCommentLinkHandler handler)
{
    review_.link_handler = std::move(handler);
    notify();
}

void Editor::toggle_review_comment_thread(uint64_t root)
{
    // An id without a known thread is toggled as a thread of one.
    std::vector<uint64_t> ids { root };
    if (auto found = review_.threads.find(root); found != review_.threads.end())
        ids = found->second;
    if (ids.empty())
        return;
    auto& collapsed = review_.collapsed_ids;
    // Only a fully collapsed thread opens. A partly collapsed one is collapsed completely first.
    if (std::ranges::all_of(ids, [&](uint64_t id) { return collapsed.contains(id); }))
        for (uint64_t id : ids)
            collapsed.erase(id);
    else
        collapsed.insert(ids.begin(), ids.end());
    if (has_diffs())
        projection_->rebuild_projection();
}

bool Editor::scroll_to_review_comment(uint64_t id, float line_height)
{
    const auto& projection = this->projection();
    if (!projection)
        return false;
    auto first_row_of = [&](uint64_t comment) -> std::optional<uint64_t> {
        for (uint64_t row = 0; row < projection->lines.size(); ++row)
            if (const auto* review = std::get_if<projection::ReviewCommentRow>(&projection->lines[row]);
                review && review->comment_id == comment)
                return row;
        return std::nullopt;
    };
    // A comment without a row of its own, such as a reply in a collapsed thread, may still be
    // reached through the row of its root.
    auto row = first_row_of(id);
    if (!row)
        if (auto root = review_.root_by_id.find(id); root != review_.root_by_id.end())
            row = first_row_of(root->second);
    if (!row)
        return false;
    // Places the row up to three rows below the top, within the scroll limit. With 600 px and 20
    // px rows, 30 are visible: row 50 of 100 gives top 47, while row 99 gives 96 and is cut to 100
    // - 30 + 3 = 73.
    double visible = line_height > 0 ? std::max<double>(metrics_.viewport_height / line_height, 1.0) : 1.0;
    double context = std::min(std::max(visible - 1, 0.0), 3.0);
    double rows = static_cast<double>(projection->lines.size());
    double top = std::max(static_cast<double>(*row) - context, 0.0);
    top = std::min(top, std::max(rows - visible + context, 0.0));
    if (std::abs(scroll_top_ - top) <= 0.01) {
        scroll_top_ = static_cast<float>(top);
        notify();
    } else {
        animate_scroll_to(static_cast<float>(top));
    }
    return true;
}

bool Editor::reveal_review_comment(uint64_t id, float line_height)
{
    // Rows being built may hold the thread: look once they are in.
    if (projection_->build_pending()) {
        // True here means that the request is kept, not that the comment was found. The last value
        // says that no fold has been opened for it yet, so reveal_pending_review_comment may still
        // do that.
        pending_review_reveal_ = PendingReviewReveal { id, line_height, false };
        return true;
    }
    // Drops an older request, which would otherwise scroll away from this comment at the next
    // rebuild.
    pending_review_reveal_.reset();
    return scroll_to_review_comment(id, line_height) || unfold_review_comment(id, line_height);
}

void Editor::reveal_pending_review_comment()
{
    if (!pending_review_reveal_)
        return;
    // The request is taken out before it is used, because unfold_review_comment stores a new one
    // and may rebuild the rows at once, which can lead back here. The unfolded flag ends the
    // chain: if the comment has no row even after its fold was opened, nothing more is tried.
    const PendingReviewReveal pending = *std::exchange(pending_review_reveal_, std::nullopt);
    if (!scroll_to_review_comment(pending.id, pending.line_height) && !pending.unfolded)
        (void)unfold_review_comment(pending.id, pending.line_height);
}

// Opens the fold that hides a comment's line. It finds the line in the document, then the hidden
// run around it, and asks for enough lines from the nearer end. True means that the expansion was
// requested; the scrolling follows once the rows are rebuilt.
bool Editor::unfold_review_comment(uint64_t id, float line_height)
{
    const auto& projection = projection_->projection();
    const auto& diffs = projection_->diffs();
    if (!projection || !diffs)
        return false;
    // The thread is drawn at its root's line, else at its first comment's.
    uint64_t root = id;
    if (auto found = review_.root_by_id.find(id); found != review_.root_by_id.end())
        root = found->second;
    const ReviewComment* anchor = review_.find(root);
    if (auto thread = review_.threads.find(root); !anchor && thread != review_.threads.end() && !thread->second.empty())
        anchor = review_.find(thread->second.front());
    if (!anchor)
        anchor = review_.find(id);
    if (!anchor)
        return false;
    // A line on the old side is moved by the hunks before it. Inside a hunk there is no result, as
    // those lines are not folded.
    const std::optional<uint64_t> line = anchor->is_new_side
        ? std::optional(anchor->line)
        : new_line_of_unchanged_old_line(diffs->combined, anchor->line);
    // A line past the document cannot be revealed, and one that has a row is not in a fold.
    if (!line || *line >= projection->doc_to_display.size() || projection->doc_to_display[*line])
        return false;

    // The shown lines on either side of it bound the fold.
    const auto& shown = projection->visible_doc_lines;
    // The line itself is hidden, so next is the nearest shown line below it and the one before
    // next is the nearest above.
    const auto next = std::ranges::upper_bound(shown, *line);
    const std::optional<uint64_t> above = next == shown.begin() ? std::nullopt : std::optional(*std::prev(next));
    const std::optional<uint64_t> below = next == shown.end() ? std::nullopt : std::optional(*next);
    std::optional<projection::LineSpan> run;
    uint64_t down = 0; // lines to reveal under the hunk above
    uint64_t up = 0; // lines to reveal over the hunk below
    if (!above && projection->leading_hidden) {
        run = projection->leading_hidden;
        // If the first shown line is 17 and the comment is on 10, seven lines (10 to 16) have to
        // appear above the hunk.
        up = below.value_or(projection->doc_to_display.size()) - *line;
    } else if (!below && projection->trailing_hidden) {
        run = projection->trailing_hidden;
        // If the last shown line is 12 and the comment is on 15, three lines (13 to 15) have to
        // appear below it.
        down = *line - above.value_or(0);
    } else if (above && below) {
        const auto first = projection->doc_to_display[*above];
        const auto last = projection->doc_to_display[*below];
        // Removed lines and comments may also have rows between the two shown lines, so the gap
        // that holds the line is searched for.
        for (uint64_t row = first ? *first : 0; first && last && row < *last; ++row) {
            const auto* gap = std::get_if<projection::Gap>(&projection->lines[row]);
            if (!gap || *line < gap->hidden_start || *line >= gap->hidden_end)
                continue;
            run = projection::LineSpan { gap->run_start, gap->run_end };
            const uint64_t from_top = *line - gap->hidden_start + 1;
            const uint64_t from_bottom = gap->hidden_end - *line;
            (from_top <= from_bottom ? down : up) = std::min(from_top, from_bottom);
            break;
        }
    }
    if (!run)
        return false;
    // Scrolled to when the rows are rebuilt, which may be right here.
    pending_review_reveal_ = PendingReviewReveal { id, line_height, true };
    // The expansion is named by the bounds of the whole run, which stay the same when part of it
    // is already revealed. Three more lines are added, so 3 becomes 6.
    if (down > 0)
        projection_->expand_gap_down(run->first, run->second, down + kRevealContextLines);
    else
        projection_->expand_gap_up(run->first, run->second, up + kRevealContextLines);
    return true;
}

void Editor::animate_scroll_to(float target)
{
    // Shares the counter and the animation of find matches, so each scroll gets a number that
    // differs from the one before.
    uint64_t generation = ++find_scroll_generation_;
    scroll_to_find_match(generation, scroll_top_, target, app_->dispatcher().clock().now());
}

// ---- Editor: bodies ----

std::vector<ReviewCommentBodySegment> Editor::review_comment_body_segments(uint64_t id, std::string_view body) const
{
    auto found = review_.code_reference_previews.find(id);
    return editor::review_comment_body_segments(
        body, found == review_.code_reference_previews.end() ? nullptr : &found->second);
}

ReviewCommentMarkdownCacheEntry& Editor::ensure_review_comment_markdown_cache_entry(uint64_t id, std::string_view body)
{
    uint64_t fingerprint = review_comment_body_fingerprint(body);
    auto [found, created] = review_.markdown_cache.try_emplace(id);
    ReviewCommentMarkdownCacheEntry& entry = found->second;
    // A changed body makes both the parsed document and the heights measured from it stale, so
    // they are dropped together.
    if (created || entry.fingerprint != fingerprint) {
        entry.document = nullptr;
        entry.heights.clear();
        entry.fingerprint = fingerprint;
    }
    // A body longer than a comment may be is parsed on the background pool (the card
    // starts it); until it lands the body has no document.
    if (!entry.document) {
        // Small bodies are parsed on the spot. A long one is only looked up among finished parses;
        // if it is missing, document stays null and the next call looks again.
        if (body.size() <= gfm_markdown_viewer::kBackgroundParseBytes)
            entry.document = gfm_markdown_viewer::parse_markdown_for_render(body);
        else if (auto parsed = gfm_markdown_viewer::find_parsed_markdown(body))
            entry.document = std::move(*parsed);
    }
    return entry;
}

void Editor::set_review_comment_code_reference_previews(ReviewCommentCodeReferencePreviews previews)
{
    // Previews change how a body is split and how tall it is, so the rows are built again where
    // there are diffs.
    review_.code_reference_previews = std::move(previews);
    rebuild_or_notify();
}

void Editor::set_review_comment_asset_url_resolver(std::optional<gfm_markdown_viewer::AssetUrlResolver> resolver)
{
    review_.asset_url_resolver
        = resolver ? std::make_shared<const gfm_markdown_viewer::AssetUrlResolver>(std::move(*resolver)) : nullptr;
    notify();
}

// With previews the height is the sum of the segments, computed anew each time, and blank text
// between references adds nothing. Without them it comes from the cache entry of the body, which
// keeps one height for each pair of columns and line height.
float Editor::estimated_review_comment_height(const ReviewComment& comment, float body_line_height)
{
    uint32_t columns = review_.wrap_columns;
    auto previews = review_.code_reference_previews.find(comment.id);
    if (previews != review_.code_reference_previews.end() && !previews->second.empty()) {
        float total = 0;
        for (const auto& segment : review_comment_body_segments(comment.id, comment.body.view())) {
            if (const auto* reference = segment.reference())
                total += gfm_markdown_viewer::estimate_github_code_reference_preview_height_px(
                    reference->lines.size(), body_line_height);
            else if (const std::string& text = *segment.markdown(); !trim_white_space(text).empty()) {
                // A long part is not parsed here: it shows the loading line until its
                // parse on the pool lands.
                if (text.size() <= gfm_markdown_viewer::kBackgroundParseBytes)
                    total += gfm_markdown_viewer::estimate_markdown_height_px(text, body_line_height, columns);
                else if (auto parsed = gfm_markdown_viewer::find_parsed_markdown(text))
                    total
                        += gfm_markdown_viewer::estimate_parsed_markdown_height_px(*parsed, body_line_height, columns);
                else
                    total += body_line_height;
            }
        }
        return total;
    }
    auto& entry = ensure_review_comment_markdown_cache_entry(comment.id, comment.body.view());
    if (!entry.document)
        return body_line_height; // the loading line
    uint64_t key = ReviewCommentMarkdownCacheEntry::height_key(columns, body_line_height);
    // Reached only with a parsed document, so the height of the loading line is never stored and
    // the real one replaces it after the parse.
    auto [height, created] = entry.heights.try_emplace(key, 0.0f);
    if (created)
        height->second
            = gfm_markdown_viewer::estimate_parsed_markdown_height_px(entry.document, body_line_height, columns);
    return height->second;
}

uint32_t Editor::review_wrap_columns() const
{
    // The viewport width serves until the pane is measured. In split view the left pane is a
    // further limit, so a 900 px pane with a 400 px left side wraps as 400.
    float width = metrics_.pane_width > 0 ? metrics_.pane_width : metrics_.viewport_width;
    if (diff_view_mode() == DiffViewMode::Split && has_diffs() && metrics_.left_pane_width > 0)
        width = std::min(width, metrics_.left_pane_width);
    return review_comment_wrap_columns(width, metrics_.ui_char_width);
}

projection::ReviewBuildInput Editor::review_build_input(float line_height)
{
    ReviewCommentsState& r = review_;
    projection::ReviewBuildInput input;
    // An unmeasured height takes the default, and a positive one below a pixel becomes 1.
    input.line_height = std::max(line_height > 0 ? line_height : projection::kDefaultLineHeight, 1.0f);
    float body_line = std::max(std::round(metrics_.review_text_line_height), 1.0f);
    input.text_line_height = body_line;
    input.comment_wrap_width = r.wrap_columns;
    input.collapsed_ids = r.collapsed_ids;
    input.comments = r.comments;
    // A comment being edited shows its input box, so its body is not measured.
    for (const auto& comment : r.comments)
        input.comment_heights[comment.id]
            = r.editing_id == comment.id ? box_height(body_line) : estimated_review_comment_height(comment, body_line);
    // Open inputs go into the build as comments with reserved ids, so they are placed in the rows
    // like real ones. They are added to the input alone and not to the stored comments.
    auto placeholder = [](uint64_t id, uint64_t line, bool new_side, std::optional<uint64_t> parent) {
        ReviewComment row;
        row.id = id;
        row.line = line;
        row.is_new_side = new_side;
        row.in_reply_to_id = parent;
        row.author_login = "You";
        return row;
    };
    // While the range is still being dragged there is no input box and so no row for it.
    if (r.new_range && !r.dragging) {
        input.comments.push_back(
            placeholder(kNewReviewCommentRowId, r.new_range->line, r.new_range->is_new_side, std::nullopt));
        input.comment_heights[kNewReviewCommentRowId] = box_height(body_line);
    }
    if (r.replying_to_id)
        if (const ReviewComment* target = r.find(*r.replying_to_id)) {
            // The reply takes the line and side of its target and names it as parent. If the
            // target is gone, no row is added.
            input.comments.push_back(
                placeholder(kReplyReviewCommentRowId, target->line, target->is_new_side, target->id));
            input.comment_heights[kReplyReviewCommentRowId] = box_height(body_line);
        }
    return input;
}

// Forgets the pending reveal, parsed bodies and previews. Comments, threads and collapsed ids
// stay, so they can be shown again with later diffs.
void Editor::clear_review_state()
{
    pending_review_reveal_.reset();
    review_.markdown_cache.clear();
    review_.code_reference_previews.clear();
}

} // namespace editor
