// The Git page's frame: the root with its action listeners, the header row, and the body,
// which is the empty state without a repository, else the resizable split of sidebar,
// diff area and terminal.

#include "pages/git_page/git_page.h"

#include "pages/git_page/git_palette.h"

#include "editor/actions.h"
#include "gui/div.h"
#include "kit/button.h"
#include "kit/icon.h"
#include "kit/key_badge.h"
#include "kit/resizable.h"
#include "kit/theme.h"
#include "workspace/actions/actions.h"
#include "workspace/shortcuts/key_bindings.h"
#include "workspace/shortcuts/shortcut_definitions.h"

namespace workspace::git_page {
namespace {

using gui::px;
using gui::rems;

// An action listener that runs `f` on the page while it exists.
template<typename A, typename F>
std::function<void(const A&, gui::Window&, gui::App&)> on_page(gui::WeakEntity<GitPage> weak, F f)
{
    // The action itself is not passed on, as `f` needs only the page, the window and the context.
    return [weak, f](const A&, gui::Window& window, gui::App& app) {
        (void)weak.update(app, [&](GitPage& page, gui::Context<GitPage>& cx) { f(page, window, cx); });
    };
}

// The same wrapping for a button's click: the page is held weakly, and nothing runs once it is
// gone.
kit::ClickHandler click_on_page(
    gui::WeakEntity<GitPage> weak, std::function<void(GitPage&, gui::Window&, gui::Context<GitPage>&)> f)
{
    return [weak, f](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
        (void)weak.update(app, [&](GitPage& page, gui::Context<GitPage>& cx) { f(page, window, cx); });
    };
}

} // namespace

// Brings the terminal and the polling up to date with the page, chooses the body, then builds the
// root around header and body. The listeners sit on the root, so an action reaches them from any
// focused element inside the page that has not handled it first.
gui::AnyElement GitPage::render(gui::Window& window, gui::Context<GitPage>& cx)
{
    gui::App& app = cx;
    // Done on every frame, also while the terminal is hidden, so the terminal already has the
    // right folder when it is shown. Without a repository it is given an empty value.
    terminal_view_.update(app, [&](auto& terminal, auto& tcx) { terminal.set_working_directory(selected_repo_, tcx); });
    // A composer error or a file to open with the next status may have come since it.
    follow_poll_needs(cx);

    const kit::Theme& theme = kit::Theme::of(app);
    gui::AnyElement body;
    // The order matters: the error state shows the selected folder's path, so the case without a
    // folder is settled first.
    if (!selected_repo_) {
        body = render_repository_empty_state(window, cx);
    } else if (repository_error_) {
        body = render_repository_error_state(*repository_error_, window, cx);
    } else {
        // Holds the diff area alone at first; with the terminal open it is wrapped below in a
        // split of its own, and the outer split takes whichever came out.
        gui::AnyElement diff = render_editor_area(window, cx);
        // The sidebar and the terminal give up width before the diff area goes below its
        // least width.
        float diff_min = kMinDiffAreaWidth;
        // With the terminal open, the outer split's right panel holds two panels and a handle. Its
        // least width therefore grows to `kMinDiffAreaWidth + kMinTerminalWidth + 1`; with the
        // diff's minimum alone, dragging the sidebar could squeeze the inner split below what its
        // panels need.
        if (terminal_sidebar_visible_) {
            diff_min += kMinTerminalWidth + 1; // and the handle's line
            // Only the terminal's panel has a starting size, 420, and an upper limit, 1200. The
            // diff area has just a least width and takes what is left.
            diff = kit::h_resizable("git-page-editor-terminal-split")
                       .size_full()
                       .child(kit::resizable_panel().size_range(kMinDiffAreaWidth).child(std::move(diff)))
                       .child(kit::resizable_panel()
                                  .size(420)
                                  .size_range(kMinTerminalWidth, 1200)
                                  .child(gui::div()
                                             .id("git-terminal-panel")
                                             .size_full()
                                             .p(rems(0.5f))
                                             .border_l()
                                             .border_color(theme.colors.border)
                                             .child(gui::view(terminal_view_))));
        }
        // The sidebar starts at 400 wide and the right panel takes the rest, down to `diff_min`.
        body = kit::h_resizable("git-page-split")
                   .size_full()
                   .child(kit::resizable_panel()
                              .size(400)
                              .size_range(kMinSidebarWidth, 1500)
                              .child(render_sidebar(window, cx)))
                   .child(kit::resizable_panel().size_range(diff_min).child(std::move(diff)));
    }

    // The listeners are stored in the element tree, so they get a weak handle instead of a
    // reference to the page.
    auto weak = cx.weak_entity();
    return gui::v_flex()
        .id("page-git")
        .size_full()
        .bg(theme.colors.background)
        .track_focus(focus_handle_)
        .on_action<OpenRepository>(on_page<OpenRepository>(
            weak, [](GitPage& page, gui::Window&, gui::Context<GitPage>& cx) { page.start_open_repository(cx); }))
        // Ctrl+S saves the file shown wherever the keyboard is on the page; the editor
        // handles it first when it has the keyboard.
        .on_action<editor::Save>(on_page<editor::Save>(weak,
            [](GitPage& page, gui::Window&, gui::Context<GitPage>& cx) {
                // With no file open there is no editor, and the action does nothing.
                if (const auto& shown = page.diff_area().read(cx).editor())
                    shown->update(cx, [](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
                        // A file without changes is not written again, and a read-only one is
                        // never saved from here.
                        if (e.dirty() && !e.read_only())
                            e.save(ecx);
                    });
            }))
        .on_action<ToggleTerminalSidebar>(on_page<ToggleTerminalSidebar>(weak,
            [](GitPage& page, gui::Window& window, gui::Context<GitPage>& cx) {
                page.toggle_terminal_sidebar_visibility(window, cx);
            }))
        .on_action<OpenGitHistorySidebar>(on_page<OpenGitHistorySidebar>(weak,
            [](GitPage& page, gui::Window& window, gui::Context<GitPage>& cx) {
                page.set_sidebar_mode(GitSidebarMode::History, window, cx);
            }))
        .on_action<ToggleDiffView>(on_page<ToggleDiffView>(weak,
            [](GitPage& page, gui::Window&, gui::Context<GitPage>& cx) {
                // Toggling needs only the diff area, so it runs in that area's own context.
                page.diff_area_.update(cx, [](DiffArea& area, auto& acx) { area.toggle_diff_view(acx); });
            }))
        .on_action<PreviousAnnotation>(on_page<PreviousAnnotation>(weak,
            [](GitPage& page, gui::Window&, gui::Context<GitPage>& cx) {
                // Passes the page's context, not the diff area's own, which is why the inner
                // lambda leaves its second parameter unnamed. The flag is the direction: false
                // goes back, true goes forward.
                page.diff_area_.update(cx, [&](DiffArea& area, auto&) { area.navigate_conflict(false, cx); });
            }))
        .on_action<NextAnnotation>(on_page<NextAnnotation>(weak,
            [](GitPage& page, gui::Window&, gui::Context<GitPage>& cx) {
                page.diff_area_.update(cx, [&](DiffArea& area, auto&) { area.navigate_conflict(true, cx); });
            }))
        .on_action<editor::Find>(on_page<editor::Find>(weak,
            [](GitPage& page, gui::Window& window, gui::Context<GitPage>& cx) {
                page.diff_area_.update(cx, [&](DiffArea& area, auto&) { area.find(window, cx); });
            }))
        .on_action<editor::CloseFind>(on_page<editor::CloseFind>(weak,
            [](GitPage& page, gui::Window& window, gui::Context<GitPage>& cx) {
                page.diff_area_.update(cx, [&](DiffArea& area, auto&) { area.close_find(window, cx); });
            }))
        .on_action<ShowBranchSwitcher>([weak](const ShowBranchSwitcher&, gui::Window& window, gui::App& app) {
            // Not wrapped in `on_page`, since the palette needs the window and the app rather than
            // the page. The page is only read, to make sure that it still exists and has a
            // repository whose branches can be listed.
            if (auto page = weak.upgrade(); page && page->read(app).selected_repo())
                GitPalette::open(true, window, app);
        })
        .on_action<OpenGitChangesSidebar>(on_page<OpenGitChangesSidebar>(weak,
            [](GitPage& page, gui::Window& window, gui::Context<GitPage>& cx) {
                page.set_sidebar_mode(GitSidebarMode::Changes, window, cx);
            }))
        .on_action<CommitChanges>(on_page<CommitChanges>(weak,
            [](GitPage& page, gui::Window& window, gui::Context<GitPage>& cx) {
                // The listener covers the whole page, so the composer itself checks the focus
                // before it commits.
                page.composer().commit_if_focused(page, window, cx);
            }))
        .on_action<PullChanges>(on_page<PullChanges>(weak,
            [](GitPage& page, gui::Window&, gui::Context<GitPage>& cx) {
                // The shortcut can be pressed with no repository open, so the optional is checked
                // before it is dereferenced.
                if (page.selected_repo())
                    page.remote().pull(page, *page.selected_repo(), cx);
            }))
        .on_action<PushChanges>(on_page<PushChanges>(weak,
            [](GitPage& page, gui::Window&, gui::Context<GitPage>& cx) {
                page.remote().push(page, PushKind::Push, cx);
            }))
        .on_action<ForcePushChanges>(on_page<ForcePushChanges>(weak,
            [](GitPage& page, gui::Window&, gui::Context<GitPage>& cx) {
                // The same path as a normal push; only the kind differs.
                page.remote().push(page, PushKind::ForcePush, cx);
            }))
        .child(render_header(window, cx))
        .child(gui::div().flex_1().min_h(px(0)).child(std::move(body)));
}

// Shown in place of the whole split while no repository is selected. The header stays above it, so
// a repository can be picked there as well.
gui::AnyElement GitPage::render_repository_empty_state(gui::Window& window, gui::Context<GitPage>& cx)
{
    gui::App& app = cx;
    // The key is looked up for the Git context on each draw instead of being written into the
    // text, so the badge shows whatever binding the lookup returns.
    auto keystroke = shortcuts::resolved_shortcut_keystroke_in(
        app, window, shortcuts::ShortcutId::OpenRepository, shortcuts::kGitContext);
    auto weak = cx.weak_entity();
    return gui::h_flex().size_full().items_center().justify_center().child(
        gui::v_flex()
            .id("git-repository-empty-state")
            .items_center()
            .gap(rems(0.75f))
            .child(gui::div().text_size(rems(1)).font_weight(gui::FontWeight::Medium).child("Select a repository"))
            .child(gui::h_flex()
                       .items_center()
                       .gap(rems(0.375f))
                       .text_size(rems(0.875f))
                       .text_color(kit::Theme::of(app).colors.muted_foreground)
                       .child("Press")
                       .child(kit::key_badge(keystroke))
                       .child("to add a repository."))
            .child(kit::button("git-empty-state-open-repository")
                       .icon("folder-open")
                       .label("Open Repository")
                       .on_click(click_on_page(weak, [](GitPage& page, gui::Window&, gui::Context<GitPage>& cx) {
                           // The same call as in the `OpenRepository` listener, so the button and
                           // the shortcut cannot drift apart.
                           page.start_open_repository(cx);
                       }))));
}

// Replaces the split when the selected folder could not be used as a repository. It offers the
// same way out as the empty state, choosing another folder. `error` is only read while the
// elements are built; they receive their own strings.
gui::AnyElement GitPage::render_repository_error_state(const Error& error, gui::Window&, gui::Context<GitPage>& cx)
{
    // The cause alone says what the folder is ("Not a git repository"); the path below
    // says which folder.
    std::string cause = display_path(error.root_cause());
    // Makes the first letter a capital for use as a heading: for "not a git repository", 'n' is 13
    // after 'a', and 13 after 'A' is 'N'. Only a to z are changed, so an empty text, a capital, a
    // digit or the first byte of a non-ASCII character stays as it is.
    if (!cause.empty() && cause.front() >= 'a' && cause.front() <= 'z')
        cause.front() = char(cause.front() - 'a' + 'A');
    auto weak = cx.weak_entity();
    return gui::h_flex().size_full().items_center().justify_center().p(rems(1)).child(
        gui::v_flex()
            .id("git-repository-error-state")
            .items_center()
            .max_w(px(560))
            .gap(rems(0.75f))
            .child(gui::div()
                       .id("git-repository-error-cause")
                       .text_size(rems(1))
                       .font_weight(gui::FontWeight::Medium)
                       .child(std::move(cause)))
            .child(gui::div()
                       .id("git-repository-error-path")
                       .text_size(rems(0.875f))
                       .text_color(kit::Theme::of(cx).colors.muted_foreground)
                       .child(display_path(selected_repo_ ? selected_repo_->native() : std::string())))
            .child(kit::button("git-error-state-open-repository")
                       .icon("folder-open")
                       .label("Open Repository")
                       .on_click(click_on_page(weak, [](GitPage& page, gui::Window&, gui::Context<GitPage>& cx) {
                           page.start_open_repository(cx);
                       }))));
}

// Fills the space beside the sidebar; the caller adds the terminal around it, so the terminal
// stays available whichever view is shown here.
gui::AnyElement GitPage::render_editor_area(gui::Window& window, gui::Context<GitPage>& cx)
{
    if (todo_view_)
        return render_todo_view_area(window, cx);
    return gui::div().id("git-diff-area").size_full().child(gui::view(diff_area_));
}

} // namespace workspace::git_page
