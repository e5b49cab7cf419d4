/*
 * Shows a bare page, a title above "Coming soon", that answers its page handle as a working page
 * would. Creating it also installs the handle, which holds the page weakly: once the page is gone,
 * a refresh does nothing and the loading state reads false. A refresh is only a timer, and the
 * page counts as refreshing while that task is active. Its start and its end each ask for a
 * redraw.
 */
#include "shell/placeholder_pages.h"

#include "gui/div.h"
#include "kit/theme.h"
#include "workspace/navigation/page_handles.h"
#include "workspace/stores/auth_state_store.h"

namespace workspace {
namespace {

template<typename F> auto on_page(gui::WeakEntity<PlaceholderPage> weak, F f)
{
    return [weak, f](gui::App& app) { (void)weak.update(app, [&](PlaceholderPage& page, auto& cx) { f(page, cx); }); };
}

auto is_refreshing(gui::WeakEntity<PlaceholderPage> weak)
{
    return [weak](gui::App& app) {
        auto page = weak.upgrade();
        return page && page->read(app).is_refreshing();
    };
}

void install_github_home_handle(gui::WeakEntity<PlaceholderPage> weak, gui::App& app)
{
    app.set_global(GithubPageHandle {
        .refresh_fn = on_page(weak,
            [](PlaceholderPage& page, auto& cx) {
                // A refresh asked for without a signed-in user is dropped here, so callers of the
                // handle need no check of their own.
                if (std::holds_alternative<AuthAuthenticated>(AuthStateStore::get(cx)))
                    page.refresh(cx);
            }),
        .is_loading_fn = is_refreshing(weak),
    });
}

} // namespace

const PlaceholderPage::Definition kGithubHomeStandIn { "page-github", "GitHub", install_github_home_handle };

gui::Entity<PlaceholderPage> PlaceholderPage::create(const Definition& definition, gui::App& app)
{
    return app.new_entity<PlaceholderPage>([&](gui::Context<PlaceholderPage>& cx) {
        PlaceholderPage page(definition, cx.focus_handle());
        // The page has not been handed to the app yet at this point, so an install function may
        // keep the weak reference but must not use the page through it.
        definition.install_handle(cx.weak_entity(), cx);
        return page;
    });
}

void PlaceholderPage::set_shown(std::string shown, gui::Context<PlaceholderPage>& cx)
{
    shown_ = std::move(shown);
    cx.notify();
}

void PlaceholderPage::refresh(gui::Context<PlaceholderPage>& cx)
{
    ++refresh_count_;
    refresh_task_ = gui::timer(kRefreshTime).then(cx.weak_entity(), [](PlaceholderPage& page, auto& cx) {
        page.refresh_task_ = {};
        cx.notify();
    });
    cx.notify();
}

gui::AnyElement PlaceholderPage::render(gui::Window&, gui::Context<PlaceholderPage>& cx)
{
    const auto& colors = kit::Theme::of(cx).colors;
    std::string heading(definition_->title);
    // With "owner/repo" set, the heading under the title "GitHub" reads "GitHub owner/repo".
    if (!shown_.empty())
        heading += " " + shown_;
    return gui::v_flex()
        .id(std::string(definition_->element_id))
        .track_focus(focus_)
        .size_full()
        .items_center()
        .justify_center()
        .gap(gui::rems(0.5f))
        .bg(colors.background)
        .child(gui::div().text_size(gui::rems(1.25f)).font_weight(gui::FontWeight::Semibold).child(heading))
        .child(gui::div().text_size(gui::rems(0.875f)).text_color(colors.muted_foreground).child("Coming soon"));
}

} // namespace workspace
