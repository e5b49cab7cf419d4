/*
 * Maps each window to its root view and draws that view as layers: the application's content, one
 * sheet, a stack of dialogs and a column of notifications. The free functions at the end look the
 * root up by window id and forward to its methods, which change the stored state and notify the
 * context. Rendering rebuilds the layers from that state, and their click and key handlers return
 * to the close methods through a weak handle. Opening a sheet or dialog saves the focused id
 * before taking focus; closing removes the entry first, then restores focus and defers the
 * caller's callbacks.
 */
#include "kit/root.h"

#include <map>

#include "kit/actions.h"
#include "kit/icon.h"
#include "kit/theme.h"

namespace kit {
namespace {

// Which root belongs to which window.
struct Roots {
    // Weak, so being registered does not keep a root alive. A released root leaves an entry that
    // root_of can no longer upgrade.
    std::map<gui::WindowId, gui::WeakEntity<Root>> by_window;
};

// Runs f on the window's root inside an entity update. Without a root f is not called at all, so
// the request is dropped without any sign to the caller.
template<typename F> void with_root(gui::Window& window, gui::App& app, F&& f)
{
    if (auto root = root_of(window, app))
        root->update(app, [&](Root& r, gui::Context<Root>& cx) { f(r, cx); });
}

std::string type_icon(NotificationType type)
{
    // There is no default label, so a compiler that checks enum switches can point out a newly
    // added type. Info leaves the switch and shares the final return with any value outside the
    // enumerators.
    switch (type) {
    case NotificationType::Success:
        return "circle-check";
    case NotificationType::Warning:
        return "triangle-alert";
    case NotificationType::Error:
        return "circle-x";
    case NotificationType::Info:
        break;
    }
    return "info";
}

// Pairs with type_icon: both switches need a case when a type is added, or the new type shows with
// the info look.
gui::Hsla type_color(NotificationType type, const ThemeColors& c)
{
    switch (type) {
    case NotificationType::Success:
        return c.success;
    case NotificationType::Warning:
        return c.warning;
    case NotificationType::Error:
        return c.danger;
    case NotificationType::Info:
        break;
    }
    return c.info;
}

// The alert's OK: runs its callback, then closes the alert when that says so.
std::function<void(const gui::ClickEvent*, gui::Window&, gui::App&)> alert_confirm(
    const AlertDialog& alert, gui::WeakEntity<Root> weak)
{
    // on_ok is copied into the handler because the handler outlives the render call that received
    // the alert by reference. click is null when Enter confirmed instead of the mouse, so an on_ok
    // that reads it has to check.
    return [weak, on_ok = alert.on_ok](const gui::ClickEvent* click, gui::Window& w, gui::App& app) {
        bool close = on_ok ? on_ok(click, w, app) : true;
        // The true argument marks the close as confirmed, which keeps close_dialog from also
        // queueing on_cancel. When on_ok returns false the root is not touched and the alert stays
        // open.
        if (close)
            (void)weak.update(app, [&](Root& r, gui::Context<Root>& cx) { r.close_dialog(w, cx, true); });
    };
}

} // namespace

void Root::register_root(const gui::Entity<Root>& root, gui::Window& window, gui::App& app)
{
    // The registry is created by the first registration, which is why root_of has to cope with it
    // being absent.
    if (!app.has_global<Roots>())
        app.set_global(Roots {});
    // Assigning through the index replaces an earlier root of the same window, so the last
    // registration wins.
    app.global<Roots>().by_window[window.id()] = root.downgrade();
}

// Gives nothing in three cases: no root was ever registered, this window has no entry, or its root
// has been released.
std::optional<gui::Entity<Root>> root_of(gui::Window& window, gui::App& app)
{
    auto* roots = app.try_global<Roots>();
    if (!roots)
        return std::nullopt;
    auto found = roots->by_window.find(window.id());
    if (found == roots->by_window.end())
        return std::nullopt;
    return found->second.upgrade();
}

gui::AnyElement Root::render(gui::Window& window, gui::Context<Root>& cx)
{
    // Comes before content_ and the layers are built, so their builders run against a window that
    // already has the current theme.
    Theme::apply_to_window(window, cx);
    const Theme& theme = Theme::of(cx);
    auto root = gui::div()
                    .id("root")
                    .key_context("KitRoot") // keys go here when nothing is focused
                    .size_full()
                    .relative_position()
                    .bg(theme.colors.background)
                    .text_color(theme.colors.foreground)
                    .font_family(theme.font_family)
                    .text_size(gui::px(theme.font_size))
                    .child(gui::div().size_full().child(content_(window, cx)));
    // The order of these three additions is the stacking order: dialogs lie over the sheet, and
    // notifications lie over both. Each layer is absolutely positioned against the root div, so
    // none of them moves the content.
    if (auto layer = sheet_layer(window, cx))
        root.child(std::move(*layer));
    if (auto layer = dialog_layer(window, cx))
        root.child(std::move(*layer));
    if (auto layer = notification_layer(window, cx))
        root.child(std::move(*layer));
    return root;
}

// Calls the sheet's builder anew on each call, so title, width and content follow the builder's
// current state. It also records what close_sheet needs later, so a custom root that paints layers
// itself still gets working close callbacks.
std::optional<gui::AnyElement> Root::sheet_layer(gui::Window& window, gui::Context<Root>& cx)
{
    if (!sheet_)
        return std::nullopt;
    const Theme& theme = Theme::of(cx);
    const auto& c = theme.colors;
    auto weak = cx.weak_entity();
    // Shared by the close button, the Cancel action and the overlay click. The weak handle avoids
    // a cycle, since the root's own elements hold these handlers.
    auto close = [weak](gui::Window& w, gui::App& app) {
        (void)weak.update(app, [&](Root& r, gui::Context<Root>& cx) { r.close_sheet(w, cx); });
    };
    Sheet sheet = sheet_->build(window, cx);
    // Kept because the Sheet value is gone by the time close_sheet runs. Each frame overwrites it,
    // so the callback that runs is the one from the latest build.
    sheet_->on_close = sheet.on_close;
    // Tells close_sheet that on_close is already known, even when it is empty, so the builder need
    // not run again.
    sheet_->built = true;

    // The title may shrink to zero width and truncates, so a long one gives way instead of pushing
    // the close button out of the panel.
    auto header
        = gui::h_flex()
              .flex_none()
              .justify_between()
              .gap(gui::rems(0.5f))
              .p_x(gui::rems(1))
              .p_y(gui::rems(0.625f))
              .border_b()
              .border_color(c.border)
              .child(gui::div()
                         .id("sheet-title")
                         .flex_1()
                         .min_w(gui::px(0))
                         .truncate()
                         .font_weight(gui::FontWeight::Semibold)
                         .child(sheet.title))
              .child(icon_button("sheet-close", "close")
                         .small()
                         .tooltip("Close")
                         .on_click([close](const gui::ClickEvent&, gui::Window& w, gui::App& app) { close(w, app); }));
    // The panel occludes what is under it, so a click inside it does not reach the overlay and
    // close the sheet. Its width is capped at the full parent width: a 640 px sheet in a 500 px
    // window is 500 px wide.
    auto panel = gui::v_flex()
                     .id("sheet")
                     .occlude()
                     .key_context("Sheet")
                     .track_focus(sheet_->focus)
                     .focus_trap()
                     .absolute()
                     .top(gui::px(0))
                     .right(gui::px(0))
                     .h_full()
                     .w(sheet.width)
                     .max_w(gui::relative(1))
                     .bg(c.background)
                     .text_color(c.foreground)
                     .border_l()
                     .border_color(c.border)
                     .shadow({ { gui::hsla(0, 0, 0, 0.2f), { -4, 0 }, 24, -4 } })
                     .on_action<Cancel>([close](const Cancel&, gui::Window& w, gui::App& app) { close(w, app); })
                     .child(std::move(header))
                     .child(gui::v_flex().flex_1().min_h(gui::px(0)).child(std::move(sheet.content)));
    // A click beside the sheet closes it, and nothing below it takes the click.
    auto overlay = gui::div()
                       .id("sheet-overlay")
                       .absolute()
                       .inset(gui::px(0))
                       .occlude()
                       .bg(c.overlay.opacity(0.4f))
                       .on_click([close](const gui::ClickEvent&, gui::Window& w, gui::App& app) { close(w, app); });
    // The panel is added after the overlay so that it lies on top; the other way round the overlay
    // would cover it and take its clicks.
    return gui::AnyElement(gui::div().absolute().inset(gui::px(0)).child(std::move(overlay)).child(std::move(panel)));
}

void Root::open_sheet(SheetBuilder build, gui::Window& window, gui::Context<Root>& cx)
{
    // Closing first also hands focus back, so the focused id read below is the one from before the
    // old sheet. Otherwise the new sheet would remember the old sheet's handle and restore focus
    // to something no longer shown.
    if (sheet_)
        close_sheet(window, cx);
    // The focused id must be read before the new handle takes focus on the next line. 0 stands for
    // nothing focused; on_close starts empty and built starts false until the first frame.
    OpenSheet open { std::move(build), gui::FocusHandle::create(), window.focused().value_or(0), {}, false };
    open.focus.focus(window);
    sheet_ = std::move(open);
    cx.notify();
}

void Root::close_sheet(gui::Window& window, gui::Context<Root>& cx)
{
    if (!sheet_)
        return;
    // Moved out and reset before any callback or builder runs, so code called from here on sees
    // has_sheet() as false and may open another sheet.
    OpenSheet closed = std::move(*sheet_);
    sheet_.reset();
    // A saved id gets focus back whatever holds it now. With no saved id, the window is blurred
    // only if focus is still on or inside the sheet, so focus that has moved elsewhere is left
    // alone.
    if (closed.previous_focus)
        gui::FocusHandle::from_id(closed.previous_focus).focus(window);
    else if (closed.focus.contains_focused(window) || closed.focus.is_focused(window))
        window.blur();
    // A sheet's on_close is known only from its builder, so the builder runs once here just for
    // the callback, and the content it made is thrown away.
    if (!closed.built)
        closed.on_close = closed.build(window, cx).on_close; // closed before its first frame
    if (closed.on_close) {
        // The id is captured rather than the window reference, because the window may be gone when
        // the deferred call runs. In that case the lookup fails and on_close is skipped.
        gui::WindowId id = window.id();
        cx.app().defer([f = std::move(closed.on_close), id](gui::App& app) {
            if (auto* w = app.window(id))
                f(*w, app);
        });
    }
    cx.notify();
}

std::optional<gui::AnyElement> Root::dialog_layer(gui::Window& window, gui::Context<Root>& cx)
{
    if (dialogs_.empty())
        return std::nullopt;
    auto layer = gui::div().absolute().inset(gui::px(0));
    // Goes from the bottom of the stack to the top, so the newest dialog is added last and covers
    // the others.
    for (std::size_t i = 0; i < dialogs_.size(); ++i)
        layer.child(render_dialog(i, window, cx));
    return gui::AnyElement(std::move(layer));
}

// Builds one dialog of the stack: a full-window overlay holding the box, and in the box an
// optional header and the body. For a plain dialog, Enter calls on_confirm and nothing more; the
// dialog stays open unless that callback closes it.
gui::AnyElement Root::render_dialog(std::size_t index, gui::Window& window, gui::Context<Root>& cx)
{
    const Theme& theme = Theme::of(cx);
    const auto& c = theme.colors;
    // Points into the dialogs_ vector, so it holds only while nothing is pushed or popped, which
    // includes the content and description builders called below.
    const OpenDialog& open = dialogs_[index];
    // With two dialogs open, index 1 is the top one, since 1 + 1 == 2.
    const bool top = index + 1 == dialogs_.size();
    auto weak = cx.weak_entity();

    // Every dialog's overlay blocks the mouse, but only the top one is tinted. Tinting all of them
    // would darken the page further with each dialog in the stack.
    auto overlay = gui::div().absolute().inset(gui::px(0)).items_center().occlude();
    if (top)
        overlay.bg(c.overlay);
    if (top && open.dialog.overlay_closable)
        overlay.id("dialog-overlay").on_click([weak](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
            (void)weak.update(app, [&](Root& r, gui::Context<Root>& cx) { r.close_dialog(w, cx); });
        });

    std::string context = open.alert ? "Dialog AlertDialog" : "Dialog";
    // The id comes from the position in the stack, so the bottom dialog stays "dialog-0" while
    // others open and close above it. The box occludes, which keeps clicks inside it from counting
    // as overlay clicks.
    auto box = gui::v_flex()
                   .id(gui::ElementId("dialog", std::int64_t(index)))
                   .occlude()
                   .key_context(context)
                   .track_focus(open.focus)
                   .focus_trap()
                   .mt(gui::relative(0.12f))
                   .w(open.dialog.width)
                   .max_w(gui::relative(0.92f))
                   .bg(c.popover)
                   .text_color(c.popover_foreground)
                   .border()
                   .border_color(c.border)
                   .rounded(gui::px(theme.radius * 1.5f))
                   .shadow({ { gui::hsla(0, 0, 0, 0.25f), { 0, 12 }, 32, -8 } })
                   .overflow_hidden()
                   .on_action<Cancel>([weak](const Cancel&, gui::Window& w, gui::App& app) {
                       (void)weak.update(app, [&](Root& r, gui::Context<Root>& cx) { r.close_dialog(w, cx); });
                   });
    // On the box, which holds the keyboard: the body below it is not on the focus path.
    if (open.alert)
        box.on_action<Confirm>([confirm = alert_confirm(*open.alert, weak)](
                                   const Confirm&, gui::Window& w, gui::App& app) { confirm(nullptr, w, app); });
    else if (open.dialog.on_confirm)
        box.on_action<Confirm>([on_confirm = open.dialog.on_confirm](
                                   const Confirm&, gui::Window& w, gui::App& app) { on_confirm(w, app); });
    if (open.dialog.max_height)
        box.max_h(*open.dialog.max_height);
    if (open.dialog.padding)
        box.p(gui::rems(1.25f)).gap(gui::rems(0.75f));

    // A function rather than a ready element, because the button goes either into the header or
    // into the corner, or is not needed at all.
    auto close_button = [weak] {
        return icon_button("dialog-close", "close")
            .small()
            .tooltip("Close")
            .on_click([weak](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
                (void)weak.update(app, [&](Root& r, gui::Context<Root>& cx) { r.close_dialog(w, cx); });
            });
    };
    // An alert has its own title line: its close button sits in the corner beside it
    // instead of on a header line of its own.
    const bool corner_close = open.alert && open.dialog.close_button;
    // open_alert_dialog sets no title on the Dialog, so an alert ends up with no header here
    // whether or not it has a close button. A plain dialog with only a close button still gets
    // one.
    if (!corner_close && (open.dialog.title || open.dialog.close_button)) {
        auto header = gui::h_flex().justify_between().gap(gui::rems(0.5f));
        // Added even without a title: the empty flexible item fills the line and keeps the close
        // button at the right.
        header.child(gui::div()
                         .id("dialog-title")
                         .flex_1()
                         .font_weight(gui::FontWeight::Semibold)
                         .text_size(gui::rems(1.0625f))
                         .child(open.dialog.title.value_or("")));
        if (open.dialog.close_button)
            header.child(close_button());
        // Without box padding the header would touch the edges, so it brings its own.
        if (!open.dialog.padding)
            header.p(gui::rems(0.75f));
        box.child(std::move(header));
    }
    if (open.alert)
        box.child(render_alert_body(*open.alert, window, cx));
    else if (open.dialog.content)
        box.child(gui::v_flex().flex_1().min_h(gui::px(0)).child(open.dialog.content(window, cx)));
    // The box becomes the reference for the absolute corner position, and the button is added
    // after the body so that it lies over it.
    if (corner_close)
        box.relative_position().child(
            gui::div().absolute().top(gui::rems(0.75f)).right(gui::rems(0.75f)).child(close_button()));
    overlay.child(std::move(box));
    return overlay;
}

gui::AnyElement Root::render_alert_body(const AlertDialog& alert, gui::Window& window, gui::Context<Root>& cx)
{
    const auto& c = Theme::of(cx).colors;
    auto weak = cx.weak_entity();
    // The same handler that Enter uses on the box, so both ways of confirming obey on_ok's answer.
    auto confirm = alert_confirm(alert, weak);
    auto body = gui::v_flex().gap(gui::rems(0.75f));
    // The right padding of 1.75rem keeps a long title from running under the corner close button;
    // without that button it is 0.
    body.child(gui::div()
                   .id("alert-dialog-title")
                   .pr(gui::rems(alert.close_button ? 1.75f : 0))
                   .font_weight(gui::FontWeight::Semibold)
                   .text_size(gui::rems(1.0625f))
                   .child(alert.title));
    if (alert.description)
        body.child(gui::div()
                       .id("alert-dialog-description")
                       .text_color(c.muted_foreground)
                       .text_size(gui::rems(0.875f))
                       .child(alert.description(window, cx)));
    auto buttons = gui::h_flex().justify_end().gap(gui::rems(0.5f)).mt(gui::rems(0.5f));
    // Closes without the confirmed flag, so close_dialog queues on_cancel just as it does for
    // Escape.
    if (alert.show_cancel)
        buttons.child(button("alert-dialog-cancel")
                          .label(alert.cancel_text)
                          .on_click([weak](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
                              (void)weak.update(app, [&](Root& r, gui::Context<Root>& cx) { r.close_dialog(w, cx); });
                          }));
    buttons.child(
        button("alert-dialog-ok")
            .label(alert.ok_text)
            .variant(alert.confirm_style == ConfirmStyle::Danger ? ButtonVariant::Danger : ButtonVariant::Primary)
            .on_click([confirm](const gui::ClickEvent& e, gui::Window& w, gui::App& app) { confirm(&e, w, app); }));
    body.child(std::move(buttons));
    return body;
}

void Root::open_dialog(Dialog dialog, gui::Window& window, gui::Context<Root>& cx)
{
    // The focused id is read before the next line moves focus. For a stacked dialog that is
    // normally the handle of the dialog below or something inside it, which is how closing steps
    // back down the stack.
    OpenDialog open { std::move(dialog), std::nullopt, gui::FocusHandle::create(), window.focused().value_or(0) };
    open.focus.focus(window);
    dialogs_.push_back(std::move(open));
    cx.notify();
}

void Root::open_alert_dialog(AlertDialog alert, gui::Window& window, gui::Context<Root>& cx)
{
    // Copies the settings that render_dialog reads from Dialog, before the alert is moved into the
    // entry. content, title, on_close and on_confirm stay unset; the alert's own fields serve
    // instead.
    Dialog dialog;
    dialog.width = alert.width;
    dialog.close_button = alert.close_button;
    dialog.overlay_closable = alert.overlay_closable;
    OpenDialog open { std::move(dialog), std::move(alert), gui::FocusHandle::create(), window.focused().value_or(0) };
    open.focus.focus(window);
    dialogs_.push_back(std::move(open));
    cx.notify();
}

void Root::close_dialog(gui::Window& window, gui::Context<Root>& cx, bool confirmed)
{
    if (dialogs_.empty())
        return;
    // Taken off the stack before focus changes and callbacks, so has_dialog() and dialog_count()
    // already describe what remains.
    OpenDialog closed = std::move(dialogs_.back());
    dialogs_.pop_back();
    if (closed.previous_focus)
        gui::FocusHandle::from_id(closed.previous_focus).focus(window);
    else if (closed.focus.contains_focused(window) || closed.focus.is_focused(window))
        window.blur();
    // Closing an alert any other way than its OK button cancels it.
    std::vector<std::function<void(gui::Window&, gui::App&)>> after;
    if (closed.dialog.on_close)
        after.push_back(closed.dialog.on_close);
    // The cancel callback runs after the dialog's on_close, in the order they are added here.
    // confirmed affects only on_cancel; on_close runs for both outcomes.
    if (closed.alert && closed.alert->on_cancel && !confirmed)
        after.push_back(closed.alert->on_cancel);
    if (!after.empty()) {
        // As with the sheet, the window is found again by id when the deferred call runs, and the
        // callbacks are skipped if it has closed.
        gui::WindowId id = window.id();
        cx.app().defer([after = std::move(after), id](gui::App& app) {
            if (auto* w = app.window(id))
                for (const auto& f : after)
                    f(*w, app);
        });
    }
    cx.notify();
}

std::optional<gui::AnyElement> Root::notification_layer(gui::Window& window, gui::Context<Root>& cx)
{
    if (notifications_.empty())
        return std::nullopt;
    auto layer = gui::v_flex()
                     .id("notifications")
                     .absolute()
                     .bottom(gui::rems(1))
                     .right(gui::rems(1))
                     .w(gui::px(360))
                     .gap(gui::rems(0.5f));
    // Oldest first from the top, so a new notification appears at the bottom of the column.
    for (const Shown& shown : notifications_)
        layer.child(render_notification(shown, window, cx));
    return gui::AnyElement(std::move(layer));
}

gui::AnyElement Root::render_notification(const Shown& shown, gui::Window& window, gui::Context<Root>& cx)
{
    const Theme& theme = Theme::of(cx);
    const auto& c = theme.colors;
    const Notification& n = shown.notification;
    auto weak = cx.weak_entity();
    // Copied for the close handler, which must not hold on to shown. Using the key and not the
    // identity means a click on an old element cannot remove the notification that replaced it.
    std::uint64_t key = shown.key;
    auto text = gui::v_flex().flex_1().min_w(gui::px(0)).gap(gui::rems(0.25f));
    if (n.title)
        text.child(gui::div()
                       .id("notification-title")
                       .font_weight(gui::FontWeight::Semibold)
                       .text_size(gui::rems(0.875f))
                       .child(*n.title));
    // The message is muted only beneath a title; standing alone it takes the normal foreground
    // colour.
    if (!n.message.empty())
        text.child(gui::div()
                       .id("notification-message")
                       .text_size(gui::rems(0.875f))
                       .text_color(n.title ? c.muted_foreground : c.popover_foreground)
                       .child(n.message));
    if (n.content)
        text.child(n.content(window, cx));
    return gui::h_flex()
        .id("notification-" + shown.identity)
        .occlude()
        .items_start()
        .gap(gui::rems(0.625f))
        .p(gui::rems(0.875f))
        .bg(c.popover)
        .text_color(c.popover_foreground)
        .border()
        .border_color(c.border)
        .rounded(gui::px(theme.radius * 1.5f))
        .shadow_md()
        .child(gui::div().mt(gui::px(1)).child(icon(type_icon(n.type)).color(type_color(n.type, c))))
        .child(std::move(text))
        .child(icon_button("notification-close", "close")
                   .xsmall()
                   .on_click([weak, key](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                       (void)weak.update(app, [&](Root& r, gui::Context<Root>& cx) { r.remove_notification(key, cx); });
                   }));
}

void Root::push_notification(Notification n, gui::Context<Root>& cx)
{
    // Keys start at 1 and are not reused, replacements included. A first notification without an
    // identity becomes "auto-1".
    std::uint64_t key = ++next_key_;
    std::string identity = n.identity.value_or("auto-" + std::to_string(key));
    // The replacement is appended at the end instead of taking the old one's place, so an updated
    // notification moves to the bottom.
    std::erase_if(notifications_, [&](const Shown& s) { return s.identity == identity; });
    gui::Task<void> hide;
    // The timer looks for its own key, so it cannot hide a later notification with the same
    // identity: if "sync" had key 1 and was replaced under key 3, a timer for 1 matches nothing.
    // Without autohide the task stays empty and the notification remains until it is closed or
    // replaced.
    if (n.autohide)
        hide = gui::timer(kAutohideDelay).then(cx.weak_entity(), [key](Root& r, gui::Context<Root>& cx) {
            r.remove_notification(key, cx);
        });
    notifications_.push_back({ key, std::move(identity), std::move(n), std::move(hide) });
    cx.notify();
}

void Root::close_notification(const std::string& identity, gui::Context<Root>& cx)
{
    // Notifies only when something was removed, so an unknown identity causes no needless redraw.
    if (std::erase_if(notifications_, [&](const Shown& s) { return s.identity == identity; }) > 0)
        cx.notify();
}

// Used by both the close button and the autohide timer. Whichever comes second finds no such key
// and does nothing.
void Root::remove_notification(std::uint64_t key, gui::Context<Root>& cx)
{
    if (std::erase_if(notifications_, [&](const Shown& s) { return s.key == key; }) > 0)
        cx.notify();
}

// Returns copies in display order, so a caller's list does not follow later changes.
std::vector<Notification> Root::notifications() const
{
    std::vector<Notification> out;
    for (const auto& s : notifications_)
        out.push_back(s.notification);
    return out;
}

void open_dialog(gui::Window& window, gui::App& app, Dialog dialog)
{
    with_root(window, app, [&](Root& r, gui::Context<Root>& cx) { r.open_dialog(std::move(dialog), window, cx); });
}

void open_alert_dialog(gui::Window& window, gui::App& app, AlertDialog alert)
{
    with_root(window, app, [&](Root& r, gui::Context<Root>& cx) { r.open_alert_dialog(std::move(alert), window, cx); });
}

// Leaves confirmed at false, so closing an alert this way counts as cancelling it and runs its
// on_cancel.
void close_dialog(gui::Window& window, gui::App& app)
{
    with_root(window, app, [&](Root& r, gui::Context<Root>& cx) { r.close_dialog(window, cx); });
}

// A window without a root reports false, the same as one with no dialog open.
bool has_active_dialog(gui::Window& window, gui::App& app)
{
    auto root = root_of(window, app);
    return root && root->read(app).has_dialog();
}

void open_sheet(gui::Window& window, gui::App& app, SheetBuilder build)
{
    with_root(window, app, [&](Root& r, gui::Context<Root>& cx) { r.open_sheet(std::move(build), window, cx); });
}

void close_sheet(gui::Window& window, gui::App& app)
{
    with_root(window, app, [&](Root& r, gui::Context<Root>& cx) { r.close_sheet(window, cx); });
}

bool has_active_sheet(gui::Window& window, gui::App& app)
{
    auto root = root_of(window, app);
    return root && root->read(app).has_sheet();
}

void push_notification(gui::Window& window, gui::App& app, Notification n)
{
    with_root(window, app, [&](Root& r, gui::Context<Root>& cx) { r.push_notification(std::move(n), cx); });
}

void close_notification(gui::Window& window, gui::App& app, const std::string& identity)
{
    with_root(window, app, [&](Root& r, gui::Context<Root>& cx) { r.close_notification(identity, cx); });
}

} // namespace kit
