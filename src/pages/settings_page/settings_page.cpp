/*
 * Builds the settings page and carries each change made on it to the running app and to the stored
 * record. A field's closure reaches the page through a weak handle and calls a setter, which
 * updates the page's flag if it has one, applies the effect and passes the settings record through
 * update_app_settings to store_app_settings. Shortcut rows instead drive the recorder, which is
 * fed by a keystroke interceptor installed when the page is created. The theme is shared state:
 * the functions that switch its mode also set or clear its follow_system mark, so both must change
 * together. At start, apply_app_settings brings the app in line with the loaded record without
 * storing anything.
 */
#include "pages/settings_page/settings_page.h"

#include "editor/settings.h"
#include "gui/div.h"
#include "kit/button.h"
#include "kit/settings.h"
#include "kit/theme.h"
#include "workspace/actions/actions.h"
#include "workspace/config/config_store.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/shortcuts/key_bindings.h"
#include "workspace/shortcuts/shortcut_overrides.h"

namespace workspace::settings_page {

// Replaces the whole record, both in the app global and in the store, so the caller must pass
// every field filled in. update_app_settings does so by copying the current global before it
// changes a field; a record built from defaults would wipe the user's other choices.
void store_app_settings(gui::App& app, config::AppSettings settings)
{
    app.set_global(settings);
    config::ConfigStore::persist_app_settings(settings);
}

// Works on a copy of the theme and installs it once at the end, so no half-changed theme is ever
// set.
void follow_system_appearance(gui::App& app, gui::Appearance appearance)
{
    kit::Theme theme = kit::Theme::of(app);
    kit::ThemeMode mode = kit::mode_for(appearance);
    // Only a real change of mode needs a new theme. The fonts, sizes and radius are carried over
    // by hand because for_mode knows nothing of the current theme: with a font size of 20, going
    // from light to dark keeps 20. Another theme value that should outlive a mode switch has to be
    // added to this list.
    if (theme.mode != mode) {
        kit::Theme changed = kit::Theme::for_mode(mode);
        changed.font_size = theme.font_size;
        changed.font_family = theme.font_family;
        changed.mono_font_family = theme.mono_font_family;
        changed.mono_font_size = theme.mono_font_size;
        changed.radius = theme.radius;
        theme = std::move(changed);
    }
    // Set even when the mode already matches, since the theme may have been on a fixed mode until
    // now.
    theme.follow_system = true;
    kit::Theme::set(app, std::move(theme));
}

namespace {

// The counterpart of follow_system_appearance: fixes the mode and ends the following.
void set_theme_mode(gui::App& app, bool dark)
{
    kit::Theme::change(app, dark ? kit::ThemeMode::Dark : kit::ThemeMode::Light);
    // Read after the change, so that writing the copy back keeps the new mode. A copy taken
    // earlier would bring the old one back.
    kit::Theme theme = kit::Theme::of(app);
    if (theme.follow_system) {
        theme.follow_system = false;
        kit::Theme::set(app, std::move(theme));
    }
}

} // namespace

// Auto-switch outranks the stored mode: with auto_switch_theme and dark_mode both true on a light
// system, the theme starts light. The font size goes in first, and follow_system_appearance
// carries it into a theme it has to rebuild.
void apply_app_settings(gui::App& app, const config::AppSettings& settings)
{
    editor::settings::set_indent_rainbow_enabled(settings.indent_rainbow);
    kit::Theme::set_font_size(app, settings.font_size);
    if (settings.auto_switch_theme)
        follow_system_appearance(app, app.appearance());
    else
        set_theme_mode(app, settings.dark_mode);
}

// The flags are copied once. A setter must therefore change the page's copy as well as the record,
// or its checkbox would go on showing the old value.
SettingsPage::SettingsPage(const config::AppSettings& settings, gui::FocusHandle focus)
    : focus_(std::move(focus))
    , auto_switch_theme_(settings.auto_switch_theme)
    , indent_rainbow_(settings.indent_rainbow)
    , git_unified_file_view_(settings.git_unified_file_view)
    , split_diff_view_(settings.split_diff_view)
    , hide_whitespace_(settings.hide_whitespace)
{
}

gui::Entity<SettingsPage> SettingsPage::create(const config::AppSettings& settings, gui::App& app)
{
    return app.new_entity<SettingsPage>([&](gui::Context<SettingsPage>& cx) {
        SettingsPage page(settings, cx.focus_handle());
        // The interceptor is kept in the page, so its closure must hold the page weakly; a strong
        // handle would make the page own itself. If the page is gone, the update gives no value
        // and false lets the keystroke go on its normal way.
        page.interceptor_ = cx.app().intercept_keystrokes(
            [weak = cx.weak_entity()](const gui::Keystroke& keystroke, gui::Window& window, gui::App& app) {
                return weak
                    .update(app,
                        [&](SettingsPage& page, gui::Context<SettingsPage>& cx) {
                            return page.handle_shortcut_capture(keystroke, window, cx);
                        })
                    .value_or(false);
            });
        return page;
    });
}

// Takes the focus along with starting the recorder, because handle_shortcut_capture tells the
// recorder whether the focus is inside the page, and keystrokes are meant for it only then.
void SettingsPage::start_shortcut_recording(
    shortcuts::ShortcutId id, gui::Window& window, gui::Context<SettingsPage>& cx)
{
    recorder_.start(id);
    window.focus(focus_);
    cx.notify();
}

void SettingsPage::stop_shortcut_recording(gui::Context<SettingsPage>& cx)
{
    recorder_.stop();
    cx.notify();
}

// Turns the recorder's answer into two decisions. PassedOn returns false, so the keystroke travels
// on; Ignored is swallowed without a redraw; any other result is swallowed and redraws the page,
// as the row's state may have changed.
bool SettingsPage::handle_shortcut_capture(
    const gui::Keystroke& keystroke, gui::Window& window, gui::Context<SettingsPage>& cx)
{
    using Capture = shortcuts::ShortcutRecorder::Capture;
    Capture capture = recorder_.capture(cx, keystroke, focus_.contains_focused(window));
    if (capture == Capture::PassedOn)
        return false;
    if (capture != Capture::Ignored)
        cx.notify();
    return true;
}

// Redraws afterwards because the rows hold values taken at render time, among them the keystroke
// and whether it is customized.
void SettingsPage::reset_shortcut_override(shortcuts::ShortcutId id, gui::Context<SettingsPage>& cx)
{
    recorder_.reset(cx, id);
    cx.notify();
}

void SettingsPage::set_dark_mode(bool on, gui::App& app)
{
    // A mode the user picks must survive a restart, where a ticked Auto Switch Theme
    // would put the system's appearance back: picking one stops following the system,
    // and the page shows it with the checkbox cleared.
    auto_switch_theme_ = false;
    // Both fields go into one update, so the stored record never pairs the picked mode with
    // auto-switch still on.
    update_app_settings(app, [&](config::AppSettings& s) {
        s.dark_mode = on;
        s.auto_switch_theme = false;
    });
    // Also clears follow_system on the theme, which the settings record alone would not do.
    set_theme_mode(app, on);
    app.refresh_windows();
}

// Turning it on adopts the system's current appearance at once instead of waiting for the next
// change. The stored dark_mode is left alone here: with a dark theme on a light system, the theme
// turns light while dark_mode stays true until follow_appearance next writes it.
void SettingsPage::set_auto_switch_theme(bool on, gui::App& app)
{
    auto_switch_theme_ = on;
    if (on)
        follow_system_appearance(app, app.appearance());
    update_app_settings(app, [&](config::AppSettings& s) { s.auto_switch_theme = on; });
    app.refresh_windows();
}

void SettingsPage::set_font_size(double px, gui::App& app)
{
    // Narrowed once, so the theme and the record get the same float. The 12 to 24 range is given
    // to the number field in appearance_group, and the value is used here as it comes.
    auto size = static_cast<float>(px);
    kit::Theme::set_font_size(app, size);
    update_app_settings(app, [&](config::AppSettings& s) { s.font_size = size; });
    app.refresh_windows();
}

void SettingsPage::set_split_diff_view(bool on, gui::App& app)
{
    split_diff_view_ = on;
    update_app_settings(app, [&](config::AppSettings& s) { s.split_diff_view = on; });
    app.refresh_windows();
}

void SettingsPage::set_hide_whitespace(bool on, gui::App& app)
{
    hide_whitespace_ = on;
    update_app_settings(app, [&](config::AppSettings& s) { s.hide_whitespace = on; });
    app.refresh_windows();
}

// The value lives in three places that must agree: the page's flag for the checkbox, the editor's
// switch for the effect and the record for the next start.
void SettingsPage::set_indent_rainbow(bool on, gui::App& app)
{
    indent_rainbow_ = on;
    editor::settings::set_indent_rainbow_enabled(on);
    update_app_settings(app, [&](config::AppSettings& s) { s.indent_rainbow = on; });
    app.refresh_windows();
}

void SettingsPage::set_git_unified_file_view(bool on, gui::App& app)
{
    git_unified_file_view_ = on;
    update_app_settings(app, [&](config::AppSettings& s) { s.git_unified_file_view = on; });
    app.refresh_windows();
}

void SettingsPage::follow_appearance(gui::Appearance appearance, gui::App& app)
{
    // Decided by the page's own flag, which set_dark_mode clears first, so a picked mode is not
    // undone by a later change of the system.
    if (!auto_switch_theme_)
        return;
    follow_system_appearance(app, appearance);
    // Read back from the theme after the switch, so the record holds the mode really in use.
    bool dark = kit::Theme::of(app).is_dark();
    update_app_settings(app, [&](config::AppSettings& s) { s.dark_mode = dark; });
}

// ---- rendering ----

namespace {

// Wraps a page getter for a checkbox. The page is looked up at each call, so the box shows the
// current flag; once the page is gone it reads false.
template<typename F> kit::SettingField::BoolGetter read_page(gui::WeakEntity<SettingsPage> weak, F f)
{
    return [weak, f](gui::App& app) {
        auto page = weak.upgrade();
        return page && f(page->read(app));
    };
}

// Wraps a page setter for a switch or checkbox. The context is handed on as the setter's App
// argument, and the update's result is dropped because a click on a page that is gone needs no
// answer.
template<typename F> kit::SettingField::BoolSetter write_page(gui::WeakEntity<SettingsPage> weak, F f)
{
    return [weak, f](bool on, gui::App& app) {
        (void)weak.update(app, [&](SettingsPage& page, auto& cx) { f(page, on, cx); });
    };
}

kit::SettingItem item(std::string title, std::string description, kit::SettingField field)
{
    return kit::SettingItem(std::move(title), std::move(field)).description(std::move(description));
}

// What a shortcut row shows, taken from the page when it renders.
struct ShortcutRow {
    shortcuts::ShortcutId id;
    // Storage key of the shortcut, appended to the element ids to keep those of different rows
    // apart.
    std::string key;
    std::string keystroke;
    bool recording = false;
    bool customized = false;
    // Set only on the row whose shortcut the last capture error belongs to.
    std::optional<std::string> error;
    gui::WeakEntity<SettingsPage> page;
};

// Draws from the row's snapshot alone; the page is touched only when a button is clicked.
gui::AnyElement render_shortcut_row(const ShortcutRow& row, gui::App& app)
{
    const kit::Theme& theme = kit::Theme::of(app);
    auto controls = gui::h_flex().gap(gui::rems(0.5f));
    controls.child(gui::div()
                       .id("settings-shortcut-keystroke-" + row.key)
                       .font_family(theme.mono_font_family)
                       .text_size(gui::rems(0.8125f))
                       .child(row.keystroke));
    // One button serves as Edit and as cancel. Its id changes with the state, and the click
    // handler captures the state that was drawn, so a click does what the label showed.
    controls.child(
        kit::button(row.recording ? "settings-shortcut-cancel-" + row.key : "settings-shortcut-edit-" + row.key)
            .label(row.recording ? "Recording..." : "Edit")
            .small()
            .on_click([page = row.page, id = row.id, recording = row.recording](
                          const gui::ClickEvent&, gui::Window& window, gui::App& app) {
                (void)page.update(app, [&](SettingsPage& page, auto& cx) {
                    if (recording)
                        page.stop_shortcut_recording(cx);
                    else
                        page.start_shortcut_recording(id, window, cx);
                });
            }));
    // Reset is offered only when there is an override to remove, and is hidden during recording so
    // that it cannot compete with the capture.
    if (row.customized && !row.recording)
        controls.child(
            kit::button("settings-shortcut-reset-" + row.key)
                .label("Reset")
                .small()
                .ghost()
                .on_click([page = row.page, id = row.id](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                    (void)page.update(app, [&](SettingsPage& page, auto& cx) { page.reset_shortcut_override(id, cx); });
                }));

    auto column = gui::v_flex().items_end().gap(gui::rems(0.25f)).child(std::move(controls));
    if (row.recording)
        column.child(gui::div()
                         .id("settings-shortcut-hint-" + row.key)
                         .text_size(gui::rems(0.75f))
                         .text_color(theme.colors.muted_foreground)
                         .child("Press a new shortcut. Esc cancels."));
    if (row.error) {
        // The dark theme gets its own red here; the light one uses the theme's danger colour.
        gui::Hsla red = theme.is_dark() ? gui::hsla(0, 0.75f, 0.58f, 1) : theme.colors.danger;
        column.child(gui::div()
                         .id("settings-shortcut-error-" + row.key)
                         .text_size(gui::rems(0.75f))
                         .text_color(red)
                         .child(*row.error));
    }
    return column;
}

kit::SettingGroup appearance_group(const SettingsPage& page, gui::WeakEntity<SettingsPage> weak)
{
    // Dark Mode and Font Size read the theme rather than the page, so the switch is also right
    // when the system chose the mode. The number field moves in steps of 1: an increment takes 16
    // to 17.
    return kit::SettingGroup("Appearance")
        .item(item("Dark Mode", "Switch between light and dark themes.",
            kit::SettingField::switch_field([](gui::App& app) { return kit::Theme::of(app).is_dark(); },
                write_page(weak, [](SettingsPage& page, bool on, auto& cx) { page.set_dark_mode(on, cx); }))
                .default_value(false)))
        .item(item("Auto Switch Theme", "Automatically switch theme based on system settings.",
            kit::SettingField::checkbox(read_page(weak, [](const SettingsPage& p) { return p.auto_switch_theme(); }),
                write_page(weak, [](SettingsPage& page, bool on, auto& cx) { page.set_auto_switch_theme(on, cx); }))
                .default_value(page.auto_switch_theme())))
        .item(item("Font Size", "Base font size for the application (12–24px).",
            kit::SettingField::number_input(
                kit::NumberRange { SettingsPage::kMinFontSize, SettingsPage::kMaxFontSize, 1 },
                [](gui::App& app) { return double(kit::Theme::of(app).font_size); },
                [weak](double px, gui::App& app) {
                    (void)weak.update(app, [&](SettingsPage& page, auto& cx) { page.set_font_size(px, cx); });
                })
                .default_value(16.0)));
}

kit::SettingGroup editor_group(const SettingsPage& page, gui::WeakEntity<SettingsPage> weak)
{
    return kit::SettingGroup("Editor")
        .item(item("Split Diff View", "Use side-by-side diff view instead of inline by default.",
            kit::SettingField::checkbox(read_page(weak, [](const SettingsPage& p) { return p.split_diff_view(); }),
                write_page(weak, [](SettingsPage& page, bool on, auto& cx) { page.set_split_diff_view(on, cx); }))
                .default_value(page.split_diff_view())))
        .item(item("Hide Whitespace", "Hide whitespace changes in diffs by default.",
            kit::SettingField::checkbox(read_page(weak, [](const SettingsPage& p) { return p.hide_whitespace(); }),
                write_page(weak, [](SettingsPage& page, bool on, auto& cx) { page.set_hide_whitespace(on, cx); }))
                .default_value(page.hide_whitespace())))
        .item(item("Indent Rainbow", "Color indentation guides by level in the editor.",
            kit::SettingField::checkbox(read_page(weak, [](const SettingsPage& p) { return p.indent_rainbow(); }),
                write_page(weak, [](SettingsPage& page, bool on, auto& cx) { page.set_indent_rainbow(on, cx); }))
                .default_value(page.indent_rainbow())));
}

kit::SettingGroup git_group(const SettingsPage& page, gui::WeakEntity<SettingsPage> weak)
{
    return kit::SettingGroup("Git").item(item("Unified File View",
        "Show all changed files in a single list instead of separate staged/unstaged groups.",
        kit::SettingField::checkbox(read_page(weak, [](const SettingsPage& p) { return p.git_unified_file_view(); }),
            write_page(weak, [](SettingsPage& page, bool on, auto& cx) { page.set_git_unified_file_view(on, cx); }))
            .default_value(page.git_unified_file_view())));
}

// Takes the snapshot for one row. With no recording running, the empty optional equals no id, so
// recording is false for every row.
ShortcutRow shortcut_row(const SettingsPage& page, gui::WeakEntity<SettingsPage> weak,
    const shortcuts::ShortcutDefinition& definition, std::string keystroke, gui::App& app)
{
    const auto& error = page.capture_error();
    return ShortcutRow {
        .id = definition.id,
        .key = std::string(definition.id.storage_key()),
        .keystroke = std::move(keystroke),
        .recording = page.recording_shortcut() == definition.id,
        .customized = shortcuts::shortcut_is_customized(app, definition.id),
        .error = error && error->id == definition.id ? std::optional(error->message) : std::nullopt,
        .page = weak,
    };
}

kit::SettingGroup shortcut_group(const SettingsPage& page, gui::WeakEntity<SettingsPage> weak,
    shortcuts::ShortcutGroup group, gui::Window& window, gui::App& app)
{
    auto settings_group = kit::SettingGroup(std::string(shortcuts::shortcut_group_label(group)));
    // Rows keep the order of the definitions table. The keystroke shown is the one resolved for
    // this window and the definition's primary context, so an override appears as soon as the page
    // is rendered again.
    for (const auto& definition : shortcuts::SHORTCUT_DEFINITIONS) {
        if (definition.group != group)
            continue;
        std::string keystroke = shortcuts::serialize_keystroke(
            shortcuts::resolved_shortcut_keystroke_in(app, window, definition.id, definition.primary_context));
        // The keystroke is written into the description because the row itself is a custom
        // element. A description D, keystroke K and scope S give "D Shortcut: K. Available on S.",
        // so D needs its own full stop.
        std::string description = std::string(definition.description) + " Shortcut: " + keystroke + ". Available on "
            + std::string(definition.scope) + ".";
        ShortcutRow row = shortcut_row(page, weak, definition, keystroke, app);
        // The closure captures the row by value, since it runs after this function's locals are
        // gone.
        settings_group.item(item(std::string(definition.label), std::move(description),
            kit::SettingField::element([row](gui::Window&, gui::App& app) { return render_shortcut_row(row, app); })));
    }
    return settings_group;
}

kit::SettingPage keyboard_page(
    const SettingsPage& page, gui::WeakEntity<SettingsPage> weak, gui::Window& window, gui::App& app)
{
    auto keyboard = kit::SettingPage("Keyboard Shortcuts")
                        .description("Edit desktop shortcuts grouped by workflow. Use the search field to filter by "
                                     "action or key combo. Changes apply immediately in the app.");
    // This list sets the order of the groups and decides which appear: shortcuts of a group not
    // named here would have no row on the page.
    for (auto group : { shortcuts::ShortcutGroup::Core, shortcuts::ShortcutGroup::Review,
             shortcuts::ShortcutGroup::LocalGit, shortcuts::ShortcutGroup::App })
        keyboard.group(shortcut_group(page, weak, group, window, app));
    return keyboard;
}

gui::AnyElement header(gui::App& app)
{
    const auto& colors = kit::Theme::of(app).colors;
    return gui::h_flex()
        .justify_between()
        .p_x(gui::rems(1))
        .p_y(gui::rems(0.75f))
        .border_b()
        .border_color(colors.border)
        .child(gui::div().text_size(gui::rems(1.125f)).font_weight(gui::FontWeight::Semibold).child("Settings"))
        .child(kit::icon_button("close-settings", "icons/x.svg")
                   .tooltip("Close settings")
                   .on_click([](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                       NavigationHistory::navigate_back(app);
                   }));
}

} // namespace

// Builds the whole tree anew on each call, which is how a notify or a window refresh brings new
// values into the row snapshots.
gui::AnyElement SettingsPage::render(gui::Window& window, gui::Context<SettingsPage>& cx)
{
    auto weak = cx.weak_entity();
    // The order of pages, groups and items matters to the tests, which find fields by position:
    // settings-field-0-1-0 is the first page, second group, first item, here Split Diff View.
    auto general = kit::SettingPage("General")
                       .group(appearance_group(*this, weak))
                       .group(editor_group(*this, weak))
                       .group(git_group(*this, weak));
    // Tracking focus_ on the root ties the handle to this tree, so focus on an element inside
    // counts as focus within the page when a shortcut is captured.
    auto root = gui::v_flex()
                    .id("settings-page")
                    .track_focus(focus_)
                    .size_full()
                    .bg(kit::Theme::of(cx).colors.background)
                    .on_action<CloseWorkspacePage>([](const CloseWorkspacePage&, gui::Window&, gui::App& app) {
                        NavigationHistory::navigate_back(app);
                    })
                    .child(header(cx))
                    .child(gui::div()
                               .flex_1()
                               .min_h(gui::px(0))
                               .w_full()
                               .child(kit::settings("app-settings")
                                          .page(std::move(general))
                                          .page(keyboard_page(*this, weak, window, cx))));
    // The extra key context is present only while recording, so key bindings can tell the two
    // states apart.
    if (recorder_.recording())
        root.key_context(shortcuts::kShortcutRecordingContext);
    return root;
}

} // namespace workspace::settings_page
