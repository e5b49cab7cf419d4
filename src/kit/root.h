#pragma once

// The window's root view. It paints the application's view, then the sheet layer (one
// sheet at the right edge; Escape, its close button or a click beside it closes it), the
// dialog layer (a stack: the top dialog gets the keyboard, Enter runs its default button,
// Escape closes it, and closing one gives the keyboard back to what had it; Tab and
// Shift+Tab stay inside the top dialog, or the sheet, while it is open) and the
// notification layer (bottom right, clear of the pages' headers and their buttons; a
// notification whose identity is already on screen replaces it). It also keeps the
// window's rem and base text style in step with the theme.
//
// Components and pages reach the root of their window through the free functions below.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/task.h"
#include "gui/window.h"
#include "kit/button.h"

namespace kit {

using ElementBuilder = std::function<gui::AnyElement(gui::Window&, gui::App&)>;

struct Dialog {
    ElementBuilder content; // run every frame while open
    std::optional<std::string> title; // a header line when set
    gui::Length width = gui::px(480);
    std::optional<gui::Length> max_height;
    bool padding = true;
    bool close_button = true;
    bool overlay_closable = true;
    std::function<void(gui::Window&, gui::App&)> on_close;
    // What the default button does; Enter runs it unless the focused content (a list, an
    // input) took the key first.
    std::function<void(gui::Window&, gui::App&)> on_confirm;
};

enum class ConfirmStyle : std::uint8_t { Primary, Danger };

struct AlertDialog {
    std::string title;
    ElementBuilder description;
    std::string ok_text = "OK";
    std::string cancel_text = "Cancel";
    ConfirmStyle confirm_style = ConfirmStyle::Primary;
    bool show_cancel = true;
    // Returns whether the dialog closes; absent: it closes.
    std::function<bool(const gui::ClickEvent*, gui::Window&, gui::App&)> on_ok;
    std::function<void(gui::Window&, gui::App&)> on_cancel;
    bool close_button = false;
    bool overlay_closable = false;
    gui::Length width = gui::px(420);
};

enum class NotificationType : std::uint8_t { Info, Success, Warning, Error };

struct Notification {
    NotificationType type = NotificationType::Info;
    std::optional<std::string> title;
    std::string message;
    // A notification with the identity of one on screen replaces it; none = unique.
    std::optional<std::string> identity;
    bool autohide = true;
    ElementBuilder content; // custom content below the message (buttons)
};

// A sheet as its builder gives it, every frame while open (so it can follow state such as
// a width the user drags).
struct Sheet {
    std::string title;
    gui::Length width = gui::px(640);
    // Runs after the sheet has closed, however it closed.
    std::function<void(gui::Window&, gui::App&)> on_close;
    gui::AnyElement content;
};
using SheetBuilder = std::function<Sheet(gui::Window&, gui::App&)>;

class Root {
public:
    explicit Root(ElementBuilder content)
        : content_(std::move(content))
    {
    }
    // A root showing `view`, registered as the root of `window`.
    template<typename V> static gui::Entity<Root> create(gui::Entity<V> view, gui::Window& window, gui::App& app)
    {
        auto root = app.new_entity(Root([view](gui::Window&, gui::App&) { return gui::view(view); }));
        register_root(root, window, app);
        return root;
    }
    static void register_root(const gui::Entity<Root>& root, gui::Window& window, gui::App& app);

    gui::AnyElement render(gui::Window& window, gui::Context<Root>& cx);

    // Layers, for a custom root that paints them itself.
    std::optional<gui::AnyElement> sheet_layer(gui::Window& window, gui::Context<Root>& cx);
    std::optional<gui::AnyElement> dialog_layer(gui::Window& window, gui::Context<Root>& cx);
    std::optional<gui::AnyElement> notification_layer(gui::Window& window, gui::Context<Root>& cx);

    void open_dialog(Dialog dialog, gui::Window& window, gui::Context<Root>& cx);
    void open_alert_dialog(AlertDialog alert, gui::Window& window, gui::Context<Root>& cx);
    // Closes the top dialog and gives focus back to what held it before it opened.
    void close_dialog(gui::Window& window, gui::Context<Root>& cx, bool confirmed = false);
    bool has_dialog() const { return !dialogs_.empty(); }
    std::size_t dialog_count() const { return dialogs_.size(); }

    // Opens a sheet, replacing an open one (which closes first), and gives it the keyboard.
    void open_sheet(SheetBuilder build, gui::Window& window, gui::Context<Root>& cx);
    // Closes the sheet and gives focus back to what held it before it opened.
    void close_sheet(gui::Window& window, gui::Context<Root>& cx);
    bool has_sheet() const { return sheet_.has_value(); }

    void push_notification(Notification n, gui::Context<Root>& cx);
    void close_notification(const std::string& identity, gui::Context<Root>& cx);
    std::vector<Notification> notifications() const;

    static constexpr std::chrono::seconds kAutohideDelay { 5 };

private:
    struct OpenDialog {
        Dialog dialog;
        std::optional<AlertDialog> alert;
        gui::FocusHandle focus;
        gui::FocusId previous_focus = 0;
    };
    struct OpenSheet {
        SheetBuilder build;
        gui::FocusHandle focus;
        gui::FocusId previous_focus = 0;
        std::function<void(gui::Window&, gui::App&)> on_close; // from the last frame
        bool built = false;
    };
    struct Shown {
        std::uint64_t key;
        std::string identity;
        Notification notification;
        gui::Task<void> hide;
    };
    gui::AnyElement render_dialog(std::size_t index, gui::Window& window, gui::Context<Root>& cx);
    gui::AnyElement render_alert_body(const AlertDialog& alert, gui::Window& window, gui::Context<Root>& cx);
    gui::AnyElement render_notification(const Shown& shown, gui::Window& window, gui::Context<Root>& cx);
    void remove_notification(std::uint64_t key, gui::Context<Root>& cx);

    ElementBuilder content_;
    std::optional<OpenSheet> sheet_;
    std::vector<OpenDialog> dialogs_;
    std::vector<Shown> notifications_;
    std::uint64_t next_key_ = 0;
};

// The root of `window`, when it has one.
std::optional<gui::Entity<Root>> root_of(gui::Window& window, gui::App& app);

void open_dialog(gui::Window& window, gui::App& app, Dialog dialog);
void open_alert_dialog(gui::Window& window, gui::App& app, AlertDialog alert);
void close_dialog(gui::Window& window, gui::App& app);
bool has_active_dialog(gui::Window& window, gui::App& app);
void open_sheet(gui::Window& window, gui::App& app, SheetBuilder build);
void close_sheet(gui::Window& window, gui::App& app);
bool has_active_sheet(gui::Window& window, gui::App& app);
void push_notification(gui::Window& window, gui::App& app, Notification n);
void close_notification(gui::Window& window, gui::App& app, const std::string& identity);

} // namespace kit
