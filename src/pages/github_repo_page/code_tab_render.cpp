// The Code tab's drawing: the sidebar (branch dropdown above the file tree) beside the
// file view (the selected file's header, then its text, a preview or the state it is in).

#include "pages/github_repo_page/github_repo_page.h"

#include "gfm_markdown_viewer/file_preview.h"
#include "gfm_markdown_viewer/render.h"
#include "gui/div.h"
#include "gui/img.h"
#include "kit/button.h"
#include "kit/files_tree_row.h"
#include "kit/resizable.h"
#include "kit/scroll_column.h"
#include "kit/spinner.h"
#include "pages/github_repo_page/readme_links.h"
#include "pages/github_shared/file_chrome.h"
#include "pages/github_shared/path_tree.h"
#include "ui/dropdown_select.h"
#include "ui/selectable_row.h"
#include "workspace/common/file_preview.h"

namespace workspace::github_repo_page {
namespace {

using gui::px;
using gui::rems;
using Page = GithubRepoPage;
using PageContext = GithubRepoPage::Context;

// Fills the whole pane and puts the child in its middle; used for the states that have no file or
// tree to show.
gui::Div centred(gui::AnyElement child)
{
    return gui::v_flex().size_full().items_center().justify_center().p(rems(1)).child(std::move(child));
}

// Normal white space lets a long message, such as an error from the server, wrap instead of
// running out of the pane.
gui::AnyElement muted_line(std::string id, std::string text, gui::Hsla color)
{
    return gui::div()
        .id(std::move(id))
        .text_size(rems(0.875f))
        .text_color(color)
        .whitespace_normal()
        .child(std::move(text));
}

gui::AnyElement waiting(std::string id, std::string text, const kit::Theme& theme)
{
    return centred(
        gui::v_flex()
            .id(std::move(id))
            .items_center()
            .gap(rems(0.5f))
            .child(kit::spinner().color(theme.colors.muted_foreground))
            .child(
                gui::div().text_size(rems(0.875f)).text_color(theme.colors.muted_foreground).child(std::move(text))));
}

// "src/gui/div.h" has its last slash at index 7, so the result starts at 8: "div.h". A path
// without a slash is returned whole.
std::string last_component(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The part before the last slash: "src/gui" for "src/gui/div.h", and empty for a file at the root
// such as "README.md".
std::string parent_directory(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

} // namespace

// Draws the tab from the page's state. The sidebar starts 400 wide and can be dragged between 250
// and 1500, while the file view keeps at least 200.
gui::AnyElement GithubRepoPage::render_code(gui::Window& window, PageContext& cx)
{
    // Done first, so a row newly selected by keys is noticed in this draw and its file follows on
    // the next frame.
    follow_tree_selection(window, cx);
    const kit::Theme& theme = kit::Theme::of(cx);
    auto view = gui::v_flex().id("github-repo-code-view").size_full().min_w(px(0)).bg(theme.colors.background);
    // Without a selected file there is no header, and the content takes the full height.
    if (auto header = render_code_header(cx))
        view.child(std::move(*header));
    // A zero minimum height lets this flex child become smaller than its content, so a long file
    // is clipped and scrolled inside instead of stretching the column.
    view.child(gui::div()
                   .id("github-repo-code-content")
                   .relative_position()
                   .flex_1()
                   .min_h(px(0))
                   .w_full()
                   .overflow_hidden()
                   .child(render_code_content(window, cx)));
    return kit::h_resizable("github-repo-code")
        .size_full()
        .child(kit::resizable_panel().size(400).size_range(250, 1500).child(render_code_sidebar(window, cx)))
        .child(kit::resizable_panel().size_range(200).child(std::move(view)));
}

// Compares the tree's selected row with selected_path and, when they differ and the row is a file,
// schedules the switch. It runs while drawing, so it changes no more than the path itself and
// leaves the rest to set_selected_code_file.
void GithubRepoPage::follow_tree_selection(gui::Window& window, PageContext& cx)
{
    // Rows the tree selects by itself (keys) reach the file view on the next frame; a
    // folder row leaves the shown file alone.
    const kit::TreeEntry* entry = code_tree_state.read(cx).selected_entry();
    if (!entry || code.selected_path == entry->id())
        return;
    // Only files are in this map, so a folder's id is not found.
    auto file = code.files_by_path.find(entry->id());
    if (file == code.files_by_path.end())
        return;
    // Noted at once, so another draw before the next frame does not schedule the same switch
    // again. selected_file still names the old file, which is how set_selected_code_file knows
    // there is work to do.
    code.selected_path = entry->id();
    // Captures the file reference itself, not the iterator, since a reload may replace the map
    // before the frame comes. The weak handle turns the call into nothing if the page is gone.
    window.on_next_frame([weak = cx.weak_entity(), file = file->second](gui::Window&, gui::App& app) {
        (void)weak.update(app, [&](Page& page, PageContext& cx) { page.set_selected_code_file(file, cx); });
    });
}

gui::AnyElement GithubRepoPage::render_code_sidebar(gui::Window&, PageContext& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    auto weak = cx.weak_entity();
    using ui::dropdown_select::DropdownSelectConfig;
    // The options are built anew on each draw from the select's entries, so the list and the mark
    // on the selected branch follow the page's state without being kept in step by hand. The
    // dropdown is disabled until the repository's details and its branches are there.
    auto dropdown = DropdownSelectConfig<GithubRepoBranchDropdownItem>("github-repo-branch-select")
                        .with_options(branch_dropdown_items(branch_select.items, selected_branch))
                        .with_placeholder("Select branch...")
                        .with_search_placeholder("Search branches...")
                        .with_width(240)
                        .with_menu_width(300)
                        .with_disabled(!repository_details || branches_loading)
                        .with_on_change([weak](std::string branch, gui::Window& window, gui::App& app) {
                            (void)weak.update(app, [&](Page& page, PageContext& cx) {
                                // Picking a branch also moves the focus from the dropdown to the
                                // page.
                                page.set_selected_branch(branch, cx);
                                window.focus(page.focus_handle_);
                            });
                        });

    auto header = gui::h_flex()
                      .flex_none()
                      .items_center()
                      .justify_between()
                      .gap(rems(0.5f))
                      .p(rems(0.75f))
                      .border_b()
                      .border_color(theme.colors.border)
                      .child(gui::div().text_size(rems(0.8125f)).font_weight(gui::FontWeight::Semibold).child("Files"))
                      .child(gui::div()
                                 .flex_1()
                                 .min_w(px(0))
                                 .max_w(px(240))
                                 .key_context("GithubRepoBranchSelect")
                                 .child(ui::dropdown_select::DropdownSelect(std::move(dropdown))));

    gui::AnyElement body;
    // Loading is tested first: the reset at the start of a load empties the files, and the pane
    // would otherwise say "No files found" while they are on their way. An error comes next for
    // the same reason, as a failed load leaves no files either.
    if (code.tree_loading)
        body = waiting("github-repo-files-loading", "Loading files...", theme);
    else if (code.tree_error)
        body = centred(muted_line("github-repo-files-error", *code.tree_error, theme.colors.danger));
    else if (code.files_by_path.empty())
        body = centred(muted_line("github-repo-files-empty", "No files found", theme.colors.muted_foreground));
    else
        body = render_code_tree(cx);
    auto sidebar = gui::v_flex()
                       .id("github-repo-files-sidebar")
                       .size_full()
                       .bg(theme.colors.sidebar)
                       .border_r()
                       .border_color(theme.colors.border)
                       .child(std::move(header));
    // Shown only beside a finished tree. While a load runs or after it failed, the count would
    // speak of rows that are not on screen.
    if (code.tree_cut_paths > 0 && !code.tree_loading && !code.tree_error)
        sidebar.child(gui::div()
                          .id("github-repo-tree-cut-note")
                          .flex_none()
                          .p_x(rems(0.75f))
                          .p_y(rems(0.5f))
                          .border_b()
                          .border_color(theme.colors.border)
                          .text_size(rems(0.75f))
                          .text_color(theme.colors.muted_foreground)
                          .whitespace_normal()
                          .child(github_shared::cut_paths_note(code.tree_cut_paths)));
    return std::move(sidebar).child(gui::v_flex()
                                        .id("github-repo-tree-container")
                                        .flex_1()
                                        .min_h(px(0))
                                        .p_x(rems(0.25f))
                                        .p_y(rems(0.25f))
                                        .key_context("GithubRepoCodeTree")
                                        .child(std::move(body)));
}

// The tree widget takes its rows from code_tree_state and calls render_row to draw them, so the
// closure gets a weak handle to the page rather than a pointer.
gui::AnyElement GithubRepoPage::render_code_tree(PageContext& cx)
{
    auto weak = cx.weak_entity();
    auto render_row = [weak](std::size_t, const kit::TreeEntry& entry, bool selected, gui::Window&,
                          gui::App& app) -> kit::ListItem {
        const kit::Theme& theme = kit::Theme::of(app);
        // The id comes from the entry's own id and not its position, so a row keeps its identity
        // when folders above it open or close.
        auto item = ui::selectable_row::selectable_list_item("github-repo-tree-row-" + entry.id(), selected, theme);
        auto line = kit::files_tree_row(entry, theme);
        // Entries without children get an icon chosen by their file name; folders keep the one
        // files_tree_row gives them.
        if (!entry.has_children())
            line.file_icon(github_shared::file_type_icon(entry.label(), theme));
        return std::move(item)
            .child(std::move(line))
            .on_click([weak, path = entry.id()](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                (void)weak.update(app, [&](Page& page, PageContext& cx) {
                    // The path is looked up when the click arrives, not when the row was drawn, so
                    // it finds the file of the current tree. A folder's id has no match, and
                    // clicking it leaves the shown file as it is.
                    if (auto file = page.code.files_by_path.find(path); file != page.code.files_by_path.end())
                        page.set_selected_code_file(file->second, cx);
                });
            });
    };
    return kit::tree(code_tree_state, std::move(render_row)).id("github-repo-code-tree").size_full();
}

// Gives nothing when no file is selected, for example after a link to a path that was not found.
std::optional<gui::AnyElement> GithubRepoPage::render_code_header(PageContext& cx)
{
    const CodeFileRef& file = code.selected_file;
    if (!file)
        return std::nullopt;
    const kit::Theme& theme = kit::Theme::of(cx);
    const std::string name = last_component(file->path);
    const std::string directory = parent_directory(file->path);
    // For "src/gui/div.h" the title is "div.h" followed by "- src/gui"; a file at the root gets no
    // directory text, and so no lone dash.
    auto title = github_shared::file_title("github-repo-code-file-name", "github-repo-code-file-directory", name,
        directory.empty() ? std::string() : "- " + directory, theme);

    // The badge shows the first seven characters of the hash. substr from 0 does not throw on a
    // shorter or empty one and returns what there is.
    auto right = gui::h_flex()
                     .flex_none()
                     .items_center()
                     .gap(rems(0.5f))
                     .child(gui::div()
                                .id("github-repo-code-file-sha")
                                .p_x(px(6))
                                .rounded(px(3))
                                .bg(theme.colors.muted)
                                .text_size(rems(0.6875f))
                                .font_family(theme.mono_font_family)
                                .text_color(theme.colors.muted_foreground)
                                .child(file->sha.substr(0, 7)));
    // Must accept the same files as previewable, which toggle_code_preview asks: a button for any
    // other kind would do nothing when clicked. It is disabled while the contents are loading, as
    // the editor is empty then.
    if (is_markdown_path(file->path) || is_svg_path(file->path))
        right.child(kit::button("repo-code-markdown-preview")
                        .label("Preview")
                        .icon(code.preview_enabled ? "icons/eye-off.svg" : "icons/eye.svg")
                        .outline()
                        .xsmall()
                        .selected(code.preview_enabled)
                        .disabled(code.file_loading)
                        .on_click([weak = cx.weak_entity()](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                            (void)weak.update(app, [](Page& page, PageContext& cx) { page.toggle_code_preview(cx); });
                        }));
    return github_shared::file_header("github-repo-code-header", std::move(title), std::move(right), theme);
}

// Shows the first state that applies, and the order of the tests is part of the behaviour: loading
// hides older errors, and an error hides the file. Only when none applies is the editor drawn,
// alone or beside its preview.
gui::AnyElement GithubRepoPage::render_code_content(gui::Window& window, PageContext& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    // Ahead of the tests on the file, because the selection is empty during a load and the pane
    // would otherwise invite the user to select one.
    if (code.tree_loading)
        return waiting("github-repo-code-tree-loading", "Loading files...", theme);
    if (code.file_loading)
        return waiting("github-repo-code-file-loading", "Loading file contents...", theme);
    // Has to come before the test for a selected file: open_code_path reports "File not found:
    // ..." with no file selected.
    if (code.file_error)
        return centred(muted_line("github-repo-code-file-error", *code.file_error, theme.colors.muted_foreground));
    // The sidebar shows this message too; here it explains why there is nothing to select.
    if (code.tree_error)
        return centred(muted_line("github-repo-code-tree-error", *code.tree_error, theme.colors.danger));
    if (!code.selected_file)
        return centred(
            muted_line("github-repo-code-empty", "Select a file to view code", theme.colors.muted_foreground));

    auto editor = gui::div().id("github-repo-code-editor").size_full().overflow_hidden().child(gui::view(code_editor));
    const std::string& path = code.selected_file->path;
    // The path is tested again beside the flag, so a file that cannot be previewed gets the plain
    // editor whatever the flag says.
    if (!code.preview_enabled || !(is_markdown_path(path) || is_svg_path(path)))
        return editor;

    gui::AnyElement preview;
    if (is_markdown_path(path)) {
        // The preview is made from the editor's document and not from the file cache, so both
        // sides of the split show the same text.
        const editor::Document& document = code_editor.read(cx).document();
        // Relative images resolve against the file's own folder; links go to the viewer.
        auto options = gfm_markdown_viewer::MarkdownRenderOptions::with_on_link(std::nullopt)
                           .with_state(code.markdown_preview_state)
                           .with_syntax_cache(highlight_cache)
                           .with_github_issue_reference_context(owner, repo);
        options.image_base_url = readme_image_base_url(owner, repo, effective_branch(), path);
        // The text is passed as a function next to the document's origin and version, so it is
        // copied out of the document only if the viewer asks for it.
        auto rendered = gfm_markdown_viewer::render_markdown_file_preview(
            { document.text_origin(), document.text_version() },
            [&] { return document.slice_to_string(0, document.len()); }, options, window, cx);
        // An empty result means there is no preview to show, and the message takes its place; the
        // editor beside it still has the text.
        gui::AnyElement content = rendered ? std::move(*rendered)
                                           : muted_line("github-repo-code-markdown-too-large",
                                               "This file is too large to preview.", theme.colors.muted_foreground);
        // Scroll position and focus live in code rather than in this element, which is built anew
        // on each draw, so they last from one draw to the next and start afresh when the code
        // state is reset.
        preview = kit::scroll_column("github-repo-code-markdown-preview-column",
            gui::div()
                .id("github-repo-code-markdown-preview-text")
                .child(gui::div().p_x(rems(1.25f)).p_y(rems(1)).child(std::move(content))),
            code.markdown_preview_scroll, code.markdown_preview_focus)
                      .size_full()
                      .border_l()
                      .border_color(theme.colors.border);
    } else {
        // Has to run before svg_preview is read: it may store the message for a text that is too
        // large at once, and this draw then shows it. It returns early for a text it has already
        // handled, so calling it from a draw does not start rendering over and over.
        update_code_svg_preview(cx);
        gui::AnyElement picture;
        // No value means that nothing has been rendered for this file yet. When the text of the
        // same file changes, the previous picture stays until the new one is ready; selecting
        // another file clears it.
        if (!code.svg_preview)
            picture = muted_line(
                "github-repo-code-svg-rendering", "Rendering SVG preview...", theme.colors.muted_foreground);
        else if (const auto* image = std::get_if<std::shared_ptr<const gui::Image>>(&*code.svg_preview))
            picture = gui::img(**image).max_w(gui::percent(100)).max_h(gui::percent(100));
        else
            picture = muted_line(
                "github-repo-code-svg-error", std::get<std::string>(*code.svg_preview), theme.colors.danger);
        // The limits of 100 percent keep a large picture inside the pane, and the inner box gives
        // it the page's background against the tinted surroundings.
        preview = gui::h_flex()
                      .id("github-repo-code-svg-preview")
                      .size_full()
                      .p(rems(1.5f))
                      .items_center()
                      .justify_center()
                      .border_l()
                      .border_color(theme.colors.border)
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
    // Both halves keep at least 150, so neither the text nor the preview can be dragged out of
    // sight.
    return kit::h_resizable("github-repo-code-markdown-preview")
        .size_full()
        .child(kit::resizable_panel().size_range(150).child(std::move(editor)))
        .child(kit::resizable_panel().size_range(150).child(std::move(preview)));
}

} // namespace workspace::github_repo_page
