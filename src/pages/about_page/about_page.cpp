/*
 * Draws the About page and runs its manual update check. A press on the check button goes through
 * check_for_updates_action, and the answer comes back to apply_check_result, which sets the page's
 * own status. For an offered update it also pushes a notification whose button leads to
 * trigger_update_download. While the page holds a status of its own, render shows that and ignores
 * the shared update store, so code that wants the store's line to appear must clear
 * update_check_status_. State changes end in cx.notify() so that the page is drawn again.
 */
#include "pages/about_page/about_page.h"

#include "gui/div.h"
#include "kit/button.h"
#include "kit/root.h"
#include "kit/theme.h"
#include "workspace/actions/actions.h"
#include "workspace/app_update/app_update_store.h"
#include "workspace/app_update/update_install.h"
#include "workspace/core/build_version.h"
#include "workspace/navigation/navigation_history.h"

namespace workspace::about_page {
namespace {

using app_update::AppUpdateState;

// Carries a tone and not a colour, because the colour depends on the theme in force when the line
// is drawn.
struct StatusLine {
    std::string text;
    enum class Tone { Muted, Success, Failure } tone;
};

// Always yields a line. The optional return type only matches store_status_line, so that render
// can pick between the two in one conditional expression. For example, Available with version
// "0.3.0" gives "Update available: 0.3.0" in the Success tone.
std::optional<StatusLine> page_status_line(const UpdateCheckStatus& status)
{
    if (std::holds_alternative<UpdateCheckStatus::UpToDate>(status.value))
        return StatusLine { "You're already on the latest version.", StatusLine::Tone::Muted };
    if (const auto* available = std::get_if<UpdateCheckStatus::Available>(&status.value))
        return StatusLine { "Update available: " + available->version, StatusLine::Tone::Success };
    // Failed is the one alternative left after the two tests above. std::get throws for any other,
    // so a new alternative in the variant needs its own branch before this line.
    return StatusLine { "Update failed: " + std::get<UpdateCheckStatus::Failed>(status.value).message,
        StatusLine::Tone::Failure };
}

std::optional<StatusLine> store_status_line(const std::optional<AppUpdateState>& state)
{
    // An offer recorded in the store gives no line, just like an empty store; the "Update
    // available" text comes only from a check made by this page.
    if (!state || state->as<AppUpdateState::Available>())
        return std::nullopt;
    if (state->as<AppUpdateState::Downloading>())
        return StatusLine { "Downloading update artifact...", StatusLine::Tone::Muted };
    if (state->as<AppUpdateState::ReadyToInstall>())
        return StatusLine { "Update ready. Restart Norla to finish applying it.", StatusLine::Tone::Success };
    // The pointer is dereferenced untested, which relies on Failed being the last state not
    // handled above. A state added to AppUpdateState must get its branch before this return.
    return StatusLine { "Update failed: " + state->as<AppUpdateState::Failed>()->message, StatusLine::Tone::Failure };
}

// Hues are given as a fraction of the full circle, so 135 degrees becomes 135 / 360 = 0.375.
// Success and Failure get lighter shades on a dark theme, while Muted leaves the switch for the
// shared return at the end.
gui::Hsla tone_colour(StatusLine::Tone tone, const kit::Theme& theme)
{
    switch (tone) {
    case StatusLine::Tone::Success:
        return theme.is_dark() ? gui::hsla(135.f / 360.f, 0.75f, 0.55f, 1) : gui::hsla(140.f / 360.f, 0.7f, 0.4f, 1);
    case StatusLine::Tone::Failure:
        return theme.is_dark() ? gui::hsla(0, 0.75f, 0.58f, 1) : theme.colors.danger;
    case StatusLine::Tone::Muted:
        break;
    }
    return theme.colors.muted_foreground;
}

// The click that asks for this comes from a button inside the notification itself, so the removal
// is put off to the next frame and does not happen during the click's handling.
void close_update_notification_on_next_frame(gui::WindowId window_id, gui::App& app)
{
    // The window is looked up by id at the time of the call; if it has gone there is nothing to
    // close.
    if (gui::Window* window = app.window(window_id))
        window->on_next_frame([](gui::Window& window, gui::App& app) {
            kit::close_notification(window, app, std::string(app_update::kUpdateNotificationId));
        });
}

gui::AnyElement header(gui::App& app)
{
    return gui::h_flex()
        .h(gui::px(45))
        .border_b()
        .border_color(kit::Theme::of(app).colors.border)
        .flex_none()
        .items_center()
        .justify_between()
        .p_x(gui::rems(0.75f))
        .child(gui::div().text_size(gui::rems(0.875f)).child("About"))
        .child(kit::icon_button("close-about", "icons/x.svg")
                   .tooltip("Close about")
                   .on_click([](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                       NavigationHistory::navigate_back(app);
                   }));
}

} // namespace

gui::Entity<AboutPage> AboutPage::create(gui::Window& window, gui::App& app)
{
    return app.new_entity<AboutPage>([&](gui::Context<AboutPage>& cx) {
        AboutPage page(gui::FocusHandle::create(), window.id());
        // The constructor cannot know the entity, so the weak handle is filled in here, before the
        // page is handed over. The click handlers copy it, and being weak it does not let them
        // keep the page alive.
        page.self_ = cx.weak_entity();
        return page;
    });
}

void AboutPage::check_for_updates_action(gui::Context<AboutPage>& cx)
{
    // The button is disabled during a check, but this method is public and can be called directly,
    // so the guard is what keeps a second request from starting.
    if (is_checking_for_updates_)
        return;
    is_checking_for_updates_ = true;
    // Dropping the old outcome makes render fall back to the store's line while the check runs, so
    // a stale result is not shown beside "Checking...".
    update_check_status_.reset();
    cx.notify();
    // The continuation is tied to a weak handle, so a pending check does not own the page. The
    // flag set above is cleared only in apply_check_result.
    update_check_task_ = app_update::spawn_update_check(cx).then(cx.weak_entity(),
        [](AboutPage& page, auto result, gui::Context<AboutPage>& cx) { page.apply_check_result(result, cx); });
}

void AboutPage::apply_check_result(
    const api::ApiResult<api::DesktopUpdateCheckResponse>& result, gui::Context<AboutPage>& cx)
{
    // Cleared before any branch, so that each outcome, failure included, enables the button again.
    is_checking_for_updates_ = false;
    // A failed request changes the page's status only; the store keeps what it had, such as an
    // earlier failed download.
    if (!result) {
        update_check_status_
            = UpdateCheckStatus { UpdateCheckStatus::Failed { app_update::outermost_message(result.error()) } };
        cx.notify();
        return;
    }
    // The shared update code judges the answer, and the switch only turns its outcome into page
    // state. Ignored sets no status, so the reset made when the check began stays in effect.
    auto applied = app_update::apply_update_check_answer(cx, *result);
    switch (applied.outcome) {
    case app_update::CheckOutcome::Ignored:
        // A download runs or an update waits for the restart: the store's line tells it.
        break;
    // A notification from an earlier check may still be on screen, and it would contradict the new
    // answer. It is found by the same identity show_update_notification gives it.
    case app_update::CheckOutcome::UpToDate:
        if (gui::Window* window = cx.app().window(window_id_))
            kit::close_notification(*window, cx, std::string(app_update::kUpdateNotificationId));
        update_check_status_ = UpdateCheckStatus { UpdateCheckStatus::UpToDate {} };
        break;
    case app_update::CheckOutcome::MissingArtifact:
        update_check_status_
            = UpdateCheckStatus { UpdateCheckStatus::Failed { std::string(app_update::kMissingArtifactMessage) } };
        break;
    // The update is dereferenced without a test, so this outcome must come with one.
    case app_update::CheckOutcome::Offered:
        show_update_notification(*applied.update, cx);
        update_check_status_ = UpdateCheckStatus { UpdateCheckStatus::Available { applied.update->latest_version } };
        break;
    }
    cx.notify();
}

void AboutPage::show_update_notification(const app_update::AvailableAppUpdate& update, gui::App& app) const
{
    // The window may have closed while the check ran; then no notification is shown, but the
    // caller still sets its status.
    gui::Window* window = app.window(window_id_);
    if (!window)
        return;
    kit::Notification notification;
    notification.title = "New version available";
    notification.message = "Norla " + update.latest_version + " is available. Download the latest version.";
    // This identity is what the close calls look for, so both sides must use the same constant.
    // With autohide off, the offer does not vanish by itself before the user has answered it.
    notification.identity = std::string(app_update::kUpdateNotificationId);
    notification.autohide = false;
    // The builder and its click handler hold the weak page handle by value, because the
    // notification belongs to the window and can outlast the page.
    notification.content = [page = self_](gui::Window& window, gui::App&) -> gui::AnyElement {
        return gui::h_flex()
            .pt(gui::rems(0.75f))
            .child(kit::button("about-update-download")
                       .icon("icons/download.svg")
                       .label("Download")
                       .primary()
                       .small()
                       .on_click([page, window_id = window.id()](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                           (void)page.update(app, [](AboutPage& p, auto& cx) { p.trigger_update_download(cx); });
                           // Runs whatever became of the update call above, whose result is
                           // dropped, so the notification also goes away when the page no longer
                           // exists.
                           close_update_notification_on_next_frame(window_id, app);
                       }));
    };
    kit::push_notification(*window, app, std::move(notification));
}

void AboutPage::trigger_update_download(gui::Context<AboutPage>& cx)
{
    // The shared update code decides what a press means now: after an offer it is a download,
    // after a finished install a restart, and after a failed download another try.
    auto trigger = app_update::begin_update_trigger(cx);
    if (trigger.step == app_update::TriggerStep::Restart) {
        cx.notify();
        app_update::restart_into_installed_update();
        return;
    }
    // Any other step leaves the status line and the running task as they are.
    if (trigger.step != app_update::TriggerStep::Download)
        return;
    // Clears "Update available: ..." so that the store's download progress can show through.
    update_check_status_.reset();
    cx.notify();
    // The update is copied into the continuation because the local trigger is gone by the time the
    // download ends.
    update_download_task_
        = app_update::spawn_download_and_install(*trigger.update)
              .then(cx.weak_entity(),
                  [update = *trigger.update](AboutPage& page, auto outcome, gui::Context<AboutPage>& cx) {
                      // The store learns the result first. On success the page then clears its
                      // status and so shows the store's line; on failure its own message takes
                      // precedence.
                      app_update::finish_update_download(cx, update, outcome);
                      if (outcome)
                          page.update_check_status_.reset();
                      else
                          page.update_check_status_ = UpdateCheckStatus { UpdateCheckStatus::Failed {
                              app_update::outermost_message(outcome.error()) } };
                      cx.notify();
                  });
}

gui::AnyElement AboutPage::render(gui::Window&, gui::Context<AboutPage>& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    const auto& colors = theme.colors;
    // The client version may be resolved to something other than the package version, whereas the
    // build version further down shows the package constant unchanged.
    const std::string client_version = app_update::resolved_build_version(app_update::kPackageVersion);

    // The page's own outcome wins. With a failed check here and Downloading in the store, the line
    // tells of the failure; with no outcome the store's state is used, and that may give no line
    // either.
    std::optional<StatusLine> status = update_check_status_
        ? page_status_line(*update_check_status_)
        : store_status_line(app_update::AppUpdateStore::try_state(cx));
    auto check = kit::button("about-check-updates")
                     .icon("icons/refresh-ccw.svg")
                     .label(is_checking_for_updates_ ? "Checking..." : "Check for updates")
                     .small()
                     .disabled(is_checking_for_updates_)
                     .on_click([page = self_](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                         (void)page.update(app, [](AboutPage& p, auto& cx) { p.check_for_updates_action(cx); });
                     });
    auto controls = gui::h_flex().items_center().gap(gui::rems(0.75f)).child(std::move(check));
    // Without a line the element is left out altogether, so finding it by its id tells whether
    // there is a status.
    if (status)
        controls.child(gui::div()
                           .id("about-update-status")
                           .text_size(gui::rems(0.875f))
                           .text_color(tone_colour(status->tone, theme))
                           .child(status->text));

    auto content = gui::v_flex()
                       .w_full()
                       .max_w(gui::px(900))
                       .gap(gui::rems(0.75f))
                       .child(gui::div()
                                  .text_size(gui::rems(1.125f))
                                  .font_weight(gui::FontWeight::Semibold)
                                  .text_color(colors.foreground)
                                  .child("Norla Desktop"))
                       .child(gui::div()
                                  .text_size(gui::rems(0.875f))
                                  .text_color(colors.muted_foreground)
                                  .child("Version information and update controls."))
                       .child(gui::v_flex()
                                  .gap(gui::rems(0.25f))
                                  .child(gui::div()
                                             .id("about-client-version")
                                             .text_size(gui::rems(0.875f))
                                             .text_color(colors.foreground)
                                             .child("Client version: " + client_version))
                                  .child(gui::div()
                                             .id("about-build-version")
                                             .text_size(gui::rems(0.75f))
                                             .text_color(colors.muted_foreground)
                                             .child("Build version: " + std::string(app_update::kPackageVersion))))
                       .child(std::move(controls));

    // The close action and the header's button both go back in the navigation history, so keyboard
    // and mouse leave the page the same way.
    return gui::v_flex()
        .id("about-page")
        .track_focus(focus_)
        .size_full()
        .bg(colors.background)
        .on_action<CloseWorkspacePage>(
            [](const CloseWorkspacePage&, gui::Window&, gui::App& app) { NavigationHistory::navigate_back(app); })
        .child(header(cx))
        .child(gui::div()
                   .size_full()
                   .p(gui::rems(1))
                   .child(gui::v_flex().w_full().items_center().child(std::move(content))));
}

} // namespace workspace::about_page
