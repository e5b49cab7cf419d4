// The Git page's sidebar: the header row with the mode, the count and the repository-wide
// buttons; the changes list and the commit composer in Changes mode; the history in
// History mode. Built from page state on every frame.

#include "pages/git_page/git_page.h"

#include "gui/div.h"
#include "kit/button.h"
#include "kit/icon.h"
#include "kit/spinner.h"
#include "kit/tag.h"
#include "kit/text_input.h"
#include "kit/theme.h"
#include "ui/status_alert.h"
#include "ui/status_theme_ext.h"
#include "workspace/shortcuts/key_bindings.h"
#include "workspace/shortcuts/shortcut_definitions.h"

#include <algorithm>

namespace workspace::git_page {
namespace {

using gui::px;
using gui::rems;

// Turns a function on the page into a click handler. The handler holds only a weak handle, so a
// button doesn't keep the page alive, and the result of the update is dropped because a click on a
// page that is gone has nothing left to do.
kit::ClickHandler on_page_click(
    gui::WeakEntity<GitPage> weak, std::function<void(GitPage&, gui::Window&, gui::Context<GitPage>&)> f)
{
    return [weak, f](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
        (void)weak.update(app, [&](GitPage& page, gui::Context<GitPage>& cx) { f(page, window, cx); });
    };
}

} // namespace

// Builds one of three columns. Without a repository it is a single hint with no header; otherwise
// the header comes first, followed by the history alone or by the file list with the composer
// under it.
gui::AnyElement GitPage::render_sidebar(gui::Window& window, gui::Context<GitPage>& cx)
{
    auto column = gui::v_flex().id("git-sidebar").size_full();
    if (!selected_repo_)
        return std::move(column).child(gui::div().p(rems(1)).text_size(rems(0.875f)).child("Select a repository"));
    column.child(render_sidebar_header(window, cx));
    if (sidebar_mode_ == GitSidebarMode::History)
        return std::move(column).child(history_.render(window, cx));
    return std::move(column)
        .child(gui::div()
                   .id("git-sidebar-file-list-container")
                   .flex_grow()
                   .flex_shrink()
                   .min_h(px(0))
                   .p_x(rems(0.25f))
                   .child(kit::list(file_list_).size_full()))
        .child(composer_.render(*this, window, cx));
}

// Derives every label, icon and disabled state from the current status on each call, so nothing
// here has to be kept in step when the status changes.
gui::AnyElement GitPage::render_sidebar_header(gui::Window&, gui::Context<GitPage>& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    auto weak = cx.weak_entity();
    const bool changes = sidebar_mode_ == GitSidebarMode::Changes;
    const bool unavailable = !selected_repo_ || status_.entries.empty();
    // The check for entries is needed because `none_of` is true for an empty list, which would
    // make a clean tree look fully staged. A partially staged file counts as not staged: one
    // staged and one partially staged file still give the plus icon.
    const bool everything_staged = !status_.entries.empty()
        && std::ranges::none_of(status_.entries, [](const auto& e) { return e.staging != StagingState::Staged; });

    auto title = gui::h_flex()
                     .items_center()
                     .gap(rems(0.5f))
                     .child(gui::div()
                                .text_size(rems(0.875f))
                                .font_weight(gui::FontWeight::Medium)
                                .child(changes ? "Changes" : "History"));
    if (changes && !status_.entries.empty())
        title.child(kit::tag(std::to_string(status_.entries.size())).id("git-sidebar-change-count").small());

    auto controls = gui::h_flex().items_center().gap(rems(0.5f));
    // The abort buttons depend only on the status flags, not on the mode, so an unfinished merge
    // or rebase can also be left from the history view.
    if (status_.merge_in_progress)
        controls.child(
            kit::button("abort-merge-button")
                .icon("undo")
                .label("Abort merge")
                .xsmall()
                .tooltip("Abort current merge")
                .disabled(!selected_repo_)
                .on_click(on_page_click(weak, [](GitPage& page, gui::Window& window, gui::Context<GitPage>& cx) {
                    page.abort_merge_action(window, cx);
                })));
    if (status_.rebase_in_progress)
        controls.child(kit::button("abort-rebase-button")
                           .icon("undo")
                           .label("Abort rebase")
                           .xsmall()
                           .tooltip("Abort current rebase")
                           .disabled(!selected_repo_)
                           .on_click(on_page_click(weak, [](GitPage& page, gui::Window&, gui::Context<GitPage>& cx) {
                               page.composer().abort_rebase(page, cx);
                           })));
    // Staging and discarding act on the changes list, so the pair is left out in History mode.
    // Both buttons stay visible but disabled when there are no entries.
    if (changes)
        controls.child(kit::button_group("button-group")
                           .child(kit::icon_button("stage-all-button", everything_staged ? "minus" : "plus")
                                      .ghost()
                                      .xsmall()
                                      .tooltip(everything_staged ? "Unstage all files" : "Stage all files")
                                      .disabled(unavailable)
                                      .on_click(on_page_click(weak,
                                          [](GitPage& page, gui::Window& window, gui::Context<GitPage>& cx) {
                                              // The icon and tooltip were chosen when the frame
                                              // was built, but the click passes no direction on;
                                              // the page decides between staging and unstaging
                                              // itself.
                                              page.toggle_stage_all_action(window, cx);
                                          })))
                           .child(kit::icon_button("restore-all-button", "undo")
                                      .ghost()
                                      .xsmall()
                                      .tooltip("Discard all changes")
                                      .disabled(unavailable)
                                      .on_click(on_page_click(
                                          weak, [](GitPage& page, gui::Window& window, gui::Context<GitPage>& cx) {
                                              page.restore_all_click_action(window, cx);
                                          }))));
    // The icon, label and tooltip name the mode the click leads to, not the current one: in
    // Changes mode the button reads "History". It is drawn as selected while the history is shown.
    controls.child(
        kit::button("sidebar-mode-toggle-button")
            .icon(changes ? "icons/history.svg" : "icons/file-code.svg")
            .label(changes ? "History" : "Changes")
            .ghost()
            .xsmall()
            .selected(!changes)
            .tooltip(changes ? "Show commit history" : "Show changes list")
            .disabled(!selected_repo_)
            .on_click(on_page_click(weak, [changes](GitPage& page, gui::Window& window, gui::Context<GitPage>& cx) {
                // `changes` is captured by value, so the click goes to the mode the label promised
                // when the button was drawn.
                page.set_sidebar_mode(changes ? GitSidebarMode::History : GitSidebarMode::Changes, window, cx);
            })));

    return gui::h_flex()
        .id("git-sidebar-header")
        .w_full()
        .min_h(px(40))
        .flex_none()
        .p_x(rems(0.75f))
        .border_b()
        .border_color(theme.colors.border)
        .items_center()
        .justify_between()
        .child(std::move(title))
        .child(std::move(controls));
}

} // namespace workspace::git_page
