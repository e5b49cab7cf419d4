/*
 * Shows a heading and "Coming soon" for the page kind it is built with, and registers the global
 * handle through which that page is refreshed or opened. create makes the entity and calls
 * install_handle, whose callbacks hold only a weak reference and so do nothing, or answer false,
 * once the page is gone. Opening a repository or pull request first records its name for the
 * heading and then navigates. A refresh loads nothing: it runs a timer and asks for a redraw at
 * its start and end.
 */
#include "workspace/view/placeholder_pages.h"

#include "gui/div.h"
#include "kit/theme.h"
#include "workspace/actions/actions.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/stores/auth_state_store.h"

namespace workspace {
namespace {

std::string page_element_id(PlaceholderKind kind)
{
    switch (kind) {
    case PlaceholderKind::Git:
        return "page-git";
    case PlaceholderKind::GithubHome:
        return "page-github";
    case PlaceholderKind::GithubRepo:
        return "page-github-repo";
    case PlaceholderKind::GithubPr:
        return "page-github-pr";
    case PlaceholderKind::About:
        return "page-about";
    }
    // Reached only for a value outside the cases above, as the switch has no default.
    return "page";
}

// Wraps f as a callback that takes just the app. The result of the update is dropped on purpose: a
// page that no longer exists is not an error here.
template<typename F> auto on_page(gui::WeakEntity<PlaceholderPage> weak, F f)
{
    return [weak, f](gui::App& app) { (void)weak.update(app, [&](PlaceholderPage& page, auto& cx) { f(page, cx); }); };
}

// The question counterpart of on_page: it reads the page without changing it, and a page that is
// gone answers false without f being called.
template<typename F> auto ask_page(gui::WeakEntity<PlaceholderPage> weak, F f)
{
    return [weak, f](gui::App& app) {
        auto page = weak.upgrade();
        return page && f(page->read(app));
    };
}

} // namespace

gui::Entity<PlaceholderPage> PlaceholderPage::create(PlaceholderKind kind, gui::Window&, gui::App& app)
{
    return app.new_entity<PlaceholderPage>([&](gui::Context<PlaceholderPage>& cx) {
        PlaceholderPage page(kind, cx.focus_handle());
        // Done while the entity is being built, when cx can already give a weak reference to it.
        // The local page is then returned by value, so the callbacks must go through that
        // reference and not keep its address.
        page.install_handle(cx);
        return page;
    });
}

void PlaceholderPage::install_handle(gui::Context<PlaceholderPage>& cx)
{
    auto weak = cx.weak_entity();
    auto refresh = on_page(weak, [](PlaceholderPage& page, auto& cx) { page.refresh(cx); });
    auto refreshing = ask_page(weak, [](const PlaceholderPage& page) { return page.is_refreshing(); });
    gui::App& app = cx;
    switch (kind_) {
    case PlaceholderKind::Git:
        app.set_global(GitPageHandle { .refresh_page_fn = refresh, .is_refreshing_fn = refreshing });
        break;
    case PlaceholderKind::GithubHome:
        app.set_global(GithubPageHandle {
            .refresh_fn = on_page(weak,
                [](PlaceholderPage& page, auto& cx) {
                    // Only the GitHub home ignores a refresh while signed out; the other kinds
                    // refresh whatever the sign-in state.
                    if (std::holds_alternative<AuthAuthenticated>(AuthStateStore::get(cx)))
                        page.refresh(cx);
                }),
            .is_loading_fn = refreshing,
        });
        break;
    case PlaceholderKind::GithubRepo:
        app.set_global(GithubRepoPageHandle {
            .show_with_target_fn =
                [weak](const std::string& owner, const std::string& repo, const GithubRepoTarget&, gui::App& app) {
                    // A failed update means the page is gone, and then no navigation takes place
                    // either. Setting the name first means the heading is already right when the
                    // route changes.
                    if (!weak.update(app, [&](PlaceholderPage& page, auto& cx) {
                            page.shown_ = owner + "/" + repo;
                            cx.notify();
                        }))
                        return;
                    NavigationHistory::navigate(app, "/github/" + owner + "/" + repo);
                },
            .refresh_fn = refresh,
            .is_refreshing_fn = refreshing,
        });
        break;
    case PlaceholderKind::GithubPr:
        app.set_global(GithubPrDetailsPageHandle {
            .show_fn =
                [weak](const std::string& owner, const std::string& repo, std::uint64_t number,
                    const GithubPrBackTarget&, const GithubPrOpenTarget&, gui::App& app) {
                    // For "acme", "widgets" and 42 the path is "/github/acme/widgets/pull/42" and
                    // the name shown is "acme/widgets#42".
                    std::string path = "/github/" + owner + "/" + repo + "/pull/" + std::to_string(number);
                    if (!weak.update(app, [&](PlaceholderPage& page, auto& cx) {
                            page.shown_ = owner + "/" + repo + "#" + std::to_string(number);
                            cx.notify();
                        }))
                        return;
                    NavigationHistory::navigate(app, path);
                },
            .refresh_fn = refresh,
            .is_refreshing_fn = refreshing,
        });
        break;
    // The About page registers no handle, so the two callbacks made above go unused for it.
    case PlaceholderKind::About:
        break;
    }
}

std::string PlaceholderPage::title() const
{
    switch (kind_) {
    case PlaceholderKind::Git:
        return "Git";
    case PlaceholderKind::GithubHome:
        return "GitHub";
    case PlaceholderKind::GithubRepo:
        return "GitHub Repository";
    case PlaceholderKind::GithubPr:
        return "Pull Request";
    case PlaceholderKind::About:
        return "About";
    }
    return {};
}

void PlaceholderPage::refresh(gui::Context<PlaceholderPage>& cx)
{
    ++refresh_count_;
    // Keeping the task in the member replaces the one from an earlier refresh. When the timer ends
    // the member is emptied before the redraw is asked for, so the page is drawn without a running
    // task.
    refresh_task_ = gui::timer(kRefreshTime).then(cx.weak_entity(), [](PlaceholderPage& page, auto& cx) {
        page.refresh_task_ = {};
        cx.notify();
    });
    // Asks for a redraw at once, so the start of the refresh shows without waiting for the timer.
    cx.notify();
}

gui::AnyElement PlaceholderPage::render(gui::Window&, gui::Context<PlaceholderPage>& cx)
{
    const auto& colors = kit::Theme::of(cx).colors;
    // Until something has been opened the heading is the bare title; afterwards it reads, for
    // example, "Pull Request acme/widgets#42".
    std::string heading = shown_.empty() ? title() : title() + " " + shown_;
    auto page
        = gui::v_flex()
              .id(page_element_id(kind_))
              .track_focus(focus_)
              .size_full()
              .items_center()
              .justify_center()
              .gap(gui::rems(0.5f))
              .bg(colors.background)
              .child(gui::div().text_size(gui::rems(1.25f)).font_weight(gui::FontWeight::Semibold).child(heading))
              .child(gui::div().text_size(gui::rems(0.875f)).text_color(colors.muted_foreground).child("Coming soon"));
    // Only the About page answers the close action here, by going back to the previous place in
    // the history.
    if (kind_ == PlaceholderKind::About)
        page.on_action<CloseWorkspacePage>(
            [](const CloseWorkspacePage&, gui::Window&, gui::App& app) { NavigationHistory::navigate_back(app); });
    return page;
}

} // namespace workspace
