#pragma once

// Keyboard, mouse and wheel input of the terminal turned into the bytes a program running
// in the terminal expects (xterm conventions). Pure functions: they send nothing; an
// absent result means nothing is to be sent.

#include "terminal/mode.h"

#include <cstdint>
#include <optional>
#include <string>

namespace terminal::input {

// Held modifier keys. `platform` is the Super/Command key; `function` the fn key.
struct Modifiers {
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool platform = false;
    bool function = false;

    bool operator==(const Modifiers&) const = default;
};

// A key press as the UI reports it: the key name ("up", "enter", "a", "/" …), what the key
// types (absent for keys that type nothing), and the held modifiers.
struct Keystroke {
    std::string key;
    std::optional<std::string> key_char;
    Modifiers modifiers;

    bool operator==(const Keystroke&) const = default;
};

// Mouse button codes of the xterm protocol; callers add 32 for a motion report.
inline constexpr std::uint8_t kButtonLeft = 0;
inline constexpr std::uint8_t kButtonMiddle = 1;
inline constexpr std::uint8_t kButtonRight = 2;
inline constexpr std::uint8_t kWheelUp = 64;
inline constexpr std::uint8_t kWheelDown = 65;

// The bytes of a key press, or nothing (function-key combinations, Super shortcuts, keys
// that neither have a sequence nor type text). Ctrl is control: Ctrl+C gives 0x03.
std::optional<std::string> encode_key_down(const Keystroke& keystroke, TermMode mode);

// ESC[{n}~, or ESC[{n};{m}~ when shift, alt or control is held.
std::string encode_tilde_key(std::uint8_t n, const Modifiers& modifiers);

// A mouse report at a 0-based viewport cell, or nothing when no mouse mode is on or the
// cell cannot be expressed in the active encoding.
std::optional<std::string> encode_mouse_report(
    std::uint8_t button, bool pressed, std::size_t row, std::size_t column, const Modifiers& modifiers, TermMode mode);

// Wheel motion (positive = up) as mouse reports (at most 10) when a mouse mode is on, as
// cursor keys (at most 5) in the alternate screen with alternate scroll, else nothing —
// then the caller scrolls the scrollback instead.
std::optional<std::string> encode_scroll(
    std::int32_t lines, std::size_t row, std::size_t column, const Modifiers& modifiers, TermMode mode);

} // namespace terminal::input
