// What the review rows show: per pane, a layer over the text area with one card per
// visible thread (header, Markdown bodies, edit and reply boxes), the tint and box of a
// new comment's range, and the gutter's "+" that starts a range. Everything is rebuilt
// every frame from the editor's state; the buttons call the flow operations.

#include "editor/editor.h"
#include "editor/review_comments.h"
#include "gfm_markdown_viewer/parsed_cache.h"
#include "gfm_markdown_viewer/render.h"
#include "gfm_markdown_viewer/render_blocks.h"
#include "gui/div.h"
#include "gui/window.h"
#include "kit/actions.h"
#include "kit/button.h"
#include "kit/tag.h"
#include "kit/theme.h"
#include "platform/unicode/utf8.h"
#include "ui/ui_icon_name.h"

#include <algorithm>
#include <cmath>

namespace editor {

namespace {

using projection::ReviewCommentRow;

constexpr float kMaxCardWidth = kReviewCardMaxWidth;
constexpr float kMinCardWidth = kReviewCardMinWidth;

// A thread's card: its comments on this pane and the rows it covers.
struct ReviewCommentLayout {
    // Points into the editor's comment list, so a layout is good only within the frame that built
    // it, while that list is unchanged.
    std::vector<const ReviewComment*> messages;
    // The thread's root, or the comment's own id for a card made from a stray comment. The card's
    // element ids and its toggle use it.
    uint64_t root_id = 0;
    // In pixels from the top of the pane; negative when the card begins above the visible part.
    float top = 0;
    float height = 0;
    bool collapsed = false;
};

// The inline pane shows both sides. In a split, the right pane takes the new side and the left
// pane the old one: for Left and an old-side comment the test is false == false, which holds.
bool side_matches(PaneSide pane, bool is_new_side)
{
    return pane == PaneSide::Inline || (pane == PaneSide::Right) == is_new_side;
}

gui::Hsla error_color(bool dark, const kit::Theme& theme)
{
    return dark ? gui::hsla(0, 0.75f, 0.58f, 1) : theme.colors.danger;
}

// Runs `f` on the editor from a button or key handler; the event goes no further.
template<typename F> auto editor_call(gui::WeakEntity<Editor> weak, F f)
{
    // The first parameter is generic so that one wrapper fits clicks, mouse presses and key
    // actions. The handler holds the editor weakly, so a button does not keep it alive. What `f`
    // captures must be held by value, since it runs after the render function has returned.
    return [weak, f](const auto&, gui::Window& window, gui::App& app) {
        window.stop_propagation();
        (void)weak.update(app, [&](Editor& editor, gui::Context<Editor>&) { f(editor, window); });
    };
}

// Keeps a press on a button from reaching the header around it, which toggles the thread on mouse
// down.
gui::AnyElement stop_press(gui::AnyElement child)
{
    return gui::div()
        .on_mouse_down(gui::MouseButton::Left,
            [](const gui::MouseDownEvent&, gui::Window& window, gui::App&) { window.stop_propagation(); })
        .child(std::move(child));
}

// The input, and under it the error (cut to one line) beside Cancel and Save, which
// `on_save` runs on a click, and on Ctrl+Enter in the input while it is enabled.
gui::AnyElement input_box(const gui::Entity<kit::InputState>& input, bool input_disabled,
    const std::optional<SharedText>& error, gui::AnyElement cancel, kit::Button save, bool save_disabled,
    const kit::ClickHandler& on_save, bool dark, const kit::Theme& theme)
{
    // Added even without an error, as the empty growing part holds the buttons at the right edge.
    // The zero minimum width lets a long error shrink and be cut instead of pushing the buttons
    // out.
    auto message = gui::div().flex_1().min_w(gui::px(0));
    if (error)
        message.child(gui::div()
                          .truncate()
                          .text_size(gui::rems(0.75f))
                          .text_color(error_color(dark, theme))
                          .child(std::string(error->view())));
    auto box = gui::div().flex_col().gap(gui::rems(0.5f));
    // The key and the button share one condition, so Ctrl+Enter cannot send what a disabled Save
    // would refuse.
    kit::press_on_secondary_enter(box, !save_disabled, on_save);
    return std::move(box)
        .child(kit::text_input(input).w(gui::relative(1)).disabled(input_disabled))
        .child(gui::div()
                   .flex_row()
                   .items_center()
                   .justify_between()
                   .gap(gui::rems(0.5f))
                   .child(std::move(message))
                   .child(gui::div()
                              .flex_row()
                              .gap(gui::rems(0.5f))
                              .child(std::move(cancel))
                              .child(std::move(save).disabled(save_disabled).on_click(on_save))));
}

} // namespace

// A link to a comment of this same pull request that is loaded here is answered by scrolling to
// it. Other links, and a scroll that reports failure, go to the page's handler. The result says
// whether the link was dealt with; without a handler it is false.
bool Editor::open_review_comment_link(
    const gui::WeakEntity<Editor>& weak, const std::string& url, float lh, gui::Window& window, gui::App& app)
{
    ReviewCommentLinkHandler handler;
    bool handled = false;
    (void)weak.update(app, [&](Editor& e, gui::Context<Editor>&) {
        auto link = parse_pull_request_comment_link(url);
        if (link && e.review_.pr_number == link->number && e.review_.find(link->comment_id))
            handled = e.scroll_to_review_comment(link->comment_id, lh);
        // Copied out of the editor, because the call comes after the update has ended.
        handler = e.review_.link_handler;
    });
    // The page's handler runs outside the editor's update: it may update the editor.
    if (handled)
        return true;
    return handler ? (*handler)(url, window, app) : false;
}

// Turns the placeholder rows of the projection into pixel rectangles and puts a card in each. Rows
// are grouped by comment, then comments by thread, and what is out of view is dropped before a
// card is rendered. Gives nullopt when this pane has no card to show, so the caller has no empty
// layer to place.
std::optional<gui::AnyElement> Editor::render_review_comments_overlay(
    PaneSide pane, gui::Window& window, gui::App& app, float lh)
{
    const auto& projection = this->projection();
    const ReviewCommentsState& r = review_;
    if (!projection || r.comments.empty())
        return std::nullopt;
    // 1. The rows of each head comment on this pane.
    struct Rows {
        uint64_t first = 0;
        uint64_t count = 0;
    };
    // Keyed by the comment id that the rows carry. A comment that heads no rows has no entry, even
    // if it belongs to a thread that is shown.
    std::unordered_map<uint64_t, Rows> rows_of;
    for (uint64_t row = 0; row < projection->lines.size(); ++row) {
        const auto* review = std::get_if<ReviewCommentRow>(&projection->lines[row]);
        if (!review || !side_matches(pane, review->is_new_side))
            continue;
        // The first row met creates the entry and later ones only raise the count, so a comment's
        // rows must be consecutive. Rows 20 to 25 give first 20 and count 6, from which the last
        // row is found again as 20 + 6 - 1 = 25.
        auto [entry, created] = rows_of.try_emplace(review->comment_id, Rows { row, 0 });
        ++entry->second.count;
    }
    if (rows_of.empty())
        return std::nullopt;
    // 2. The rows in view.
    RowRange visible = editor::visible_rows(projection->lines.size(), lh, metrics_.viewport_height, scroll_top_);
    // Takes an inclusive span of rows and returns top and height in pixels, or nullopt when no row
    // of it is in view; visible.end is itself outside the view. The scroll position is in rows and
    // may be fractional: with lh 20 and scroll 18.5, rows 20 to 25 get top 30 and height 120.
    auto layout_of = [&](uint64_t first, uint64_t last) -> std::optional<std::pair<float, float>> {
        if (last < visible.first || first >= visible.end)
            return std::nullopt;
        return std::pair { (static_cast<float>(first) - scroll_top_) * lh, static_cast<float>(last - first + 1) * lh };
    };
    // An index for this frame, so each message of each thread is not searched for in the whole
    // list.
    std::unordered_map<uint64_t, const ReviewComment*> by_id;
    for (const auto& comment : r.comments)
        by_id.emplace(comment.id, &comment);

    // 3. Threads, 4. stray comments whose thread has no card here.
    std::vector<ReviewCommentLayout> layouts;
    // Roots that got a card in the first pass; the second pass skips their comments, which would
    // otherwise be drawn twice.
    std::unordered_set<uint64_t> laid_out;
    // The lookup with at() throws for a root that has no thread, so thread_roots and threads must
    // be kept in step.
    if (!r.threads.empty())
        for (uint64_t root : r.thread_roots) {
            ReviewCommentLayout layout { .root_id = root };
            std::optional<std::pair<uint64_t, uint64_t>> span;
            for (uint64_t id : r.threads.at(root)) {
                auto comment = by_id.find(id);
                // Messages on the other side are left out here. In a split view, they belong to
                // the other pane's card.
                if (comment == by_id.end() || !side_matches(pane, comment->second->is_new_side))
                    continue;
                layout.messages.push_back(comment->second);
                // A message without rows of its own still joins the card; only those with rows
                // widen the span. Two messages at rows 20 to 25 and 26 to 28 make one span of 20
                // to 28.
                if (auto rows = rows_of.find(id); rows != rows_of.end()) {
                    uint64_t last = rows->second.first + rows->second.count - 1;
                    span = span ? std::pair { std::min(span->first, rows->second.first), std::max(span->second, last) }
                                : std::pair { rows->second.first, last };
                }
            }
            if (layout.messages.empty() || !span)
                continue;
            // A thread out of view is not marked as laid out, so the second pass meets its
            // comments again. It drops them by the same test, since their rows lie inside this
            // span.
            auto place = layout_of(span->first, span->second);
            if (!place)
                continue;
            layout.top = place->first;
            layout.height = place->second;
            // The card folds only if every message it shows is in the collapsed set; one that is
            // not keeps the whole card open. The first test spares the walk when nothing is
            // collapsed.
            layout.collapsed = !r.collapsed_ids.empty()
                && std::ranges::all_of(layout.messages, [&](const auto* m) { return r.collapsed_ids.contains(m->id); });
            laid_out.insert(root);
            layouts.push_back(std::move(layout));
        }
    for (const auto& comment : r.comments) {
        if (laid_out.contains(r.root_of(comment.id)) || !side_matches(pane, comment.is_new_side))
            continue;
        auto rows = rows_of.find(comment.id);
        if (rows == rows_of.end())
            continue;
        auto place = layout_of(rows->second.first, rows->second.first + rows->second.count - 1);
        if (!place)
            continue;
        // A stray comment becomes a card with a single message, and its own id stands in for the
        // thread's root.
        layouts.push_back(
            { { &comment }, comment.id, place->first, place->second, r.collapsed_ids.contains(comment.id) });
    }
    if (layouts.empty())
        return std::nullopt;
    // 5. Higher cards are painted over lower ones.
    std::ranges::stable_sort(layouts, {}, &ReviewCommentLayout::top);

    // 6. The layer covers the pane, whatever the text's sideways scroll.
    auto layer = gui::div().absolute().inset(gui::px(0));
    // Walked from the bottom up, because later children are painted over earlier ones. With tops
    // 30 and 200, the card at 200 is added first and the one at 30 lies over it where they meet.
    for (auto layout = layouts.rbegin(); layout != layouts.rend(); ++layout)
        layer.child(gui::div()
                        .absolute()
                        .top(gui::px(layout->top))
                        .left(gui::px(0))
                        .right(gui::px(0))
                        .h(gui::px(layout->height))
                        .pr(gui::rems(0.5f))
                        .child(render_review_thread_card(*layout->messages.front(), layout->messages, layout->root_id,
                            layout->collapsed, window, app, lh)));
    return gui::AnyElement(std::move(layer));
}

// The header doubles as the author row of the first message, so that message adds only its body
// below. Each later message brings its own author row and actions. `messages` must not be empty,
// and `first` is its front element. A collapsed card is the header alone.
gui::AnyElement Editor::render_review_thread_card(const ReviewComment& first,
    const std::vector<const ReviewComment*>& messages, uint64_t root, bool collapsed, gui::Window& window,
    gui::App& app, float lh)
{
    const kit::Theme& theme = kit::Theme::of(app);
    const auto& c = theme.colors;
    const ReviewCommentsState& r = review_;
    gui::WeakEntity<Editor> weak = self_;
    // Read once, so all the buttons of a card agree on whether a request is running.
    bool busy = r.busy();
    // Element ids are built from comment ids, which keeps the same button recognisable from one
    // frame to the next.
    auto id_text = [](const char* prefix, uint64_t id) { return std::string(prefix) + std::to_string(id); };

    // 8. Edit, Delete and Reply of one message. They keep their places while a write runs
    // or a box is open, shown disabled: one that went away moved the others under the
    // pointer that had just clicked.
    auto actions = [&](const ReviewComment& message, bool last) {
        auto group = gui::div().flex_row().items_center().gap(gui::rems(0.25f));
        // The click handler runs after this frame's comment pointers may have gone stale, so it
        // captures its own copy of the text and the id.
        SharedText body = message.body;
        uint64_t id = message.id;
        // Edit and Delete appear only on comments listed as editable, and Delete also needs a
        // handler. Reply, further down, depends only on the message being the card's last.
        if (r.editable_ids.contains(id)) {
            group.child(stop_press(kit::icon_button(
                id_text("review-comment-edit-", id), std::string(ui::icons::path(ui::icons::UiIconName::SquarePen)))
                                       .ghost()
                                       .xsmall()
                                       .disabled(busy || r.editing_id == id)
                                       .tooltip("Edit comment")
                                       .on_click(editor_call(weak, [id, body](Editor& e, gui::Window& w) {
                                           e.start_review_comment_edit(id, body, w);
                                       }))));
            if (r.delete_handler)
                group.child(stop_press(kit::icon_button(id_text("review-comment-delete-", id), "delete")
                                           .ghost()
                                           .xsmall()
                                           .disabled(busy)
                                           .tooltip("Delete comment")
                                           .on_click(editor_call(weak, [id](Editor& e, gui::Window& w) {
                                               e.request_review_comment_delete(id, w);
                                           }))));
        }
        if (last)
            group.child(stop_press(kit::icon_button(id_text("review-comment-reply-", id),
                std::string(ui::icons::path(ui::icons::UiIconName::MessageCircleReply)))
                                       .ghost()
                                       .xsmall()
                                       .disabled(busy || r.replying_to_id.has_value())
                                       .tooltip("Reply")
                                       .on_click(editor_call(weak,
                                           [id](Editor& e, gui::Window& w) { e.start_review_comment_reply(id, w); }))));
        return group;
    };
    auto author = [&](const ReviewComment& message) {
        return gui::div()
            .flex_row()
            .items_center()
            .gap(gui::rems(0.5f))
            .child(
                kit::avatar(message.author_login.str())
                    .size(gui::px(20))
                    .image(message.author_avatar_url ? std::optional(message.author_avatar_url->str()) : std::nullopt)
                    .id(id_text("review-comment-avatar-", message.id)))
            .child(gui::div().text_size(gui::rems(0.875f)).text_color(c.foreground).child(message.author_login.str()));
    };
    auto muted = [&](std::string text) {
        return gui::div().text_size(gui::rems(0.75f)).text_color(c.muted_foreground).child(std::move(text));
    };

    // 7. Header: author, line, time; the actions and the toggle.
    std::string label = first.line_label ? first.line_label->str() : "L" + std::to_string(first.line + 1);
    // The toggle sits inside the header, which toggles as well. Without the press being stopped,
    // one click would toggle twice and leave the thread as it was.
    auto toggle = stop_press(
        kit::icon_button(id_text("review-comment-toggle-", root), collapsed ? "chevron-right" : "chevron-down")
            .ghost()
            .xsmall()
            .on_click(editor_call(weak, [root](Editor& e, gui::Window&) { e.toggle_review_comment_thread(root); })));
    // The header is exactly two text rows high and may not shrink. The whole strip toggles on
    // mouse down, apart from the buttons, which stop the press.
    auto header
        = gui::div()
              .flex_row()
              .items_center()
              .justify_between()
              .gap(gui::rems(0.5f))
              .h(gui::px(2 * lh))
              .flex_none()
              .on_mouse_down(gui::MouseButton::Left,
                  editor_call(weak, [root](Editor& e, gui::Window&) { e.toggle_review_comment_thread(root); }))
              .child(author(first).child(muted(label)).child(muted("\u2022")).child(muted(first.created_label.str())))
              .child(actions(first, messages.size() == 1).child(std::move(toggle)));

    auto column
        = gui::div().id(id_text("review-comment-thread-", root)).flex_col().p_x(gui::px(12)).child(std::move(header));
    if (!collapsed) {
        // The first message has no author row here because the header already shows it. The last
        // one, where k + 1 equals the size, carries Reply; in a card with one message the header
        // carries it.
        for (size_t k = 0; k < messages.size(); ++k) {
            const ReviewComment& message = *messages[k];
            auto body = render_review_comment_body(message, window, app, lh);
            if (k == 0) {
                column.child(gui::div().flex_col().pb(gui::px(12)).child(std::move(body)));
                continue;
            }
            column.child(gui::div()
                             .flex_col()
                             .pt(gui::px(12))
                             .pb(gui::px(12))
                             .gap(gui::px(10))
                             .border_t()
                             .border_color(c.border)
                             .child(gui::div()
                                        .flex_row()
                                        .items_center()
                                        .justify_between()
                                        .gap(gui::rems(0.5f))
                                        .child(author(message).child(muted(message.created_label.str())))
                                        .child(actions(message, k + 1 == messages.size())))
                             .child(std::move(body)));
        }
        // The box goes to the card whose root matches the thread being answered. It is not drawn
        // while that thread is collapsed, though its state is kept.
        if (r.replying_to_id && r.root_of(*r.replying_to_id) == root)
            column.child(render_review_reply_box(window, app));
    }
    // The card may be no higher than the rows reserved for it, and what does not fit is cut off.
    // Presses on the card stop here so that they do not reach the text under it.
    return gui::div()
        .id(id_text("review-comment-card-", root))
        .w_full()
        .min_w(gui::px(kMinCardWidth))
        .max_w(gui::px(kMaxCardWidth))
        .max_h(gui::relative(1))
        .bg(c.background)
        .border()
        .border_color(c.border)
        .rounded_tr(gui::rems(0.375f))
        .rounded_br(gui::rems(0.375f))
        .font_family(theme.font_family)
        .overflow_hidden()
        .on_mouse_down(gui::MouseButton::Left,
            [](const gui::MouseDownEvent&, gui::Window& window, gui::App&) { window.stop_propagation(); })
        .child(std::move(column));
}

// Draws one of three things: the edit box if this comment is being edited, the body as a single
// Markdown document if it has no code previews, or else its segments in turn, text and preview
// cards mixed. The last two may draw a loading line while a long text is parsed, and both rebuild
// the projection once the text is ready, since its height then changes.
gui::AnyElement Editor::render_review_comment_body(
    const ReviewComment& message, gui::Window& window, gui::App& app, float lh)
{
    const kit::Theme& theme = kit::Theme::of(app);
    ReviewCommentsState& r = review_;
    gui::WeakEntity<Editor> weak = self_;
    uint64_t id = message.id;
    if (r.editing_id == id && r.edit_input) {
        bool saving = r.saving_id == id;
        // The stored error carries the id it belongs to, so one left from another comment is not
        // shown in this box.
        std::optional<SharedText> error;
        if (r.edit_error && r.edit_error->first == id)
            error = r.edit_error->second;
        // The input and Cancel are disabled only by this comment's own save, while Save is also
        // disabled by any other request in flight. The user can thus go on typing or give up
        // while, for instance, another comment is being deleted.
        auto box = input_box(*r.edit_input, saving, error,
            kit::button("review-comment-edit-cancel-" + std::to_string(id))
                .label("Cancel")
                .small()
                .ghost()
                .disabled(saving)
                .on_click(editor_call(weak, [](Editor& e, gui::Window&) { e.cancel_review_comment_edit(); })),
            kit::button("review-comment-edit-save-" + std::to_string(id)).label("Save").small().primary(),
            !r.edit_handler || r.busy(),
            editor_call(weak, [id](Editor& e, gui::Window& w) { e.save_review_comment_edit(id, w); }), theme.is_dark(),
            theme);
        return gui::div()
            .on_action<kit::input::Escape>(
                editor_call(weak, [](Editor& e, gui::Window&) { e.on_review_comment_edit_input_escape(); }))
            .child(std::move(box));
    }

    // Runs on a later click, so it captures the weak handle and the row height by value and
    // nothing of this frame.
    auto on_link = [weak, lh](const std::string& url, gui::Window& window, gui::App& app) {
        return open_review_comment_link(weak, url, lh, window, app);
    };
    // The render state is looked up by comment id, and a comment without one starts from a default
    // state. All the segments of a body share that state, so only the seed tells their elements
    // apart.
    auto options_for = [&](uint64_t seed) {
        auto state = r.render_states.find(id);
        auto options = gfm_markdown_viewer::MarkdownRenderOptions::with_on_link(on_link).with_state(
            state == r.render_states.end() ? gfm_markdown_viewer::MarkdownRenderState() : state->second);
        // Must differ between the pieces of text on screen. For comment 7 the whole body gets
        // 7000022, while its segments 0 and 1 get 217000653 and 217000684.
        options.id_seed = seed;
        options.asset_url_resolver = r.asset_url_resolver;
        return options;
    };
    auto column = gui::div().flex_col().w_full();
    auto previews = r.code_reference_previews.find(id);
    if (previews == r.code_reference_previews.end() || previews->second.empty()) {
        // Has to be read before the ensure call below, which may fill the entry in. Asked
        // afterwards, a finished parse would look as if there had been no wait, and the rows would
        // keep the height of the loading line.
        const auto waited = review_.markdown_cache.find(id);
        // An entry without a document means that an earlier frame drew the loading line. A comment
        // with no entry at all has not waited, so it causes no rebuild.
        const bool waiting = waited != review_.markdown_cache.end() && !waited->second.document;
        const auto& entry = ensure_review_comment_markdown_cache_entry(id, message.body.view());
        if (!entry.document) {
            // The loading line, and the parse on the pool.
            column.child(
                gfm_markdown_viewer::render_markdown(message.body.view(), options_for(id * 1000003 + 1), window, app));
            return column;
        }
        // The thread's rows were set for the loading line.
        if (waiting && has_diffs())
            projection_->rebuild_projection();
        column.child(
            gfm_markdown_viewer::render_parsed_markdown(entry.document, options_for(id * 1000003 + 1), window, app));
        return column;
    }
    // The position in this list goes into the element ids and the seeds, so two references to the
    // same code in one body stay distinct.
    auto segments = review_comment_body_segments(id, message.body.view());
    // Becomes true if any segment still shows a loading line, and then the comment is noted in
    // bodies_parsing. In the first frame where all are ready, erase finds the id and the
    // projection is rebuilt; in later frames it finds nothing, so one wait costs one rebuild and
    // not one per frame.
    bool parsing = false;
    for (uint64_t k = 0; k < segments.size(); ++k) {
        const auto& segment = segments[k];
        if (const auto* reference = segment.reference()) {
            column.child(gui::div()
                             .id("review-comment-code-reference-" + std::to_string(id) + "-" + std::to_string(k))
                             .child(gfm_markdown_viewer::render_github_code_reference_preview_card(*reference, app)));
        } else if (!platform::unicode::trim_white_space(*segment.markdown()).empty()) {
            // Through the parsed-document cache (a long segment parses on the pool): the
            // thread is drawn at every frame it shows.
            const std::string& text = *segment.markdown();
            // Asked before the segment is rendered, so it tells what this frame starts from. Only
            // texts above the size limit count, as shorter ones do not go to the pool. Once true,
            // the value holds for the rest of the loop.
            parsing = parsing
                || (text.size() > gfm_markdown_viewer::kBackgroundParseBytes
                    && !gfm_markdown_viewer::find_parsed_markdown(text));
            column.child(
                gfm_markdown_viewer::render_markdown(text, options_for(id * 31000093 + 31 * k + 2), window, app));
        }
    }
    // The thread's rows were set for a loading line.
    if (parsing)
        r.bodies_parsing.insert(id);
    else if (r.bodies_parsing.erase(id) && has_diffs())
        projection_->rebuild_projection();
    return column;
}

// The box carries no comment id of its own: the target lives in the review state, and the save
// function reads it there. The reply is thus sent to the comment that is current at the click.
gui::AnyElement Editor::render_review_reply_box(gui::Window&, gui::App& app)
{
    const kit::Theme& theme = kit::Theme::of(app);
    const auto& c = theme.colors;
    ReviewCommentsState& r = review_;
    // An empty element stands in when the input or the target is missing, because the caller adds
    // the result as a child either way.
    if (!r.reply_input || !r.replying_to_id)
        return gui::div();
    gui::WeakEntity<Editor> weak = self_;
    std::string target = std::to_string(*r.replying_to_id);
    bool submitting = r.reply_submitting;
    // Save is disabled by any request in flight, the input and Cancel only by this reply's own.
    auto box = input_box(*r.reply_input, submitting, r.reply_error,
        kit::button("review-comment-reply-cancel-" + target)
            .label("Cancel")
            .small()
            .ghost()
            .disabled(submitting)
            .on_click(editor_call(weak, [](Editor& e, gui::Window&) { e.cancel_review_comment_reply(); })),
        kit::button("review-comment-reply-save-" + target).label("Save").small().primary(),
        !r.create_handler || r.busy(),
        editor_call(weak, [](Editor& e, gui::Window& w) { e.save_review_comment_reply(w); }), theme.is_dark(), theme);
    // Spacing and top border match those of the later messages in the card, so the box reads as
    // the next one in the thread, with "You" in place of the author.
    return gui::div()
        .flex_col()
        .pt(gui::px(12))
        .pb(gui::px(12))
        .gap(gui::px(10))
        .border_t()
        .border_color(c.border)
        .on_action<kit::input::Escape>(
            editor_call(weak, [](Editor& e, gui::Window&) { e.on_review_comment_reply_input_escape(); }))
        .child(gui::div().text_size(gui::rems(0.875f)).text_color(c.foreground).child("You"))
        .child(std::move(box));
}

// Draws the two stages of a new comment: the tint over the chosen rows, from the press until the
// range is cleared, and the box, which comes after the button is released. Each is placed on its
// own, so in a split view a pane may get one, both or neither.
std::optional<gui::AnyElement> Editor::render_review_comment_create_overlay(PaneSide pane, float lh, gui::App& app)
{
    const ReviewCommentsState& r = review_;
    const kit::Theme& theme = kit::Theme::of(app);
    bool dark = theme.is_dark();
    float s = scroll_top_;
    auto layer = gui::div().absolute().top(gui::px(0)).left(gui::px(0)).right(gui::px(0)).bottom(gui::px(0));
    // Stays false if neither part belongs to this pane; the layer is then discarded and nullopt
    // returned.
    bool any = false;
    // The range carries the side of its lower end, so in a split view that side's pane alone is
    // tinted, even if the drag began on a row of the other side.
    if (r.new_range && side_matches(pane, r.new_range->is_new_side)) {
        any = true;
        const auto& range = *r.new_range;
        // Both end rows belong to the range, hence the added one: rows 9 to 12 with lh 20 make a
        // tint 80 pixels high.
        layer.child(
            gui::div()
                .absolute()
                .left(gui::px(0))
                .right(gui::px(0))
                .top(gui::px((static_cast<float>(range.start_row) - s) * lh))
                .h(gui::px(static_cast<float>(range.end_row - range.start_row + 1) * lh))
                .bg(dark ? gui::hsla(48.0f / 360, 0.9f, 0.62f, 0.16f) : gui::hsla(46.0f / 360, 0.9f, 0.42f, 0.16f)));
    }
    const auto& projection = this->projection();
    // The box fills the rows that the projection holds under the reserved id
    // kNewReviewCommentRowId. They are found by a walk over all the lines, which is skipped during
    // a drag and before the input exists.
    std::optional<uint64_t> first;
    uint64_t count = 0;
    if (!r.dragging && r.create_input && projection)
        for (uint64_t row = 0; row < projection->lines.size(); ++row)
            if (const auto* review = std::get_if<ReviewCommentRow>(&projection->lines[row]);
                review && review->comment_id == kNewReviewCommentRowId && side_matches(pane, review->is_new_side)) {
                // Keeps the first row found and counts the rest; as with the cards, the rows are
                // taken to be consecutive.
                first = first.value_or(row);
                ++count;
            }
    if (first) {
        any = true;
        gui::WeakEntity<Editor> weak = self_;
        bool submitting = r.create_submitting;
        // While the request runs, the input and both buttons are disabled. A failed one brings
        // them back with the error beside them, as the finish call then keeps the range.
        auto box = input_box(*r.create_input, submitting, r.create_error,
            kit::button("review-comment-create-cancel")
                .label("Cancel")
                .small()
                .ghost()
                .disabled(submitting)
                .on_click(editor_call(weak, [](Editor& e, gui::Window&) { e.cancel_review_comment_create(); })),
            kit::button("review-comment-create-save").label("Save").small().primary(), submitting || !r.create_handler,
            editor_call(weak, [](Editor& e, gui::Window& w) { e.save_review_comment_create(w); }), dark, theme);
        // The outer element has the size of the reserved rows and gives the right margin; the
        // inner one is the visible box, with the same width limits as the thread cards.
        layer.child(gui::div()
                        .absolute()
                        .left(gui::px(0))
                        .right(gui::px(0))
                        .pr(gui::rems(0.5f))
                        .top(gui::px((static_cast<float>(*first) - s) * lh))
                        .h(gui::px(static_cast<float>(count) * lh))
                        .child(gui::div()
                                   .id("review-comment-create-box")
                                   .w_full()
                                   .min_w(gui::px(kMinCardWidth))
                                   .max_w(gui::px(kMaxCardWidth))
                                   .p(gui::rems(0.375f))
                                   .bg(theme.colors.background)
                                   .border()
                                   .border_color(theme.colors.border)
                                   .rounded_tr(gui::rems(0.375f))
                                   .rounded_br(gui::rems(0.375f))
                                   .font_family(theme.font_family)
                                   .on_mouse_down(gui::MouseButton::Left,
                                       [](const gui::MouseDownEvent&, gui::Window& window, gui::App&) {
                                           // A press inside the box ends here and does not reach
                                           // the text that the layer covers.
                                           window.stop_propagation();
                                       })
                                   .on_action<kit::input::Escape>(editor_call(
                                       weak, [](Editor& e, gui::Window&) { e.cancel_review_comment_create(); }))
                                   .child(std::move(box))));
    }
    if (!any)
        return std::nullopt;
    return gui::AnyElement(std::move(layer));
}

// Gives nullopt unless the "+" row is among `rows` and on this pane's side. In a split view both
// panes ask, and the side test picks the one that shows it.
std::optional<gui::AnyElement> Editor::render_review_comment_plus(PaneSide pane, RowRange rows, float lh)
{
    const ReviewCommentsState& r = review_;
    // A finished range hides the "+", since its box is then open. During a drag it stays, on the
    // row where the drag began, because the pointer's moves then change the range and not
    // plus_row.
    bool may_show = r.create_handler && !r.replying_to_id && (!r.new_range || r.dragging);
    if (!may_show || !r.plus_row || !rows.contains(*r.plus_row))
        return std::nullopt;
    auto line = display_line(*r.plus_row);
    // Only removed rows belong to the old side, the same split that the drag code makes when it
    // turns a row into a line.
    bool new_side = line && !std::holds_alternative<projection::RemovedLine>(*line);
    if (!side_matches(pane, new_side))
        return std::nullopt;
    // Copied for the press handler, so the drag starts on the row where this "+" was drawn, even
    // if plus_row has moved on by then.
    uint64_t row = *r.plus_row;
    // Part of the button's id, which keeps the ids of the two split panes apart for the same row
    // number.
    const char* name = pane == PaneSide::Left ? "left" : pane == PaneSide::Right ? "right" : "inline";
    gui::WeakEntity<Editor> weak = self_;
    // The drag starts on mouse down and not on a click, since the button must still be held for
    // the range to be stretched. The handler sits on the element around the icon, which is one
    // text row high, so a press beside the icon but within that element counts too.
    return gui::AnyElement(
        gui::div()
            .absolute()
            .top(gui::px((static_cast<float>(row) - scroll_top_) * lh))
            .right(gui::px(10))
            .w(gui::px(16))
            .h(gui::px(lh))
            .flex_row()
            .items_center()
            .justify_center()
            .on_mouse_down(gui::MouseButton::Left,
                editor_call(weak, [row](Editor& e, gui::Window&) { e.start_review_comment_create_drag(row); }))
            .child(
                kit::icon_button("review-comment-create-plus-" + std::string(name) + "-" + std::to_string(row), "plus")
                    .primary()
                    .xsmall()));
}

} // namespace editor
