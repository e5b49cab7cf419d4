#include "shell/placeholder_pages.h"

#include "gui/div.h"
#include "kit/theme.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/page_handles.h"
#include "workspace/navigation/workspace_routes.h"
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

auto refresh(gui::WeakEntity<PlaceholderPage> weak)
{
    return on_page(weak, [](PlaceholderPage& page, auto& cx) { page.refresh(cx); });
}

// Shows `shown` on the page, then navigates to `path`; nothing once the page is gone.
void show_and_navigate(gui::WeakEntity<PlaceholderPage> weak, std::string shown, const std::string& path, gui::App& app)
{
    if (weak.update(app, [&](PlaceholderPage& page, auto& cx) { page.set_shown(std::move(shown), cx); }))
        NavigationHistory::navigate(app, path);
}

void install_github_repo_handle(gui::WeakEntity<PlaceholderPage> weak, gui::App& app)
{
    app.set_global(GithubRepoPageHandle {
        .show_with_target_fn =
            [weak](const std::string& owner, const std::string& repo, const GithubRepoTarget&, gui::App& app) {
                show_and_navigate(
                    weak, owner + "/" + repo, route_path(RouteId::GithubRepo, { .owner = owner, .repo = repo }), app);
            },
        .refresh_fn = refresh(weak),
        .is_refreshing_fn = is_refreshing(weak),
    });
}

} // namespace

const PlaceholderPage::Definition kGithubRepoStandIn { "page-github-repo", "GitHub Repository",
    install_github_repo_handle };

gui::Entity<PlaceholderPage> PlaceholderPage::create(const Definition& definition, gui::App& app)
{
    return app.new_entity<PlaceholderPage>([&](gui::Context<PlaceholderPage>& cx) {
        PlaceholderPage page(definition, cx.focus_handle());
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
