/*
 * Takes the keystrokes of the settings page while a shortcut is being recorded and decides what
 * each one does. `start` picks the shortcut, and `capture` then passes on, ignores, cancels,
 * refuses or stores. An accepted keystroke or a reset changes the overrides first and installs the
 * key bindings afterwards, since changing an override does not rebind anything.
 */
#include "workspace/shortcuts/shortcut_recording.h"

#include "workspace/shortcuts/key_bindings.h"

#include <array>
#include <string_view>

namespace workspace::shortcuts {

namespace {

bool is_modifier_key(std::string_view key)
{
    // These are the key names of a modifier pressed alone, as opposed to modifiers held with
    // another key.
    static constexpr std::array<std::string_view, 5> kModifierKeys
        = { "alt", "shift", "control", "platform", "function" };
    for (auto modifier : kModifierKeys)
        if (key == modifier)
            return true;
    return false;
}

} // namespace

void ShortcutRecorder::start(ShortcutId id)
{
    recording_ = id;
    capture_error_.reset();
}

void ShortcutRecorder::stop()
{
    recording_.reset();
    capture_error_.reset();
}

ShortcutRecorder::Capture ShortcutRecorder::capture(
    gui::App& app, const gui::Keystroke& keystroke, bool focus_inside_page)
{
    if (!recording_ || !focus_inside_page)
        return Capture::PassedOn;
    if (is_modifier_key(keystroke.key))
        return Capture::Ignored;
    // Tested before validation and on the key alone, so ctrl-escape cancels too and no escape
    // combination can be recorded.
    if (keystroke.key == "escape") {
        stop();
        return Capture::Cancelled;
    }
    const ShortcutId id = *recording_;
    auto valid = validate_shortcut_override(id, keystroke, ShortcutOverrides::get(app));
    if (!valid) {
        // `recording_` stays set, so the next keystroke is another try.
        capture_error_ = ShortcutCaptureError { valid.error().message(), id };
        return Capture::Refused;
    }
    set_shortcut_override(app, id, keystroke);
    stop();
    install_app_key_bindings(app);
    return Capture::Accepted;
}

void ShortcutRecorder::reset(gui::App& app, ShortcutId id)
{
    clear_shortcut_override(app, id);
    // False when idle or when another shortcut is being recorded, which then goes on.
    if (recording_ == id)
        recording_.reset();
    capture_error_.reset();
    install_app_key_bindings(app);
}

} // namespace workspace::shortcuts
