#pragma once

// Keystrokes as the keymap sees them: modifiers plus the key's name ("[", "enter",
// "f5", "a"), never the shifted character; `key_char` is the text the key would type.
// Text form: modifiers and key joined by "-" in any order ("shift-cmd-["); "secondary"
// is the platform's main shortcut modifier (ctrl on Linux, cmd on macOS). The canonical
// text orders the modifiers ctrl, alt, shift, cmd, fn.

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/error.h"

namespace gui {

struct Modifiers {
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool platform = false; // cmd / super
    bool function = false;

    // Ctrl on Linux, cmd on macOS.
    bool secondary() const;
    bool any() const { return control || alt || shift || platform || function; }
    // True when a modifier other than shift is held (such keys type no text).
    bool blocks_text() const { return control || alt || platform || function; }
    bool operator==(const Modifiers&) const = default;
};

struct Keystroke {
    Modifiers modifiers;
    std::string key;
    std::optional<std::string> key_char;

    // Parses "shift-cmd-[" / "secondary-enter"; fails with a message naming the text.
    static Result<Keystroke> parse(std::string_view text);
    // As `parse`, for constants written in code: a text that fails is a programming error.
    static Keystroke from(std::string_view text);
    std::string to_string() const;
    // Linux-style label: "Ctrl+Shift+K".
    std::string display_label() const;

    // Same modifiers and key; `key_char` is not compared.
    bool matches(const Keystroke& other) const { return modifiers == other.modifiers && key == other.key; }
    bool operator==(const Keystroke&) const = default;
};

} // namespace gui
