// The Git page's header row: on the left the repository and branch selects, on the right
// the terminal toggle. Built from page state on every frame; it keeps nothing itself.

#include "pages/git_page/git_page.h"

#include "gui/div.h"
#include "kit/button.h"
#include "kit/theme.h"
#include "ui/dropdown_select.h"

namespace workspace::git_page {
namespace {

using gui::px;
using gui::rems;

kit::ClickHandler on_header_click(
    gui::WeakEntity<GitPage> weak, std::function<void(GitPage&, gui::Window&, gui::Context<GitPage>&)> f)
{
    return [weak, f](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
        (void)weak.update(app, [&](GitPage& page, gui::Context<GitPage>& cx) { f(page, window, cx); });
    };
}

} // namespace

gui::AnyElement GitPage::render_header(gui::Window& window, gui::Context<GitPage>& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    auto weak = cx.weak_entity();
    auto repo_select = ui::dropdown_select::git_header_repo_select<RecentRepoItem>()
                           .with_options(recent_repo_items_)
                           .with_on_change([weak](std::filesystem::path path, gui::Window& window, gui::App& app) {
                               (void)weak.update(app, [&](GitPage& page, gui::Context<GitPage>& cx) {
                                   page.handle_repo_select_confirm(std::move(path), window, cx);
                               });
                           });
    auto left = gui::h_flex()
                    .h_full()
                    .min_w(px(0))
                    .items_center()
                    .gap(rems(0.25f))
                    .child(gui::h_flex()
                               .h_full()
                               .items_center()
                               .key_context("GitRepoSelect")
                               .child(ui::dropdown_select::DropdownSelect(std::move(repo_select))))
                    .child(render_branch_select(window, cx));

    auto terminal_button
        = kit::button("git-toggle-terminal-sidebar")
              .icon("icons/square-terminal.svg")
              .label("Terminal")
              .ghost()
              .small()
              .selected(terminal_sidebar_visible_)
              .disabled(!selected_repo_)
              .tooltip(terminal_sidebar_visible_ ? "Hide terminal sidebar" : "Show terminal sidebar")
              .on_click(on_header_click(weak, [](GitPage& page, gui::Window& window, gui::Context<GitPage>& cx) {
                  page.toggle_terminal_sidebar_visibility(window, cx);
              }));
    return gui::h_flex()
        .id("git-header")
        .h(px(45))
        .flex_none()
        .items_center()
        .justify_between()
        .p_x(rems(0.5f))
        .border_b()
        .border_color(theme.colors.border)
        .child(std::move(left))
        .child(gui::h_flex().items_center().gap(rems(0.25f)).child(std::move(terminal_button)));
}

} // namespace workspace::git_page
