/*
 * Turns key presses, mouse actions and wheel motion into terminal byte sequences, choosing the
 * form from the held modifiers and the mode flags. A key press is tried as a named key first, then
 * as a control byte, and last as the text it types; the first match wins, so the order of these
 * steps is part of the behaviour. Wheel motion reuses the mouse report encoder when a mouse mode
 * is on, and otherwise may become cursor keys. No state is kept between calls.
 */
#include "terminal/input.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

namespace terminal::input {

namespace {

constexpr char kEsc = '\x1b';

// xterm's modifier parameter: 1 + shift 1 + alt 2 + control 4; platform and fn never count.
int modifier_parameter(const Modifiers& modifiers)
{
    // Shift with control gives 1 + 1 + 4 = 6. With nothing held the result is 1, which the callers
    // take as the sign to use the short form without a parameter.
    return 1 + (modifiers.shift ? 1 : 0) + (modifiers.alt ? 2 : 0) + (modifiers.control ? 4 : 0);
}

bool has_control_alt_or_shift(const Modifiers& modifiers)
{
    return modifiers.control || modifiers.alt || modifiers.shift;
}

// Cursor-like keys: ESC[X, ESC O X in application cursor mode, ESC[1;{m}X with modifiers.
std::string cursor_key(char final, const Modifiers& modifiers, TermMode mode)
{
    // Modifiers are tested before the cursor mode, because the form with a parameter is the same
    // in both modes: Shift+Up is ESC[1;2A even when application cursor mode is on.
    const int m = modifier_parameter(modifiers);
    if (m > 1)
        return fmt::format("\x1b[1;{}{}", m, final);
    if (has_any(mode, TermMode::AppCursor))
        return std::string { kEsc, 'O', final };
    return std::string { kEsc, '[', final };
}

std::optional<std::string> named_key(const Keystroke& keystroke, TermMode mode)
{
    const auto& key = keystroke.key;
    const auto& mods = keystroke.modifiers;
    if (key == "up")
        return cursor_key('A', mods, mode);
    if (key == "down")
        return cursor_key('B', mods, mode);
    if (key == "right")
        return cursor_key('C', mods, mode);
    if (key == "left")
        return cursor_key('D', mods, mode);
    if (key == "home")
        return cursor_key('H', mods, mode);
    if (key == "end")
        return cursor_key('F', mods, mode);
    if (key == "insert")
        return encode_tilde_key(2, mods);
    if (key == "delete")
        return encode_tilde_key(3, mods);
    if (key == "pageup")
        return encode_tilde_key(5, mods);
    if (key == "pagedown")
        return encode_tilde_key(6, mods);
    // Tab with control or alt finds no match here, so encode_key_down goes on to the typed text
    // and sends nothing if there is none.
    if (key == "tab" && !mods.control && !mods.alt)
        return mods.shift ? std::string("\x1b[Z") : std::string("\t");
    if (key == "enter") {
        // Shift is tested first and so wins over alt: Shift+Alt+Enter gives a bare line feed.
        // Control alone changes nothing.
        if (mods.shift)
            return std::string("\n");
        if (mods.alt)
            return std::string("\x1b\r");
        return std::string("\r");
    }
    if (key == "escape" && !has_control_alt_or_shift(mods))
        return std::string(1, kEsc);
    if (key == "backspace") {
        // Only control on its own gives 0x08. Control with shift or with alt falls through to the
        // plain 0x7f.
        if (mods.control && !mods.alt && !mods.shift)
            return std::string("\x08");
        if (mods.alt && !mods.control)
            return std::string("\x1b\x7f");
        return std::string("\x7f");
    }
    return std::nullopt;
}

std::optional<char> control_byte(const std::string& key)
{
    // Ctrl+Space is a real NUL byte, so "no control byte" has to be an empty optional and not a
    // zero char.
    if (key == "space")
        return '\0';
    if (key.size() != 1)
        return std::nullopt;
    const char c = key[0];
    // Keeping the low five bits maps both cases alike: 'c' (0x63) and 'C' (0x43) both give 0x03.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return char(c & 0x1f);
    // These keys are listed one by one because the mask does not fit them all: '/' (0x2f) would
    // become 0x0f, which is Ctrl+O, and '?' would become 0x1f.
    switch (c) {
    case '/':
    case '_':
        return '\x1f';
    case '?':
        return '\x7f';
    case '[':
        return '\x1b';
    case '\\':
        return '\x1c';
    case ']':
        return '\x1d';
    case '^':
        return '\x1e';
    default:
        return std::nullopt;
    }
}

std::string with_alt(std::string bytes, bool alt)
{
    if (alt)
        bytes.insert(bytes.begin(), kEsc);
    return bytes;
}

// Mouse reports carry modifiers as bits added to the button code, with other weights than the key
// parameter and no leading 1.
int mouse_modifier_bits(const Modifiers& modifiers)
{
    return (modifiers.shift ? 4 : 0) + (modifiers.alt ? 8 : 0) + (modifiers.control ? 16 : 0);
}

void append_coordinate(std::string& out, std::size_t value, bool utf8)
{
    // The offset is 32 to reach printable bytes plus 1 because the protocol counts cells from 1,
    // so cell 0 is '!' (33).
    const std::size_t v = value + 33;
    // From cell 95 on the number is at least 128 and takes two UTF-8 bytes: cell 100 gives 133,
    // sent as 0xc2 0x85.
    if (utf8 && value >= 95) {
        out += char(0xc0 | (v >> 6));
        out += char(0x80 | (v & 0x3f));
        return;
    }
    out += char(v);
}

} // namespace

std::string encode_tilde_key(std::uint8_t n, const Modifiers& modifiers)
{
    const int m = modifier_parameter(modifiers);
    if (m > 1)
        return fmt::format("\x1b[{};{}~", n, m);
    return fmt::format("\x1b[{}~", n);
}

std::optional<std::string> encode_key_down(const Keystroke& keystroke, TermMode mode)
{
    const auto& mods = keystroke.modifiers;
    if (mods.function)
        return std::nullopt;
    // Super+Backspace deletes the line, as on the platform's own text fields.
    if (keystroke.key == "backspace" && mods.platform && !mods.control && !mods.alt)
        return std::string("\x15");
    // Other Super combinations stay with the application's shortcuts.
    if (mods.platform)
        return std::nullopt;
    if (auto bytes = named_key(keystroke, mode))
        return bytes;
    if (mods.control) {
        // A key without a control byte falls through to its text, so Ctrl+1 sends "1".
        if (auto byte = control_byte(keystroke.key))
            return with_alt(std::string(1, *byte), mods.alt);
    }
    if (keystroke.key_char && !keystroke.key_char->empty())
        return with_alt(*keystroke.key_char, mods.alt);
    return std::nullopt;
}

std::optional<std::string> encode_mouse_report(
    std::uint8_t button, bool pressed, std::size_t row, std::size_t column, const Modifiers& modifiers, TermMode mode)
{
    if (!has_any(mode, TermMode::MouseMode))
        return std::nullopt;
    const int modifier_bits = mouse_modifier_bits(modifiers);
    const int code = button + modifier_bits;
    // Clamping comes before the limit check below. The SGR and UTF-8 forms therefore report a far
    // cell as 2015, while the default form still refuses it, since 2014 is beyond its limit.
    row = std::min<std::size_t>(row, 2014);
    column = std::min<std::size_t>(column, 2014);
    // SGR takes precedence when the UTF-8 flag is set as well. It puts the column before the row,
    // and its final letter tells press from release, so the button code survives a release.
    if (has_any(mode, TermMode::SgrMouse))
        return fmt::format("\x1b[<{};{};{}{}", code, column + 1, row + 1, pressed ? 'M' : 'm');

    const bool utf8 = has_any(mode, TermMode::Utf8Mouse);
    // Both limits follow from the offset of 33: 222 + 33 = 255 fills one byte, and 2014 + 33 =
    // 2047 is the largest two-byte UTF-8 value.
    const std::size_t limit = utf8 ? 2015 : 223;
    if (column >= limit || row >= limit)
        return std::nullopt;
    std::string out = "\x1b[M";
    // The default encoding cannot say which button was released.
    out += char(32 + (pressed ? code : modifier_bits + 3));
    append_coordinate(out, column, utf8);
    append_coordinate(out, row, utf8);
    return out;
}

std::optional<std::string> encode_scroll(
    std::int32_t lines, std::size_t row, std::size_t column, const Modifiers& modifiers, TermMode mode)
{
    if (lines == 0)
        return std::nullopt;
    // Widened before the sign is dropped, because the magnitude of INT32_MIN does not fit in 32
    // bits.
    const std::int64_t magnitude = std::llabs(std::int64_t(lines));
    if (has_any(mode, TermMode::MouseMode)) {
        const std::uint8_t button = lines > 0 ? kWheelUp : kWheelDown;
        std::string out;
        for (std::int64_t i = 0; i < std::min<std::int64_t>(magnitude, 10); ++i) {
            // Every round encodes the same report, so a cell that cannot be expressed already ends
            // the loop in the first one.
            auto report = encode_mouse_report(button, true, row, column, modifiers, mode);
            if (!report)
                return std::nullopt;
            out += *report;
        }
        return out;
    }
    const bool alternate_scroll = has_any(mode, TermMode::AltScreen) && has_any(mode, TermMode::AlternateScroll);
    // Shift keeps the wheel from becoming cursor keys, which leaves the motion to the caller's
    // scrollback.
    if (!alternate_scroll || modifiers.shift)
        return std::nullopt;
    const char final = lines > 0 ? 'A' : 'B';
    const std::string key
        = has_any(mode, TermMode::AppCursor) ? std::string { kEsc, 'O', final } : std::string { kEsc, '[', final };
    std::string out;
    for (std::int64_t i = 0; i < std::min<std::int64_t>(magnitude, 5); ++i)
        out += key;
    return out;
}

} // namespace terminal::input
