// Drawing the issue sheet: one scrolling list whose first row is the header with the
// description, then one row per comment, then the add-comment box. Only the rows near
// the view are built.

#include <chrono>

#include "gfm_markdown_viewer/render.h"
#include "gui/div.h"
#include "kit/button.h"
#include "kit/comment_header.h"
#include "kit/icon.h"
#include "kit/scroll_column.h"
#include "kit/spinner.h"
#include "kit/tag.h"
#include "kit/theme.h"
#include "pages/github_repo_page/github_repo_page.h"
#include "pages/github_repo_page/issue_sheet.h"
#include "pages/github_shared/asset_url.h"
#include "pages/github_shared/pull_request_rows.h"
#include "ui/open_link.h"
#include "workspace/common/date_format.h"
#include "workspace/core/unicode_text.h"

namespace workspace::github_repo_page {
namespace {

using gui::px;
using gui::rems;
using View = GithubIssueDetailsSheetView;
using ViewContext = GithubIssueDetailsSheetView::Context;

// Measures against the clock at the moment of drawing, so a text such as an age in minutes is only
// as fresh as the last frame; nothing here asks for a redraw as time passes.
std::string relative_time(std::string_view time)
{
    return format_relative_time_at(time, std::chrono::system_clock::now());
}

gui::AnyElement muted(std::string text, const kit::Theme& theme)
{
    return gui::div().text_color(theme.colors.muted_foreground).child(std::move(text));
}

// In dark mode a fixed red at 58% lightness takes the place of the theme's danger colour; light
// mode uses the theme's own.
gui::Hsla danger(const kit::Theme& theme)
{
    return theme.is_dark() ? gui::hsla(0, 0.75f, 0.58f, 1) : theme.colors.danger;
}

// `f(view, window, cx)` on a click, nothing once the sheet is gone.
template<typename F> kit::ClickHandler on_view_click(gui::WeakEntity<View> weak, F f)
{
    // The weak reference keeps a stored handler from prolonging the life of the view, which
    // belongs to the sheet. `f` is copied into the handler and runs long after the frame that
    // built it, so it may capture only values such as ids, never references to locals or to the
    // issue.
    return [weak, f](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
        (void)weak.update(app, [&](View& view, ViewContext& cx) { f(view, window, cx); });
    };
}

// The state tag's text and colour: open (also in capitals), else by the closing reason.
std::pair<std::string, gui::Hsla> state_tag(const api::GithubIssueDetails& issue, const kit::Theme& theme)
{
    using Reason = api::GithubIssueStateReason;
    // Hues are fractions of a full turn: 0.375 is 135 degrees, a green, and 0.75 is 270 degrees, a
    // purple. Grey has no saturation, so its hue has no effect.
    const bool dark = theme.is_dark();
    const gui::Hsla green = dark ? gui::hsla(0.375f, 0.75f, 0.55f, 1) : gui::hsla(0.3889f, 0.7f, 0.4f, 1);
    const gui::Hsla purple = dark ? gui::hsla(0.75f, 0.6f, 0.58f, 1) : gui::hsla(0.7361f, 0.6f, 0.45f, 1);
    const gui::Hsla grey = dark ? gui::hsla(0, 0, 0.55f, 1) : gui::hsla(0, 0, 0.4f, 1);
    // The state is tested before the reason, so an open issue that carries the reason Reopened
    // still reads "Open"; the "Reopened" tag appears only when the state is something else.
    if (ascii_lowercase(issue.state) == "open")
        return { "Open", green };
    // A missing reason counts as Completed, and Completed leaves the switch for the purple
    // "Closed" below. An issue closed without a reason therefore looks the same as a completed
    // one.
    switch (issue.state_reason.value_or(Reason::Completed)) {
    case Reason::Reopened:
        return { "Reopened", green };
    case Reason::NotPlanned:
        return { "Not planned", grey };
    case Reason::Duplicate:
        return { "Duplicate", grey };
    case Reason::Completed:
        break;
    }
    return { "Closed", purple };
}

// Derives the whole tag from one colour: the text at full strength, the fill at 14% and the border
// at 45% opacity, so both blend with the light or dark background. The oversized radius rounds the
// ends fully.
gui::AnyElement tag_of(std::string text, gui::Hsla color)
{
    auto background = color;
    background.a = 0.14f;
    auto border = color;
    border.a = 0.45f;
    return kit::tag(std::move(text))
        .id("issue-details-state")
        .small()
        .rounded(px(999))
        .custom({ .background = background, .text = color, .border = border });
}

// Cancel and the primary save button under an editor.
gui::AnyElement editor_buttons(std::string cancel_id, bool cancel_disabled, kit::ClickHandler on_cancel,
    std::string save_id, bool save_disabled, bool saving, kit::ClickHandler on_save)
{
    // The two disabled flags are separate because the callers block Cancel only while their own
    // save runs, but block Save also when there is nothing to save or another write is under way.
    // `saving` drives only the loading look of the Save button.
    return gui::h_flex()
        .items_center()
        .justify_end()
        .gap(rems(0.5f))
        .child(kit::button(std::move(cancel_id))
                   .small()
                   .label("Cancel")
                   .disabled(cancel_disabled)
                   .on_click(std::move(on_cancel)))
        .child(kit::button(std::move(save_id))
                   .small()
                   .primary()
                   .label("Save")
                   .loading(saving)
                   .disabled(save_disabled)
                   .on_click(std::move(on_save)));
}

} // namespace

// Picks one of four screens in a fixed order: loading, load error, no issue, the conversation.
// Loading comes first, so an error or issue still held in the state is not drawn while a load
// runs. Only the last screen builds the list, whose rows come from render_list_item.
gui::AnyElement GithubIssueDetailsSheetView::render(gui::Window& window, ViewContext& cx)
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    // Highlights that arrived since the last frame call for a redraw with their colours. While
    // some are still pending, the next frame is requested so that this check runs again; without
    // it a finished highlight would wait for an unrelated redraw. The polling ends once nothing is
    // pending.
    if (highlight_cache->take_new_highlights())
        cx.notify();
    else if (highlight_cache->has_pending())
        window.request_animation_frame();

    // The focus handle sits on the container shared by all four screens, so the sheet has an
    // element to hold the keyboard focus while it is loading or showing an error too.
    auto content = gui::div().id("github-issue-details-sheet-content").size_full().track_focus(focus_handle);
    if (loading)
        return content.child(gui::v_flex()
                                 .size_full()
                                 .items_center()
                                 .justify_center()
                                 .gap(rems(0.75f))
                                 .child(kit::spinner())
                                 .child(gui::div()
                                            .id("issue-details-loading")
                                            .text_size(rems(0.875f))
                                            .text_color(theme.colors.muted_foreground)
                                            .child("Loading issue details...")));
    if (load_error)
        return content.child(gui::h_flex().size_full().items_center().justify_center().p(rems(2)).child(
            gui::div().id("issue-details-error").text_color(danger(theme)).child(*load_error)));
    if (!issue)
        return content.child(
            gui::h_flex().size_full().items_center().justify_center().child(muted("No issue selected", theme)));

    // The composer's input is made at the first draw that shows an issue, where a window is at
    // hand, and then kept in the view, so the typed text outlives the rows that are rebuilt each
    // frame. It must exist before the list is built, or the last row would be empty.
    if (!comment_input) {
        auto input = kit::InputState::create(window, app);
        input.update(app, [](kit::InputState& state, gui::Context<kit::InputState>& icx) {
            state.set_placeholder("Add comment...", icx);
            state.multi_line(6);
        });
        comment_input = std::move(input);
    }
    // The header, one row per comment, the composer: the list keeps each row's height, and
    // the reader's place, across comments that come and go.
    std::vector<std::uint64_t> keys;
    // Two keys more than comments, in the order render_list_item expects: with 3 comments there
    // are 5 keys, the header at 0, the comments at 1 to 3 and the composer at 4.
    keys.reserve(issue->comments.size() + 2);
    // The two highest 64-bit values are reserved for the header and, one lower, the composer. Keys
    // identify rows, so a comment id must never equal either of them.
    keys.push_back(~std::uint64_t(0));
    for (const auto& comment : issue->comments)
        keys.push_back(comment.id);
    keys.push_back(~std::uint64_t(0) - 1);
    // Set on every draw and before the list is built, so the number of rows agrees with the
    // comments that render_list_item is about to index.
    content_list.set_row_keys(std::move(keys));
    // The sheet's own focus: the keys scroll the conversation while the sheet has them.
    return content.child(kit::scrolled_list("github-issue-details-sheet-column", "github-issue-details-sheet-scroll",
        content_list, cx.weak_entity(), &GithubIssueDetailsSheetView::render_list_item, focus_handle)
                             .size_full());
}

// Maps a list index to its row: 0 is the header, 1 to n are the comments at index - 1, and
// anything above is the composer. With 3 comments, index 3 draws comments[2] and index 4 the
// composer. Changing this order means changing the keys set in render as well.
gui::AnyElement GithubIssueDetailsSheetView::render_list_item(std::size_t index, gui::Window& window, ViewContext& cx)
{
    gui::AnyElement item;
    if (!issue)
        item = gui::div();
    else if (index == 0)
        item = render_issue_header(window, cx);
    else if (index <= issue->comments.size())
        item = render_issue_comment_item(index - 1, window, cx);
    else
        item = render_issue_add_comment_section(window, cx);
    // The space between rows is padding inside each row, so it is part of the height the list
    // measures. The first row gets 1.25rem at the top, equal to the side padding, and the later
    // ones 0.75rem.
    return gui::div().w_full().p_x(rems(1.25f)).pt(rems(index == 0 ? 1.25f : 0.75f)).child(std::move(item));
}

// ---- the header and the description ----

gui::AnyElement GithubIssueDetailsSheetView::render_issue_header(gui::Window& window, ViewContext& cx)
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    // render_list_item has already ruled out an absent issue, so it is dereferenced here, and in
    // render_description below, without another test.
    const api::GithubIssueDetails& details = *issue;
    // The user can be absent. The display name is then still whatever issue_user_display_name
    // gives for that case, and the avatar is built from this name without an image.
    const std::string author = issue_user_display_name(details.user);
    auto [state_text, state_color] = state_tag(details, theme);

    // The row wraps because the sheet can be dragged narrow. The author's name does not break
    // inside itself, so it moves to another line as a whole.
    auto meta
        = gui::h_flex()
              .id("issue-details-meta")
              .flex_wrap()
              .items_center()
              .gap(rems(0.5f))
              .text_size(rems(0.875f))
              .child(kit::Avatar(author).image(details.user ? details.user->avatar_url : std::nullopt).size(px(22)))
              .child(gui::div()
                         .id("issue-details-author")
                         .font_weight(gui::FontWeight::Medium)
                         .whitespace_nowrap()
                         .child(author))
              .child(muted("•", theme))
              .child(muted("#" + std::to_string(details.number), theme))
              .child(tag_of(std::move(state_text), state_color));

    auto times = gui::h_flex()
                     .id("issue-details-times")
                     .flex_wrap()
                     .items_center()
                     .gap(rems(0.375f))
                     .text_size(rems(0.8125f))
                     .text_color(theme.colors.muted_foreground)
                     .child("Opened " + relative_time(details.created_at))
                     .child("•")
                     .child("Updated " + relative_time(details.updated_at));
    // child() adds to `times` in place, which is why its result can be ignored; the header and the
    // section below are extended in the same way.
    if (details.closed_at)
        times.child("•").child("Closed " + relative_time(*details.closed_at));

    // Built from the loaded issue's own repository and number. The button's handler keeps a copy
    // of the string, so it needs neither the view nor `details`, a reference that would not
    // survive another issue being loaded.
    const std::string web = "https://github.com/" + details.repository.owner + "/" + details.repository.repo
        + "/issues/" + std::to_string(details.number);
    auto header = gui::v_flex()
                      .id("issue-details-header")
                      .gap(rems(0.75f))
                      .child(gui::div()
                                 .id("issue-details-title")
                                 .text_size(rems(1.375f))
                                 .line_height(rems(1.75f))
                                 .font_weight(gui::FontWeight::Semibold)
                                 .child(details.title))
                      .child(std::move(meta));
    // An empty row would still take up a gap in the column, so it is left out when there are no
    // labels.
    if (!details.labels.empty())
        header.child(github_shared::label_chip_row("issue-details-labels", details.labels, theme));
    header.child(gui::h_flex()
                     .items_center()
                     .justify_between()
                     .gap(rems(0.75f))
                     .child(std::move(times))
                     .child(kit::button("issue-details-open-on-github")
                                .small()
                                .outline()
                                .icon("icons/external-link.svg")
                                .label("Open on GitHub")
                                .on_click([web](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                                    ui::open_link(app, web);
                                })));
    // The description belongs to the header's row and has no key of its own: it is measured and
    // scrolled together with the title, and opening its editor changes the height of row 0.
    header.child(render_description(window, cx));

    auto comments_heading = gui::h_flex()
                                .id("issue-details-comments-heading")
                                .items_center()
                                .gap(rems(0.5f))
                                .pt(rems(0.75f))
                                .text_size(rems(0.875f))
                                .child(gui::div().font_weight(gui::FontWeight::Semibold).child("Comments"));
    // The count is the number of comments held by the loaded issue, so it follows every comment
    // added to or removed from that list. An empty list gets words in place of a zero.
    if (details.comments.empty())
        comments_heading.child(gui::div().id("issue-details-no-comments").child(muted("No comments yet", theme)));
    else
        comments_heading.child(muted(std::to_string(details.comments.size()), theme));
    header.child(std::move(comments_heading));
    return header;
}

gui::AnyElement GithubIssueDetailsSheetView::render_description(gui::Window& window, ViewContext& cx)
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    // The ids of the buttons carry the issue number, as in issue-sheet-description-edit-17, so
    // after a switch to another issue they name different elements.
    const std::string number = std::to_string(issue->number);
    auto weak = cx.weak_entity();
    // The edit button is disabled during any write, since only one may run at a time, and while
    // the description's editor is already open.
    auto heading
        = gui::h_flex()
              .items_center()
              .justify_between()
              .child(gui::div().text_size(rems(0.875f)).font_weight(gui::FontWeight::Semibold).child("Description"))
              .child(kit::icon_button("issue-sheet-description-edit-" + number, "icons/square-pen.svg")
                         .ghost()
                         .xsmall()
                         .tooltip("Edit description")
                         .disabled(busy() || description_editing)
                         .on_click(on_view_click(weak, [](View& view, gui::Window& window, ViewContext& cx) {
                             view.start_issue_description_edit(window, cx);
                         })));
    auto section
        = gui::v_flex().id("issue-details-description").gap(rems(0.5f)).pt(rems(0.5f)).child(std::move(heading));
    // The editor takes the body's place under the same heading. render_description_editor
    // dereferences the input without a test, so an empty element is drawn should the flag be set
    // without one.
    if (description_editing) {
        section.child(description_input ? render_description_editor(cx) : gui::AnyElement(gui::div()));
        return section;
    }
    // A missing body and one of nothing but whitespace lead to the same placeholder. `trimmed` is
    // only a view into the issue's body, and the trimming affects what is drawn, not the stored
    // text.
    const std::string_view trimmed = issue->body ? trim_unicode_whitespace(*issue->body) : std::string_view();
    const std::string text = trimmed.empty() ? std::string("No description provided.") : std::string(trimmed);
    // One key serves two ends: body_previews caches the cards of this body under it, and it seeds
    // the element ids of the rendered Markdown. It must therefore differ from the key of every
    // comment in the sheet.
    const std::uint64_t key = issue_description_markdown_key(issue->id);
    auto options = body_markdown_options(key, body_previews(key, description_references), cx);
    section.child(gui::div()
                      .id("issue-details-description-body")
                      .p(rems(0.875f))
                      .border()
                      .border_color(theme.colors.border)
                      .rounded(px(theme.radius))
                      .text_size(rems(0.875f))
                      .child(gfm_markdown_viewer::render_markdown(text, options, window, app)));
    return section;
}

gui::AnyElement GithubIssueDetailsSheetView::render_description_editor(ViewContext& cx)
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    const std::string number = std::to_string(issue->number);
    // Whitespace at either end is ignored: turning "Fix it" into "Fix it" plus a newline is no
    // change. Without an initial body nothing counts as changed. Unlike in the comment editor
    // there is no test for empty text, so clearing a description does enable Save.
    const bool changed = description_edit_initial_body
        && trim_unicode_whitespace(description_input->read(app).value())
            != trim_unicode_whitespace(*description_edit_initial_body);
    auto weak = cx.weak_entity();
    auto column = gui::v_flex()
                      .id("issue-sheet-description-editor")
                      .gap(rems(0.5f))
                      .child(gui::div().w_full().min_h(px(100)).child(kit::text_input(*description_input)
                                                                          .id("issue-sheet-description-input")
                                                                          .disabled(description_save_in_flight)));
    if (description_edit_error)
        column.child(gui::div()
                         .id("issue-sheet-description-error")
                         .text_size(rems(0.75f))
                         .text_color(danger(theme))
                         .child(*description_edit_error));
    // busy() covers comment writes as well, so Save is also off while a comment is being created,
    // edited or deleted.
    const bool save_disabled = !changed || busy();
    auto save = on_view_click(
        weak, [](View& view, gui::Window&, ViewContext& cx) { view.submit_issue_description_edit(cx); });
    // The shortcut obeys the same condition as the button, so a key press cannot start a save the
    // button would refuse. It has to be attached before the next statement, which moves `save`
    // into the button.
    kit::press_on_secondary_enter(column, !save_disabled && !description_save_in_flight, save);
    column.child(editor_buttons("issue-sheet-description-cancel-" + number, description_save_in_flight,
        on_view_click(weak, [](View& view, gui::Window&, ViewContext& cx) { view.cancel_issue_description_edit(cx); }),
        "issue-sheet-description-save-" + number, save_disabled, description_save_in_flight, std::move(save)));
    return column;
}

// ---- comments ----

gfm_markdown_viewer::MarkdownRenderOptions GithubIssueDetailsSheetView::body_markdown_options(
    std::uint64_t key, std::shared_ptr<const gfm_markdown_viewer::CodeReferencePreviews> previews, ViewContext& cx)
{
    // Used for the description and for each comment. The options are built anew for every body
    // drawn, while the render state and the syntax cache come from the view's fields and are
    // shared by all bodies. The repository passed is that of the loaded issue, the context for
    // short references such as #12.
    auto weak = cx.weak_entity();
    auto options = gfm_markdown_viewer::MarkdownRenderOptions::with_on_link([weak](const std::string& url,
                                                                                gui::Window& window, gui::App& app) {
        // Stays false when the sheet is gone and the update runs nothing, which leaves the link to
        // the viewer.
        bool handled = false;
        (void)weak.update(app, [&](View& view, ViewContext& cx) { handled = view.handle_gfm_link(url, window, cx); });
        return handled;
    })
                       .with_state(render_state)
                       .with_syntax_cache(highlight_cache)
                       .with_asset_url_resolver(github_shared::make_asset_url_resolver(api))
                       .with_github_issue_reference_context(issue->repository.owner, issue->repository.repo);
    // Several bodies are drawn in one window with the same render state; a seed of its own keeps
    // the element ids of one body apart from those of another.
    options.id_seed = key;
    // A single newline in the text is drawn as a line break, as GitHub does in issues and
    // comments; plain Markdown would join the two lines.
    options.soft_breaks_as_newlines = true;
    options.github_code_reference_previews = std::move(previews);
    return options;
}

gui::AnyElement GithubIssueDetailsSheetView::render_issue_comment_item(
    std::size_t index, gui::Window& window, ViewContext& cx)
{
    // Guards the access below: an index past the last comment draws an empty element and never
    // reads outside the vector.
    if (!issue || index >= issue->comments.size())
        return gui::div();
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    // This reference is good only for the current draw. The click handlers below copy the
    // comment's id instead, because by the time of a click the list may have changed, and a
    // position in it could then mean another comment.
    const api::GithubIssueDetailsComment& comment = issue->comments[index];
    const std::string id = std::to_string(comment.id);
    const std::string author = issue_user_display_name(comment.user);
    // An empty optional equals no id, so this is false for every row when no comment is being
    // edited.
    const bool editing = editing_comment_id == comment.id;
    auto weak = cx.weak_entity();

    auto header = kit::comment_header(author, comment.user ? comment.user->avatar_url : std::nullopt, theme)
                      .author_id("github-issue-comment-author-" + id)
                      .text_size(rems(0.875f))
                      .action_gap(rems(0.25f));
    // One comment's test, not the whole set: a frame draws only the comments in view.
    if (is_own_issue_comment(comment, issue_sheet_viewer_login(app))) {
        // Disabled during any write and for the comment that is already in the editor. Other
        // comments of the viewer keep an active edit button while one is being edited.
        header.action(kit::comment_edit_button("issue-sheet-comment-edit-" + id, busy() || editing,
            on_view_click(weak, [cid = comment.id](View& view, gui::Window& window, ViewContext& cx) {
                view.start_issue_comment_edit(cid, window, cx);
            })));
        // Only a write disables this, so a comment can be deleted while its editor is open. The
        // click asks for confirmation first; the delete itself is a separate step.
        header.action(kit::comment_delete_button("issue-sheet-comment-delete-" + id, busy(),
            on_view_click(weak, [cid = comment.id](View& view, gui::Window& window, ViewContext& cx) {
                view.confirm_issue_comment_delete(cid, window, cx);
            })));
    }

    auto column = gui::v_flex()
                      .id("github-issue-comment-" + id)
                      .gap(rems(0.5f))
                      .p(rems(0.75f))
                      .border()
                      .border_color(theme.colors.border)
                      .rounded(px(theme.radius))
                      .child(std::move(header))
                      .child(gui::div()
                                 .text_size(rems(0.75f))
                                 .text_color(theme.colors.muted_foreground)
                                 .child("Created " + relative_time(comment.created_at) + " • Updated "
                                     + relative_time(comment.updated_at)));
    // The editor replaces only the body; the header and the times above it stay. If the input is
    // missing, the body is drawn as usual, because render_comment_editor relies on the input being
    // there.
    if (editing && comment_edit_input) {
        column.child(render_comment_editor(comment.id, cx));
        return column;
    }
    // As with the description, a null body and a blank one both get the placeholder, so the
    // comment never appears as a card with nothing in it.
    const std::string_view trimmed = comment.body ? trim_unicode_whitespace(*comment.body) : std::string_view();
    const std::string text = trimmed.empty() ? std::string("No comment body.") : std::string(trimmed);
    // Made from both ids and used, like the description's key, for the card cache and for the
    // element ids.
    const std::uint64_t key = issue_comment_markdown_key(issue->id, comment.id);
    // Remains null for a comment without an entry in comment_references, and the options then
    // carry no cards. The lookup uses find because operator[] would add an empty entry for every
    // such comment drawn.
    std::shared_ptr<const gfm_markdown_viewer::CodeReferencePreviews> previews;
    if (auto found = comment_references.find(comment.id); found != comment_references.end())
        previews = body_previews(key, found->second);
    column.child(gui::div()
                     .id("github-issue-comment-body-" + id)
                     .text_size(rems(0.875f))
                     .child(gfm_markdown_viewer::render_markdown(
                         text, body_markdown_options(key, std::move(previews), cx), window, app)));
    return column;
}

gui::AnyElement GithubIssueDetailsSheetView::render_comment_editor(std::uint64_t comment_id, ViewContext& cx)
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    const std::string id = std::to_string(comment_id);
    const std::string_view text = trim_unicode_whitespace(comment_edit_input->read(app).value());
    // Save needs a known initial body, text that is not blank, a difference beyond outer
    // whitespace, and no write under way. Starting from "Same here", adding a newline leaves Save
    // off, and so does clearing the field: a comment cannot be emptied by editing.
    const bool savable = comment_edit_initial_body && !text.empty()
        && text != trim_unicode_whitespace(*comment_edit_initial_body) && !busy();
    auto weak = cx.weak_entity();
    // The ids of the input and of the error carry no comment id: editing_comment_id names at most
    // one comment, so at most one of these editors is drawn.
    auto column = gui::v_flex()
                      .id("issue-sheet-comment-editor-" + id)
                      .gap(rems(0.5f))
                      .child(gui::div().w_full().min_h(px(100)).child(kit::text_input(*comment_edit_input)
                                                                          .id("issue-sheet-comment-edit-input")
                                                                          .disabled(comment_edit_in_flight)));
    if (comment_edit_error)
        column.child(gui::div()
                         .id("issue-sheet-comment-edit-error")
                         .text_size(rems(0.75f))
                         .text_color(danger(theme))
                         .child(*comment_edit_error));
    // Neither Save nor Cancel captures the comment's id; both act on the comment the view records
    // as being edited.
    auto save
        = on_view_click(weak, [](View& view, gui::Window&, ViewContext& cx) { view.submit_issue_comment_edit(cx); });
    // Attached before `save` is moved into the button below, and tied to the same condition as
    // that button.
    kit::press_on_secondary_enter(column, savable && !comment_edit_in_flight, save);
    column.child(editor_buttons("issue-sheet-comment-edit-cancel-" + id, comment_edit_in_flight,
        on_view_click(weak, [](View& view, gui::Window&, ViewContext& cx) { view.cancel_issue_comment_edit(cx); }),
        "issue-sheet-comment-edit-save-" + id, !savable, comment_edit_in_flight, std::move(save)));
    return column;
}

gui::AnyElement GithubIssueDetailsSheetView::render_issue_add_comment_section(gui::Window&, ViewContext& cx)
{
    // render makes the input before it builds the list; this test covers a call made before that
    // has happened.
    if (!comment_input)
        return gui::div();
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    // Read from the input on each draw, so the button follows the typing. Text of only spaces or
    // newlines counts as empty and cannot be sent.
    const bool empty = trim_unicode_whitespace(comment_input->read(app).value()).empty();
    auto weak = cx.weak_entity();
    // This is the last row, so the larger padding at its bottom is the free space at the end of
    // the conversation.
    auto column = gui::v_flex()
                      .id("issue-sheet-add-comment")
                      .gap(rems(0.5f))
                      .pt(rems(0.5f))
                      .pb(rems(2))
                      .child(gui::div().w_full().min_h(px(100)).child(
                          kit::text_input(*comment_input).id("issue-sheet-comment-input")));
    if (comment_action_error)
        column.child(gui::div()
                         .id("issue-sheet-comment-error")
                         .text_size(rems(0.75f))
                         .text_color(danger(theme))
                         .child(*comment_action_error));
    // One flag rules both the button and the shortcut. It includes busy(), so no comment can be
    // sent while an edit, a delete or a description save is still running.
    const bool disabled = busy() || empty;
    auto send = on_view_click(
        weak, [](View& view, gui::Window& window, ViewContext& cx) { view.submit_issue_comment_create(window, cx); });
    kit::press_on_secondary_enter(column, !disabled && !comment_mutation_in_flight, send);
    column.child(gui::h_flex()
                     .items_center()
                     .justify_end()
                     .gap(rems(0.5f))
                     .child(kit::button("issue-sheet-comment-create")
                                .small()
                                .primary()
                                .label("Comment")
                                .loading(comment_mutation_in_flight)
                                .disabled(disabled)
                                .on_click(std::move(send))));
    return column;
}

} // namespace workspace::github_repo_page
