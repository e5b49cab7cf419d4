#pragma once

// The user's own keystrokes for the customizable shortcuts: canonical text, validation
// against the reserved bindings and the other shortcuts, storing and clearing. Stored
// overrides keep the modifiers actually pressed, in the canonical order ctrl, alt,
// shift, cmd, fn. UI thread only.

#include "workspace/core/shortcut_id.h"

#include "gui/app.h"
#include "gui/keystroke.h"

#include <expected>
#include <string>
#include <string_view>
#include <variant>

namespace workspace::shortcuts {

// Why a recorded keystroke was refused.
struct ShortcutOverrideError {
    // Neither ctrl, alt nor cmd is held and the key is no function key f1 to f24.
    struct MissingModifier {
        bool operator==(const MissingModifier&) const = default;
    };
    // The keystroke is a reserved binding's; holds that binding's label.
    struct ReservedConflict {
        std::string_view label;
        bool operator==(const ReservedConflict&) const = default;
    };
    // Another shortcut active in a shared page context has the keystroke.
    struct ShortcutConflict {
        ShortcutId id;
        bool operator==(const ShortcutConflict&) const = default;
    };

    std::variant<MissingModifier, ReservedConflict, ShortcutConflict> reason;

    // "Shortcut must include Command, Control, Alt, or a function key.",
    // Conflicts with the reserved app shortcut "Copy".,
    // Conflicts with "Command Palette" in an overlapping context.
    std::string message() const;
    bool operator==(const ShortcutOverrideError&) const = default;
};

// What the settings page shows after a refused keystroke.
struct ShortcutCaptureError {
    std::string message;
    ShortcutId id;
    bool operator==(const ShortcutCaptureError&) const = default;
};

// The canonical keystroke text: held modifiers in the order ctrl, alt, shift, cmd, fn,
// then the key, joined by "-" ("shift-cmd-y", "ctrl-alt-f5", "escape").
std::string serialize_keystroke(const gui::Keystroke& keystroke);

// Accepts `keystroke` for `id`, or says why not. The first failing rule decides: missing
// modifier, then the reserved bindings in table order, then the other shortcuts in table
// order whose effective keystroke equals it in a page context that both share.
std::expected<void, ShortcutOverrideError> validate_shortcut_override(
    ShortcutId id, const gui::Keystroke& keystroke, const ShortcutOverrideMap& overrides);

// Stores `keystroke` as the override of `id` in the global and the configuration
// database, or removes the override when it is the default. Does not reinstall the key
// bindings; the caller does.
void set_shortcut_override(gui::App& app, ShortcutId id, const gui::Keystroke& keystroke);

// Removes the override of `id` from the global and the database, whether or not there
// was one. Does not reinstall the key bindings.
void clear_shortcut_override(gui::App& app, ShortcutId id);

// True when the user has an override for `id`.
bool shortcut_is_customized(gui::App& app, ShortcutId id);

} // namespace workspace::shortcuts
