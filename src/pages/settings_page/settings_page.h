#pragma once

// The settings page: application settings (General) and the customizable keyboard
// shortcuts. Every change takes effect at once and is stored at once; there is no Save.
//
// The page keeps its own copies of five flags taken from the settings at creation;
// "Dark Mode" and "Font Size" always show the theme's current state instead.

#include <optional>

#include "gui/app.h"
#include "gui/appearance.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/keystroke.h"
#include "gui/subscription.h"
#include "gui/window.h"
#include "workspace/config/app_settings.h"
#include "workspace/shortcuts/shortcut_definitions.h"
#include "workspace/shortcuts/shortcut_recording.h"

namespace workspace::settings_page {

class SettingsPage {
public:
    static constexpr float kMinFontSize = 12;
    static constexpr float kMaxFontSize = 24;

    static gui::Entity<SettingsPage> create(const config::AppSettings& settings, gui::App& app);

    gui::AnyElement render(gui::Window& window, gui::Context<SettingsPage>& cx);
    [[nodiscard]] const gui::FocusHandle& focus_handle() const { return focus_; }

    [[nodiscard]] bool auto_switch_theme() const { return auto_switch_theme_; }
    [[nodiscard]] bool indent_rainbow() const { return indent_rainbow_; }
    [[nodiscard]] bool git_unified_file_view() const { return git_unified_file_view_; }
    [[nodiscard]] bool split_diff_view() const { return split_diff_view_; }
    [[nodiscard]] bool hide_whitespace() const { return hide_whitespace_; }

    // The General fields. Each applies its effect, stores the whole settings record with
    // the one field changed and redraws all windows.
    void set_dark_mode(bool on, gui::App& app);
    void set_auto_switch_theme(bool on, gui::App& app);
    void set_font_size(double px, gui::App& app);
    void set_split_diff_view(bool on, gui::App& app);
    void set_hide_whitespace(bool on, gui::App& app);
    void set_indent_rainbow(bool on, gui::App& app);
    void set_git_unified_file_view(bool on, gui::App& app);

    // The window's appearance changed: with auto-switch on, the theme follows it and the
    // new dark or light mode is stored; otherwise nothing happens.
    void follow_appearance(gui::Appearance appearance, gui::App& app);

    // Recording a shortcut's keystroke. While recording, every keystroke made with the
    // focus inside the page goes to the recorder and reaches nothing else; an accepted
    // one is stored and the key bindings are reinstalled.
    [[nodiscard]] std::optional<shortcuts::ShortcutId> recording_shortcut() const { return recorder_.recording(); }
    [[nodiscard]] const std::optional<shortcuts::ShortcutCaptureError>& capture_error() const
    {
        return recorder_.capture_error();
    }
    void start_shortcut_recording(shortcuts::ShortcutId id, gui::Window& window, gui::Context<SettingsPage>& cx);
    void stop_shortcut_recording(gui::Context<SettingsPage>& cx);
    // Returns whether the keystroke was taken (it must then reach nothing else).
    bool handle_shortcut_capture(const gui::Keystroke& keystroke, gui::Window& window, gui::Context<SettingsPage>& cx);
    void reset_shortcut_override(shortcuts::ShortcutId id, gui::Context<SettingsPage>& cx);

private:
    SettingsPage(const config::AppSettings& settings, gui::FocusHandle focus);

    gui::FocusHandle focus_;
    gui::Subscription interceptor_;
    shortcuts::ShortcutRecorder recorder_;
    bool auto_switch_theme_;
    bool indent_rainbow_;
    bool git_unified_file_view_;
    bool split_diff_view_;
    bool hide_whitespace_;
};

// The settings global with `change` applied, installed and stored whole.
template<typename F> void update_app_settings(gui::App& app, F&& change);
void store_app_settings(gui::App& app, config::AppSettings settings);

template<typename F> void update_app_settings(gui::App& app, F&& change)
{
    auto* current = app.try_global<config::AppSettings>();
    config::AppSettings settings = current ? *current : config::AppSettings {};
    change(settings);
    store_app_settings(app, settings);
}

// Applies loaded settings at start: indent rainbow, font size, and either following the
// system appearance or the stored dark mode.
void apply_app_settings(gui::App& app, const config::AppSettings& settings);

// Makes the theme follow `appearance` from now on.
void follow_system_appearance(gui::App& app, gui::Appearance appearance);

} // namespace workspace::settings_page
