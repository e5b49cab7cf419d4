// The Changes tab's drawing: the files sidebar (count, commit filter, content search and
// the tree with status letters and comment badges) beside the viewer (the selected file's
// header with its toggles, then the diff, a preview or the state it is in).

#include "pages/github_pr_details_page/changes_tab.h"

#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "pages/github_pr_details_page/review_comment_rules.h"

#include "gfm_markdown_viewer/file_preview.h"
#include "gfm_markdown_viewer/render.h"
#include "gui/div.h"
#include "gui/img.h"
#include "kit/button.h"
#include "kit/files_tree_row.h"
#include "kit/icon.h"
#include "kit/popover.h"
#include "kit/resizable.h"
#include "kit/scroll_column.h"
#include "kit/spinner.h"
#include "kit/text_input.h"
#include "kit/toggle.h"
#include "kit/tooltip.h"
#include "pages/github_shared/file_chrome.h"
#include "pages/github_shared/path_tree.h"
#include "ui/dropdown_select.h"
#include "ui/file_icon.h"
#include "ui/selectable_row.h"
#include "ui/status_theme_ext.h"
#include "workspace/core/unicode_text.h"

namespace workspace::github_pr_details_page {
namespace {

using gui::px;
using gui::rems;
using Page = GithubPrDetailsPage;
using PageContext = gui::Context<GithubPrDetailsPage>;

// The colour of a status letter in the tree and the header.
gui::Hsla status_color(FileStatus status, const kit::Theme& theme)
{
    // The dark theme takes lighter shades (Added has lightness 0.55 there and 0.40 in the light
    // theme), so a letter stands out from either background. The header also uses this colour at
    // 14% opacity behind its status tag, so a change here alters both the text and the tag.
    const bool dark = theme.is_dark();
    switch (status) {
    case FileStatus::Added:
        return dark ? gui::hsla(135.f / 360, 0.75f, 0.55f, 1) : gui::hsla(140.f / 360, 0.70f, 0.40f, 1);
    case FileStatus::Modified:
        return dark ? gui::hsla(30.f / 360, 0.85f, 0.58f, 1) : gui::hsla(28.f / 360, 0.90f, 0.45f, 1);
    case FileStatus::Deleted:
        return dark ? gui::hsla(0, 0.75f, 0.58f, 1) : theme.colors.danger;
    // Renamed leaves the switch for the blue returned below. With no default case, a compiler that
    // checks enum switches can point out a newly added status here.
    case FileStatus::Renamed:
        break;
    }
    return gui::hsla(210.f / 360, 0.80f, 0.56f, 1);
}

// The part after the last slash: "src/gui/div.h" gives "div.h" and "README.md" gives itself. A
// path that ends in a slash gives an empty string.
std::string last_component(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The part before the last slash, without the slash: "src/gui/div.h" gives "src/gui". A file at
// the top level gives an empty string, which the header passes on as its directory.
std::string parent_directory(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

// Fills the space its parent gives it and puts the child in the middle. The spinners, notices and
// errors that stand in for the tree or the diff go through it, so they sit alike in both panes.
gui::Div centred(gui::AnyElement child)
{
    return gui::v_flex().size_full().items_center().justify_center().p(rems(1)).child(std::move(child));
}

// The width limit and the normal white space work together: a long text wraps inside a centred
// column, where an item without a limit could grow past the pane's edges.
gui::AnyElement muted_line(std::string text, const kit::Theme& theme)
{
    return gui::div()
        .max_w(gui::percent(100))
        .text_size(rems(0.875f))
        .text_color(theme.colors.muted_foreground)
        .whitespace_normal()
        .child(std::move(text));
}

// The id goes on the inner column, not on the box that fills the pane. Callers pass distinct ids
// because the sidebar and the viewer can both be waiting in one frame, for example while the
// changed files load.
gui::AnyElement waiting(std::string id, std::string text, const kit::Theme& theme)
{
    return centred(gui::v_flex()
                       .id(std::move(id))
                       .items_center()
                       .gap(rems(0.5f))
                       .child(kit::spinner().color(theme.colors.muted_foreground))
                       .child(muted_line(std::move(text), theme)));
}

// Stands where the picture would be, so it has no box of its own. The caller picks the colour:
// muted while a render is awaited, the status red after a failure.
gui::AnyElement render_image_preview_status_message(std::string message, gui::Hsla color)
{
    return gui::div().text_size(rems(0.8125f)).text_color(color).child(std::move(message));
}

// Whether a failed render shows the renderer's message or the page's own text.
enum class FailureText : std::uint8_t { Renderer, Own };

// Turns a preview's state into one element: the image, the `rendering` text or a failure text. A
// preview marked Rendered must hold its image, since it is dereferenced here without another test.
// The image is limited to its container, so a large picture shrinks to fit.
gui::AnyElement rendered_picture(const GithubPrRenderedPreview& preview, std::string rendering, std::string failed,
    FailureText failure, const kit::Theme& theme)
{
    switch (preview.state) {
    case GithubPrRenderedPreview::State::Rendered:
        return gui::img(*preview.image).max_w(gui::percent(100)).max_h(gui::percent(100));
    case GithubPrRenderedPreview::State::NotRendered:
        return render_image_preview_status_message(std::move(rendering), theme.colors.muted_foreground);
    case GithubPrRenderedPreview::State::Failed:
        break;
    }
    // The renderer's message needs both the caller's consent and some text. With
    // FailureText::Renderer and an empty error the page's own `failed` text is used, so a failure
    // does not end up as a blank line.
    const bool own = failure == FailureText::Own || preview.error.empty();
    return render_image_preview_status_message(
        own ? std::move(failed) : preview.error, ui::status_theme_ext::status_red(theme));
}

// A checkerboard-free stage for images: a padded, bordered card centred in the viewer.
gui::AnyElement image_stage(std::string id, gui::AnyElement picture, const kit::Theme& theme)
{
    // The outer box fills the viewer and the inner card wraps the picture. The card is limited to
    // the padded space, so a small picture gets a small card and a large one stays within the
    // stage.
    return gui::h_flex()
        .id(std::move(id))
        .size_full()
        .p(rems(1.5f))
        .items_center()
        .justify_center()
        .bg(theme.colors.muted.opacity(0.35f))
        .child(gui::h_flex()
                   .max_w(gui::percent(100))
                   .max_h(gui::percent(100))
                   .p(rems(0.75f))
                   .rounded(px(theme.radius))
                   .border()
                   .border_color(theme.colors.border)
                   .bg(theme.colors.background)
                   .items_center()
                   .justify_center()
                   .child(std::move(picture)));
}

} // namespace

// Builds the viewer from top to bottom (header, write error, content) and then sets the sidebar to
// its left. Drawing is not free of effects: the sidebar can queue work for the next frame and the
// viewer can start an SVG render, which is why this method is not const.
gui::AnyElement ChangesTab::render_changes_tab(Page& page, gui::Window& window, PageContext& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    // The zero minimum width lets the column become narrower than its content; otherwise a long
    // line or path could keep the splitter from shrinking it.
    auto viewer = gui::v_flex().id("github-pr-viewer").size_full().min_w(px(0)).bg(theme.colors.background);
    if (auto header = render_diff_header(window, cx))
        viewer.child(std::move(*header));
    // The editor's box shows a write's failure too; this line keeps it visible after the
    // box is closed or the file changed.
    if (const auto& error = state_.review_comment_write_error; error && state_.selected_file)
        viewer.child(gui::div()
                         .id("github-pr-review-comment-error")
                         .w_full()
                         .p_x(rems(0.75f))
                         .p_y(rems(0.375f))
                         .border_b()
                         .border_color(theme.colors.border)
                         .text_size(rems(0.8125f))
                         .text_color(theme.colors.danger)
                         .whitespace_normal()
                         .child("Review comment: " + *error));
    // Takes the height that the header and the error line leave over. The zero minimum height
    // matters: without it a tall child could stretch this box past the tab, where it should be cut
    // off and scroll inside itself.
    viewer.child(gui::div()
                     .id("github-pr-viewer-content")
                     .relative_position()
                     .flex_1()
                     .min_h(px(0))
                     .w_full()
                     .overflow_hidden()
                     .child(render_viewer_content(page, window, cx)));
    // The sidebar starts at 400 and stays between 220 and 900. The viewer gets a lower bound of
    // 200, so dragging the divider cannot close either pane completely.
    return kit::h_resizable("github-pr-changes-layout")
        .size_full()
        .child(kit::resizable_panel().size(400).size_range(220, 900).child(render_files_sidebar(page, window, cx)))
        .child(kit::resizable_panel().size_range(200).child(std::move(viewer)));
}

// ---- the sidebar ----

gui::AnyElement ChangesTab::render_files_sidebar(Page& page, gui::Window& window, PageContext& cx)
{
    // Draws from the current state and puts two corrections off to the next frame: emptying the
    // search input and following a row selected with the keys. Both change the page or its inputs,
    // which should not happen halfway through drawing them.
    const kit::Theme& theme = kit::Theme::of(cx);
    // The callbacks below hold this weak handle and reach the tab through the page, without
    // capturing `this`. They therefore do not keep a closed page alive, and an update after it has
    // gone does nothing.
    auto weak = cx.weak_entity();

    // The search box keeps its text in its own input state, so it has to be emptied separately.
    // The flag stays up until the callback runs; a second draw before then queues another reset,
    // which merely sets the empty text again.
    if (state_.tree_search_input_reset_pending)
        window.on_next_frame([weak](gui::Window&, gui::App& app) {
            (void)weak.update(app, [](Page& page, PageContext& cx) {
                page.changes_tab().state_.tree_search_input_reset_pending = false;
                page.inputs().tree_search_input.update(
                    cx, [](kit::InputState& input, gui::Context<kit::InputState>& icx) { input.set_value("", icx); });
            });
        });
    // File rows the tree selects by itself (keys) reach the viewer on the next frame; a
    // directory row leaves the shown file alone.
    if (const kit::TreeEntry* entry = tree_state_.read(cx).selected_entry()) {
        // Follows the tree's own selection if it is a changed file other than the one shown. The
        // last test ends the cycle: after the choice both paths agree and later draws queue
        // nothing. Unchanged files of the clone are not followed here; their rows react to clicks.
        // The path is copied because the entry belongs to the tree, which may be rebuilt before
        // the next frame.
        if (!entry->has_children() && state_.changed_files.contains(entry->id()) && entry->id() != selected_tree_path())
            window.on_next_frame([weak, path = entry->id()](gui::Window&, gui::App& app) {
                (void)weak.update(
                    app, [&](Page& page, PageContext& cx) { page.changes_tab().choose_tree_path(page, path, cx); });
            });
    }

    auto header = gui::h_flex()
                      .id("github-pr-files-header")
                      .items_center()
                      .gap(rems(0.5f))
                      .child(gui::div().text_size(rems(0.8125f)).font_weight(gui::FontWeight::Semibold).child("Files"));
    // No count while the tree waits for its files or shows that they failed: a list not
    // known is not empty.
    const bool local_files_unknown
        = local_project_mode() && (state_.local_project_files_loading || state_.local_project_files_error);
    // Counts the paths the tree shows, so during a search it is the number of matches and not of
    // all files. A known but empty list still shows 0.
    if (!state_.files_loading && !state_.files_error && !local_files_unknown)
        header.child(gui::div()
                         .id("github-pr-files-count")
                         .p_x(rems(0.375f))
                         .rounded_full()
                         .bg(theme.colors.muted)
                         .text_size(rems(0.6875f))
                         .text_color(theme.colors.muted_foreground)
                         .child(std::to_string(visible_tree_path_count())));

    using ui::dropdown_select::DropdownSelectConfig;
    // The select is disabled while the commits load or after they failed, when there is no list to
    // choose from. A cleared choice reaches `select_commit_filter` as nullopt, which stands for
    // the whole pull request: comment badges, for instance, are counted in that state alone.
    auto commits = DropdownSelectConfig<GithubPrCommitSelectItem>("github-pr-commit-select")
                       .with_options(commit_select_items(page.record().commits, page.record().commit_filter))
                       .with_placeholder("All changes")
                       .with_search_placeholder("Search commits...")
                       .with_width(376)
                       .with_menu_width(376)
                       .with_disabled(page.record().commits_loading || page.record().commits_error.has_value())
                       .with_on_change([weak](std::optional<std::string> sha, gui::Window& window, gui::App& app) {
                           // Upgrades the handle once because the page is needed twice: to change
                           // the filter and then to read its focus handle.
                           auto page = weak.upgrade();
                           if (!page)
                               return;
                           page->update(app,
                               [&](Page& page, PageContext& cx) { page.select_commit_filter(std::move(sha), cx); });
                           gui::FocusHandle focus = page->read(app).focus_handle();
                           // Focus goes back to the page now and once more on the next frame, so
                           // that it ends there even if the closing menu moves it in between.
                           focus.focus(window);
                           window.on_next_frame([focus](gui::Window& window, gui::App&) { focus.focus(window); });
                       });

    // The query is trimmed first, so a box holding nothing but spaces does not count as a search.
    // The empty tree uses the same test to choose its text; keep the two alike.
    const bool searching = !trim_unicode_whitespace(state_.tree_search_query).empty();
    auto search = gui::h_flex()
                      .items_center()
                      .gap(rems(0.375f))
                      .child(gui::div().flex_1().min_w(px(0)).child(
                          kit::text_input(page.inputs().tree_search_input)
                              .id("github-pr-tree-search")
                              .prefix(kit::icon("search").size(rems(0.875f)).color(theme.colors.muted_foreground))
                              .cleanable()
                              .size(kit::ControlSize::Small)));
    if (searching && state_.tree_search_running)
        search.child(kit::spinner().small().color(theme.colors.muted_foreground));
    // The clone's options, while a clone can serve the pull request.
    if (auto availability = page.clone_panel().availability(page, cx);
        !std::holds_alternative<LocalUnavailable>(availability)) {
        // Whether the popover is open is kept in the tab's state and handed in at each draw.
        // Opening and closing must therefore report back through `set_file_options_open`, or the
        // next draw would restore the old state.
        search.child(kit::popover("github-pr-file-sidebar-options-popover")
                         .anchor(gui::Corner::TopRight)
                         .open(state_.files_sidebar_options_open)
                         .on_open_change([weak](bool open, gui::Window&, gui::App& app) {
                             (void)weak.update(app, [&](Page& page, PageContext& cx) {
                                 page.changes_tab().set_file_options_open(open, cx);
                             });
                         })
                         .trigger(kit::icon_button("github-pr-file-sidebar-options", "icons/sliders-horizontal.svg")
                                      .ghost()
                                      .small()
                                      .tooltip("File options"))
                         .content([weak](kit::PopoverState&, gui::Window&, gui::Context<kit::PopoverState>& pcx) {
                             // Runs in the popover's context and not in the page's, so the page is
                             // looked up again here. If it has gone, an empty column is returned
                             // because the callback must return some element.
                             auto page = weak.upgrade();
                             if (!page)
                                 return gui::v_flex();
                             const Page& shown = page->read(pcx);
                             return shown.changes_tab().render_file_options(shown, weak, pcx);
                         }));
    }

    // Keeps its natural height while the tree below takes the rest. The select and the tree have
    // different key contexts, so a key can be bound to one without acting in the other.
    auto top = gui::v_flex()
                   .flex_none()
                   .gap(rems(0.5f))
                   .p(rems(0.75f))
                   .border_b()
                   .border_color(theme.colors.border)
                   .child(std::move(header))
                   .child(gui::div()
                              .w_full()
                              .key_context("GithubPrCommitSelect")
                              .child(ui::dropdown_select::DropdownSelect(std::move(commits))))
                   .child(std::move(search));
    // A failed content search is reported above the tree and does not replace it, so the files can
    // still be browsed.
    if (state_.tree_search_error)
        top.child(gui::div()
                      .id("github-pr-tree-search-error")
                      .text_size(rems(0.75f))
                      .text_color(theme.colors.danger)
                      .whitespace_normal()
                      .child(*state_.tree_search_error));
    // Placed outside the tree's container, so the note stays in view while the rows scroll.
    if (state_.tree_cut_paths > 0)
        top.child(gui::div()
                      .id("github-pr-tree-cut-note")
                      .text_size(rems(0.75f))
                      .text_color(theme.colors.muted_foreground)
                      .whitespace_normal()
                      .child(github_shared::cut_paths_note(state_.tree_cut_paths)));

    return gui::v_flex()
        .id("github-pr-files-sidebar")
        .size_full()
        .bg(theme.colors.sidebar)
        .border_r()
        .border_color(theme.colors.border)
        .child(std::move(top))
        .child(gui::v_flex()
                   .id("github-pr-changes-tree-container")
                   .flex_1()
                   .min_h(px(0))
                   .p_x(rems(0.25f))
                   .p_y(rems(0.25f))
                   .key_context("GithubPrChangesTree")
                   .child(render_files_tree_content(page, window, cx)));
}

gui::AnyElement ChangesTab::render_files_tree_content(Page& page, gui::Window&, PageContext& cx)
{
    // The first state that applies wins. The clone's listing comes before the pull request's
    // files, so when both are loading its text is shown. For both lists loading is tested before
    // the error, so a retry shows the spinner and not the previous failure.
    const kit::Theme& theme = kit::Theme::of(cx);
    if (local_project_mode() && state_.local_project_files_loading)
        return waiting("github-pr-local-files-loading", "Loading project files...", theme);
    if (local_project_mode() && state_.local_project_files_error)
        return centred(gui::div()
                           .id("github-pr-local-files-error")
                           .text_size(rems(0.875f))
                           .text_color(theme.colors.danger)
                           .whitespace_normal()
                           .child(*state_.local_project_files_error));
    if (state_.files_loading)
        return waiting("github-pr-files-loading", "Loading files...", theme);
    if (state_.files_error)
        return centred(gui::div()
                           .id("github-pr-files-error")
                           .text_size(rems(0.875f))
                           .text_color(theme.colors.danger)
                           .whitespace_normal()
                           .child(*state_.files_error));
    // An empty tree has two causes: a query that matches nothing, or a pull request without files.
    // The trimmed query tells them apart.
    if (visible_tree_path_count() == 0) {
        const bool searching = !trim_unicode_whitespace(state_.tree_search_query).empty();
        return centred(gui::div()
                           .id("github-pr-files-empty")
                           .child(muted_line(searching ? "No matching files" : "No files changed", theme)));
    }

    // Comments that can be placed in the diff, per file; none while one commit is shown.
    std::map<std::string, std::size_t> comment_counts;
    if (!page.record().commit_filter) {
        // The map is filled before any comment is counted, because finding a comment's place may
        // need another comment that stands later in the list. It holds pointers into the page's
        // record, so it must not outlive this block.
        ReviewCommentsById by_id;
        for (const auto& comment : page.record().review_comments)
            by_id.insert_or_assign(comment.id, &comment);
        // A comment on a renamed file's old name counts for the file.
        for (const auto& comment : page.record().review_comments)
            if (auto file = file_for_review_comment_path(state_.changed_files, comment.path);
                file && resolve_review_comment_display_anchor(comment, by_id))
                ++comment_counts[file->path];
    }

    auto weak = cx.weak_entity();
    // The tree calls this for its rows after the method has returned, so it owns the counts and
    // the weak handle and refers to no local. The theme is read again for the same reason. The row
    // index is ignored: a row is identified by its entry's id, which is its path.
    auto render_row = [weak, comment_counts = std::move(comment_counts)](std::size_t, const kit::TreeEntry& entry,
                          bool selected, gui::Window&, gui::App& app) -> kit::ListItem {
        const kit::Theme& theme = kit::Theme::of(app);
        // An id made from the path stays with the file when rows above it appear or go, which an
        // id made from the index would not.
        auto item = ui::selectable_row::selectable_list_item("github-pr-tree-row-" + entry.id(), selected, theme);
        auto page = weak.upgrade();
        if (!page)
            return item;
        // The status letter is looked up in the page as it is when the row is drawn, while the
        // comment counts date from the last draw of the whole tab.
        const Page& state = page->read(app);
        auto line = kit::files_tree_row(entry, theme);
        // A directory row ends here, without a type icon, badge, letter or click handler of this
        // code. Clicking it therefore does not change the file shown.
        if (entry.has_children())
            return std::move(item).child(std::move(line));
        line.file_icon(github_shared::file_type_icon(entry.label(), theme));
        // Looked up by the file's current path. For a file renamed from "a.cpp" to "b.cpp", a
        // comment on "a.cpp" was counted under "b.cpp", which is also this row's id. Files without
        // placeable comments have no entry and get no badge.
        if (auto count = comment_counts.find(entry.id()); count != comment_counts.end() && count->second > 0)
            line.trailing(gui::h_flex()
                              .id("github-pr-tree-comments-" + entry.id())
                              .flex_none()
                              .items_center()
                              .gap(px(3))
                              .p_x(px(5))
                              .rounded_full()
                              .bg(theme.colors.muted)
                              .text_size(rems(0.6875f))
                              .text_color(theme.colors.muted_foreground)
                              .child(kit::icon("icons/message-circle.svg").size(rems(0.625f)))
                              .child(std::to_string(count->second)));
        // An unchanged file of the clone is not among the changed files, so its row has no letter.
        // The fixed width keeps letters of different widths, such as M and A, in one column.
        if (auto file = state.changes_tab().state_.changed_files.find(entry.id());
            file != state.changes_tab().state_.changed_files.end())
            line.trailing(gui::div()
                              .id("github-pr-tree-status-" + entry.id())
                              .w(px(15))
                              .flex_none()
                              .text_size(rems(0.75f))
                              .font_weight(gui::FontWeight::Semibold)
                              .text_color(status_color(file->second->status, theme))
                              .child(std::string(1, status_letter(file->second->status))));
        // A click takes the same route as a selection made with the keys, so both have the same
        // effect on the viewer and on a waiting comment link. The path is copied because the
        // handler runs long after this entry reference is gone.
        return std::move(item)
            .child(std::move(line))
            .on_click([weak, path = entry.id()](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                (void)weak.update(
                    app, [&](Page& page, PageContext& cx) { page.changes_tab().choose_tree_path(page, path, cx); });
            });
    };
    // The rows and the selection live in `tree_state_`, which outlasts this draw. A change to the
    // list of paths shows up here after `sync_changes_tree_state` has rebuilt it.
    return kit::tree(tree_state_, std::move(render_row)).id("github-pr-changes-tree").size_full();
}

// ---- the viewer ----

std::optional<gui::AnyElement> ChangesTab::render_diff_header(gui::Window&, PageContext& cx)
{
    // A changed file takes precedence over an unchanged one if both are set, as in the viewer's
    // content. With neither there is no header, and the content gets the full height.
    const auto& file = state_.selected_file;
    const auto& local_file = state_.selected_local_project_file;
    if (!file && !local_file)
        return std::nullopt;
    const kit::Theme& theme = kit::Theme::of(cx);
    auto weak = cx.weak_entity();
    // Makes a click handler from a pointer to one of the tab's methods. The method is called on
    // the tab the page holds at the time of the click.
    auto on = [weak](void (ChangesTab::*method)(Page&, PageContext&)) {
        return [weak, method](const gui::ClickEvent&, gui::Window&, gui::App& app) {
            (void)weak.update(app, [&](Page& page, PageContext& cx) { (page.changes_tab().*method)(page, cx); });
        };
    };
    // The same for methods that do not take the page: the pointer's type fixes the parameters, so
    // one helper cannot accept both kinds.
    auto on_tab = [weak](void (ChangesTab::*method)(PageContext&)) {
        return [weak, method](const gui::ClickEvent&, gui::Window&, gui::App& app) {
            (void)weak.update(app, [&](Page& page, PageContext& cx) { (page.changes_tab().*method)(cx); });
        };
    };
    // The small tag after the name: a changed file's status letter, an unchanged file's word.
    auto tag = [&](const char* id, gui::Hsla background, gui::Hsla color, std::string text) {
        // Returns the div itself so that a caller can go on styling it; the status tag adds its
        // bold weight that way.
        return gui::div()
            .id(id)
            .flex_none()
            .p_x(px(5))
            .rounded(px(3))
            .bg(background)
            .text_size(rems(0.6875f))
            .text_color(color)
            .child(std::move(text));
    };
    // Changed and unchanged files share one preview flag, and the button looks pressed while it is
    // set. The ids differ because the two headers are separate elements.
    auto preview_button = [&](const char* id) {
        return kit::button(id)
            .label("Preview")
            .outline()
            .xsmall()
            .selected(state_.markdown_preview)
            .on_click(on_tab(&ChangesTab::toggle_markdown_preview));
    };
    // The title is made from `display`, while the file's type is judged by `path`; the two fields
    // are not interchangeable here. For other file types the button row is still passed, but
    // empty.
    if (!file) {
        // An unchanged file: a tag in place of the status, and only the preview.
        auto title = github_shared::file_title("github-pr-local-file-name", "github-pr-local-file-directory",
            last_component(local_file->display), parent_directory(local_file->display), theme)
                         .child(tag("github-pr-local-file-tag", theme.colors.muted, theme.colors.muted_foreground,
                             "Unchanged"));
        auto buttons = gui::h_flex().flex_none().items_center();
        if (is_markdown_path(local_file->path) || is_svg_path(local_file->path))
            buttons.child(preview_button("pr-local-project-preview"));
        return github_shared::file_header("github-pr-local-file-header", std::move(title), std::move(buttons), theme);
    }
    const std::string name = last_component(file->path);
    const std::string directory = parent_directory(file->path);
    const bool previewable = is_markdown_path(file->path) || is_svg_path(file->path);
    // An added or deleted file has one version only, so a side-by-side view would leave one half
    // empty.
    const bool changes_sides = file->status == FileStatus::Modified || file->status == FileStatus::Renamed;
    // Example: a modified "README.md" with the preview on cannot be split, but a modified
    // "main.cpp" can, even with the preview flag still set. The toggle's label names the view a
    // click leads to: "Inline" while split. Where splitting is not allowed it reads "Split" and is
    // disabled, whatever the stored setting.
    const bool split_allowed
        = changes_sides && !state_.binary_preview && !(state_.markdown_preview && previewable) && !state_.file_loading;
    // While the file loads there is no diff on screen to move through, so the arrows are disabled
    // even if thread ids are present.
    const bool no_threads = state_.visible_review_comment_ids.empty() || state_.file_loading;

    auto title = github_shared::file_title(
        "github-pr-diff-file-name", "github-pr-diff-file-directory", name, directory, theme);
    if (file->previous_path)
        title.child(gui::div()
                        .id("github-pr-diff-file-previous")
                        .min_w(px(0))
                        .truncate()
                        .text_size(rems(0.75f))
                        .text_color(theme.colors.muted_foreground)
                        .child("from " + *file->previous_path));
    title.child(tag("github-pr-diff-file-status", status_color(file->status, theme).opacity(0.14f),
        status_color(file->status, theme), std::string(1, status_letter(file->status)))
                    .font_weight(gui::FontWeight::Semibold));

    // The two arrows write out their handlers because the jump needs a direction, which the
    // helpers above cannot pass on. On the whitespace button the icon shows the present state (a
    // crossed eye while changes are hidden) and the tooltip names what a click will do.
    auto buttons
        = gui::h_flex()
              .flex_none()
              .items_center()
              .gap(rems(0.25f))
              .child(kit::icon_button("pr-review-comment-prev", "chevron-up")
                         .ghost()
                         .xsmall()
                         .tooltip("Previous comment")
                         .disabled(no_threads)
                         .on_click([weak](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                             (void)weak.update(app, [](Page& page, PageContext& cx) {
                                 page.changes_tab().jump_to_review_comment_thread(page, false, cx);
                             });
                         }))
              .child(kit::icon_button("pr-review-comment-next", "chevron-down")
                         .ghost()
                         .xsmall()
                         .tooltip("Next comment")
                         .disabled(no_threads)
                         .on_click([weak](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                             (void)weak.update(app, [](Page& page, PageContext& cx) {
                                 page.changes_tab().jump_to_review_comment_thread(page, true, cx);
                             });
                         }))
              .child(gui::div().w(px(1)).h(px(16)).m_x(rems(0.25f)).bg(theme.colors.border))
              .child(kit::button("pr-diff-toggle")
                         .label(split_allowed && state_.split_diff_view ? "Inline" : "Split")
                         .outline()
                         .xsmall()
                         .disabled(!split_allowed)
                         .on_click(on_tab(&ChangesTab::toggle_diff_view)))
              .child(kit::button("pr-whitespace-toggle")
                         .label("Whitespace")
                         .icon(state_.hide_whitespace ? "eye-off" : "eye")
                         .outline()
                         .xsmall()
                         .selected(state_.hide_whitespace)
                         .tooltip(state_.hide_whitespace ? "Show whitespace changes" : "Hide whitespace changes")
                         .on_click(on(&ChangesTab::toggle_hide_whitespace)));
    // For other file types the button is left out and not merely disabled, so the preview flag
    // cannot be changed from their header.
    if (previewable)
        buttons.child(preview_button("pr-markdown-preview"));

    return github_shared::file_header("github-pr-diff-header", std::move(title), std::move(buttons), theme);
}

gui::AnyElement ChangesTab::render_viewer_content(Page& page, gui::Window& window, PageContext& cx)
{
    // The order of the tests decides what the user sees: loading, then a notice, no selection, a
    // binary file, and last the editor with or without a preview. Loading has to come first, or
    // the previous file's content could appear under the new file's name.
    const kit::Theme& theme = kit::Theme::of(cx);
    if (state_.file_loading)
        return waiting("github-pr-file-loading",
            !state_.selected_file && state_.selected_local_project_file ? "Loading local file..."
                                                                        : "Loading file contents...",
            theme);
    if (state_.file_notice)
        return centred(gui::div().id("github-pr-file-notice").child(muted_line(*state_.file_notice, theme)));
    // Repeats the sidebar's order of states, so both panes tell the same story. The ids are
    // different because the two can be drawn in one frame.
    if (!state_.selected_file && !state_.selected_local_project_file) {
        if (local_project_mode() && state_.local_project_files_loading)
            return waiting("github-pr-viewer-local-files-loading", "Loading project files...", theme);
        if (local_project_mode() && state_.local_project_files_error)
            return centred(gui::div()
                               .id("github-pr-viewer-local-files-error")
                               .text_size(rems(0.875f))
                               .text_color(theme.colors.danger)
                               .child(*state_.local_project_files_error));
        if (state_.files_loading)
            return waiting("github-pr-diff-loading", "Loading diff...", theme);
        if (state_.files_error)
            return centred(gui::div()
                               .id("github-pr-viewer-files-error")
                               .text_size(rems(0.875f))
                               .text_color(theme.colors.danger)
                               .child(*state_.files_error));
        return centred(gui::div().id("github-pr-viewer-empty").child(muted_line("Select a file to view diff", theme)));
    }
    // Tested before the editor because a binary file has no text to diff. Without an image there
    // is just an icon and a line of text; with one, `image_preview` says how far its rendering has
    // come.
    if (state_.binary_preview) {
        if (!state_.binary_preview->image)
            return centred(gui::v_flex()
                               .id("github-pr-binary-preview")
                               .items_center()
                               .gap(rems(0.75f))
                               .child(kit::icon("file").size(rems(2)).color(theme.colors.muted_foreground))
                               .child(muted_line("Binary file preview is not available.", theme)));
        return image_stage("github-pr-image-preview",
            // The decoder's message stays in the state; the user reads the page's text.
            rendered_picture(state_.image_preview, "Rendering image preview...", "Unable to render image preview",
                FailureText::Own, theme),
            theme);
    }
    // True only when no changed file is selected. The same editor entity serves both kinds of
    // file; just the id of the box around it differs.
    const bool local_file = !state_.selected_file && state_.selected_local_project_file;
    auto editor = gui::div()
                      .id(local_file ? "github-pr-local-file-editor" : "github-pr-diff-editor")
                      .size_full()
                      .overflow_hidden()
                      .child(gui::view(diff_editor_));
    if (!state_.selected_file && !local_file)
        return editor;
    const std::string& path = local_file ? state_.selected_local_project_file->path : state_.selected_file->path;
    // The flag alone is not enough: it may be set while a file of another type is shown, and then
    // the editor fills the viewer by itself.
    if (!state_.markdown_preview || !(is_markdown_path(path) || is_svg_path(path)))
        return editor;

    gui::AnyElement preview;
    if (is_markdown_path(path)) {
        // The preview is made from the text in the editor and not from the fetched contents, so it
        // matches what stands beside it.
        const editor::Document& document = diff_editor_.read(cx).document();
        // The origin and version identify the text without reading it. The text itself is passed
        // as a function, so a full copy is made only if the renderer asks for it. No result is
        // taken to mean that the file is too large.
        auto rendered = gfm_markdown_viewer::render_markdown_file_preview(
            { document.text_origin(), document.text_version() },
            [&] { return document.slice_to_string(0, document.len()); }, page.markdown_options(cx), window, cx);
        gui::AnyElement content
            = rendered ? std::move(*rendered) : muted_line("This file is too large to preview.", theme);
        // The scroll position and the focus are kept in the tab's state, so they survive the
        // rebuilding of these elements at each draw.
        preview = kit::scroll_column("github-pr-markdown-preview-column",
            gui::div()
                .id("github-pr-markdown-preview-text")
                .child(gui::div().p_x(rems(1.25f)).p_y(rems(1)).child(std::move(content))),
            state_.markdown_preview_scroll, state_.markdown_preview_focus)
                      .size_full()
                      .border_l()
                      .border_color(theme.colors.border);
    } else {
        // Must run before `svg_preview` is read below, so that the preview belongs to the text now
        // in the editor. Calling it at each draw is acceptable because one text is rendered once.
        update_svg_preview(cx);
        // Having no preview record yet looks the same as a render still awaited. Unlike the image
        // preview, a failure here shows the renderer's own message if there is one.
        gui::AnyElement picture = state_.svg_preview
            ? rendered_picture(
                *state_.svg_preview, "Rendering SVG preview...", "Unable to render SVG", FailureText::Renderer, theme)
            : render_image_preview_status_message("Rendering SVG preview...", theme.colors.muted_foreground);
        preview = gui::div()
                      .size_full()
                      .border_l()
                      .border_color(theme.colors.border)
                      .child(image_stage("github-pr-svg-preview", std::move(picture), theme));
    }
    // The preview joins the editor and does not replace it, with the source on the left. Both
    // halves keep at least 150.
    return kit::h_resizable("github-pr-markdown-preview")
        .size_full()
        .child(kit::resizable_panel().size_range(150).child(std::move(editor)))
        .child(kit::resizable_panel().size_range(150).child(std::move(preview)));
}

// Changes nothing itself: page and tab are const here, and the controls act later through `weak`.
// The availability is read once, so the switch, the button and the message describe the same
// moment.
gui::Div ChangesTab::render_file_options(
    const Page& page, gui::WeakEntity<GithubPrDetailsPage> weak, gui::App& app) const
{
    const kit::Theme& theme = kit::Theme::of(app);
    const auto availability = page.clone_panel().availability(page, app);
    const bool switching = page.clone_panel().switching();
    const bool syncing = page.clone_panel().syncing();
    // The switch is on only if unchanged files are wanted and the clone is at the pull request's
    // head. If the clone then moves to another branch, the wish may stay stored while the switch
    // shows off and is disabled.
    auto content
        = gui::v_flex()
              .id("github-pr-file-sidebar-options-content")
              .w(px(260))
              .gap(rems(0.5f))
              .child(
                  kit::switch_control("github-pr-local-project-switch")
                      .label("Show unchanged files")
                      .checked(state_.show_local_project_files && std::holds_alternative<LocalAtPrHead>(availability))
                      .disabled(!std::holds_alternative<LocalAtPrHead>(availability) || switching || syncing)
                      .on_click([weak](bool checked, gui::Window&, gui::App& app) {
                          (void)weak.update(app, [&](Page& page, PageContext& cx) {
                              page.changes_tab().set_show_local_project_files(page, checked, cx);
                          });
                      }));
    // Like the header's click helpers, but it takes any callable and passes the window along,
    // which the branch switch needs.
    auto on_page_action = [weak](auto method) {
        return [weak, method](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
            (void)weak.update(app, [&](Page& page, PageContext& cx) { method(page, window, cx); });
        };
    };
    // The clone is in one state at a time, so at most one of the two buttons appears. A clone
    // behind the head that has local changes gets no update button, only the message below if
    // there is one. The switch button is blocked during a sync too, so the two operations are not
    // started together from here.
    if (std::holds_alternative<LocalOtherBranch>(availability))
        content.child(kit::button("github-pr-local-project-switch-branch")
                          .small()
                          .label(switching ? "Switching..." : "Switch to PR branch")
                          .disabled(switching || syncing)
                          .on_click(on_page_action([](Page& page, gui::Window& window, PageContext& cx) {
                              page.clone_panel().prompt_or_switch(page, window, cx);
                          })));
    else if (const auto* behind = std::get_if<LocalNotAtPrHead>(&availability); behind && !behind->has_local_changes)
        content.child(kit::button("github-pr-local-project-update")
                          .small()
                          .label(syncing ? "Updating..." : "Update to PR head")
                          .disabled(syncing)
                          .on_click(on_page_action([](Page& page, gui::Window&, PageContext& cx) {
                              page.clone_panel().update_to_head(page, false, std::nullopt, cx);
                          })));
    // An empty message means there is nothing to explain, and the line is left out so that no gap
    // remains.
    if (auto message = local_project_message(availability); !message.empty())
        content.child(gui::div()
                          .id("github-pr-local-project-message")
                          .text_size(rems(0.8125f))
                          .text_color(theme.colors.muted_foreground)
                          .whitespace_normal()
                          .child(std::move(message)));
    // Both errors can be shown together, the switch's first. The loop tells them apart by address,
    // so `switch_error()` has to return a reference to the same stored object at each call; a copy
    // would break the choice of id.
    for (const auto* error : { &page.clone_panel().switch_error(), &page.clone_panel().sync_error() })
        if (*error)
            content.child(gui::div()
                              .id(error == &page.clone_panel().switch_error() ? "github-pr-local-switch-error"
                                                                              : "github-pr-local-sync-error")
                              .text_size(rems(0.8125f))
                              .text_color(theme.colors.danger)
                              .whitespace_normal()
                              .child(**error));
    return content;
}

} // namespace workspace::github_pr_details_page
