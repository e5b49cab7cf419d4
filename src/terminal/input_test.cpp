/*
 * Checks the input encoders against tables of exact byte strings. Each row names an input, the
 * held modifiers as a string of letters and the mode flags, and gives the bytes expected or an
 * empty optional when nothing may be sent. The loops use EXPECT_EQ, so one failing row does not
 * hide the rows after it. Wheel cases are written out as single calls, with a helper that repeats
 * the expected sequence.
 */
#include "terminal/input.h"

#include <gtest/gtest.h>

namespace {

using terminal::TermMode;
using namespace terminal::input;

// Each flag is set if its letter occurs in the string, so order does not matter, "" means nothing
// held, and a letter that is not looked up is silently ignored.
Modifiers mods(std::string_view letters)
{
    Modifiers m;
    m.control = letters.find('c') != std::string_view::npos;
    m.alt = letters.find('a') != std::string_view::npos;
    m.shift = letters.find('s') != std::string_view::npos;
    m.platform = letters.find('p') != std::string_view::npos;
    m.function = letters.find('f') != std::string_view::npos;
    return m;
}

struct KeyCase {
    const char* key;
    std::optional<std::string> key_char;
    const char* modifiers; // letters: c control, a alt, s shift, p platform, f fn
    TermMode mode;
    // An empty optional expects no output at all, which differs from an expected empty string.
    std::optional<std::string> expected;
};

// Many rows pin down precedence and not just a sequence: Shift+Up in application cursor mode must
// use the form with a parameter, Ctrl+Shift+Backspace must fall back to 0x7f, and
// Super+Control+Backspace must give nothing although Super+Backspace gives 0x15.
TEST(EncodeKeyDown, FollowsXtermConventions)
{
    const auto app = TermMode::AppCursor;
    const auto none = TermMode::None;
    // Expected values that contain NUL are built with an explicit length, since a plain literal
    // would be cut off at the first zero byte.
    const KeyCase cases[] = {
        { "c", "c", "c", none, "\x03" },
        { "c", "C", "cs", none, "\x03" },
        { "c", "c", "ca", none, "\x1b\x03" },
        { "space", " ", "c", none, std::string(1, '\0') },
        { "space", " ", "ca", none, std::string("\x1b\0", 2) },
        { "/", "/", "c", none, "\x1f" },
        { "?", "?", "c", none, "\x7f" },
        { "[", "[", "c", none, "\x1b" },
        { "\\", "\\", "c", none, "\x1c" },
        { "]", "]", "c", none, "\x1d" },
        { "^", "^", "c", none, "\x1e" },
        { "1", "1", "c", none, "1" },
        { "up", std::nullopt, "", none, "\x1b[A" },
        { "up", std::nullopt, "", app, "\x1bOA" },
        { "up", std::nullopt, "s", app, "\x1b[1;2A" },
        { "left", std::nullopt, "c", none, "\x1b[1;5D" },
        { "home", std::nullopt, "", app, "\x1bOH" },
        { "end", std::nullopt, "a", none, "\x1b[1;3F" },
        { "delete", std::nullopt, "", none, "\x1b[3~" },
        { "pagedown", std::nullopt, "s", none, "\x1b[6;2~" },
        { "tab", "\t", "", none, "\t" },
        { "tab", "\t", "s", none, "\x1b[Z" },
        { "tab", std::nullopt, "cs", none, std::nullopt },
        { "enter", "\r", "", none, "\r" },
        { "enter", "\r", "s", none, "\n" },
        { "enter", "\r", "a", none, "\x1b\r" },
        { "enter", "\r", "c", none, "\r" },
        { "escape", std::nullopt, "", none, "\x1b" },
        { "backspace", std::nullopt, "", none, "\x7f" },
        { "backspace", std::nullopt, "c", none, "\x08" },
        { "backspace", std::nullopt, "cs", none, "\x7f" },
        { "backspace", std::nullopt, "a", none, "\x1b\x7f" },
        { "backspace", std::nullopt, "p", none, "\x15" },
        { "backspace", std::nullopt, "ps", none, "\x15" },
        { "backspace", std::nullopt, "pc", none, std::nullopt },
        { "c", "c", "p", none, std::nullopt },
        { "a", "a", "f", none, std::nullopt },
        { "x", "x", "a", none, "\x1bx" },
        { "é", "é", "", none, "é" },
        { "f1", std::nullopt, "", none, std::nullopt },
    };
    for (const auto& c : cases) {
        Keystroke keystroke { c.key, c.key_char, mods(c.modifiers) };
        // The key and its modifiers are printed on failure, as the loop gives every row the same
        // source position.
        EXPECT_EQ(encode_key_down(keystroke, c.mode), c.expected) << c.key << " +" << c.modifiers;
    }
}

struct MouseCase {
    std::uint8_t button;
    bool pressed;
    std::size_t row;
    std::size_t column;
    const char* modifiers;
    TermMode mode;
    std::optional<std::string> expected;
};

// The rows sit around the edges of each encoding. Column 223 is the first that the default form
// refuses, column 94 is the last that takes a single byte in the UTF-8 form (94 + 33 = 0x7f), and
// columns 3000 and 5000 show the clamp to 2014.
TEST(EncodeMouseReport, EncodesPressesAndReleasesPerEncoding)
{
    const auto click = TermMode::MouseReportClick;
    const auto sgr = click | TermMode::SgrMouse;
    const auto utf8 = click | TermMode::Utf8Mouse;
    // Right button with shift, alt and control is 2 + 4 + 8 + 16 = 30 in the SGR row. In the
    // default form a release with control is 32 + 3 + 16 = 51, the character '3', whichever button
    // it was.
    const MouseCase cases[] = {
        { kButtonLeft, true, 0, 0, "", TermMode::None, std::nullopt },
        { kButtonLeft, true, 0, 0, "", sgr, "\x1b[<0;1;1M" },
        { kButtonLeft, false, 0, 0, "", sgr, "\x1b[<0;1;1m" },
        { kButtonLeft, true, 3, 5000, "", sgr, "\x1b[<0;2015;4M" },
        { kButtonRight, true, 1, 2, "sac", sgr, "\x1b[<30;3;2M" },
        { kButtonLeft, true, 0, 223, "", click, std::nullopt },
        { kButtonLeft, true, 0, 200, "", click, "\x1b[M \xe9!" },
        { kButtonRight, false, 0, 0, "c", click, "\x1b[M3!!" },
        { kButtonLeft, true, 0, 100, "", utf8, "\x1b[M \xc2\x85!" },
        { kButtonLeft, true, 0, 94, "", utf8, "\x1b[M \x7f!" },
        { kButtonLeft, true, 0, 3000, "", utf8, "\x1b[M \xdf\xbf!" },
        { 32, true, 0, 0, "", TermMode::MouseMotion, "\x1b[M@!!" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode_mouse_report(c.button, c.pressed, c.row, c.column, mods(c.modifiers), c.mode), c.expected)
            << int(c.button) << " at " << c.row << "," << c.column;
    }
}

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(EncodeScroll, ReportsWheelOrSendsCursorKeysInAlternateScreen)
{
    const auto alt = TermMode::AltScreen | TermMode::AlternateScroll;
    const auto sgr = TermMode::MouseReportClick | TermMode::SgrMouse;
    EXPECT_EQ(encode_scroll(0, 0, 0, {}, sgr), std::nullopt);
    // Twelve lines up are cut to ten wheel reports.
    EXPECT_EQ(encode_scroll(12, 0, 0, {}, sgr), repeat("\x1b[<64;1;1M", 10));
    EXPECT_EQ(encode_scroll(-2, 1, 1, {}, sgr), repeat("\x1b[<65;2;2M", 2));
    // Column 300 does not fit the default encoding, so the whole scroll yields nothing and not an
    // empty string.
    EXPECT_EQ(encode_scroll(3, 0, 300, {}, TermMode::MouseReportClick), std::nullopt);
    EXPECT_EQ(encode_scroll(7, 0, 0, {}, alt), repeat("\x1b[A", 5));
    // Application cursor mode changes the wheel's cursor keys just as it does the arrow keys.
    EXPECT_EQ(encode_scroll(-1, 0, 0, {}, alt | TermMode::AppCursor), "\x1bOB");
    // Shift, a missing AlternateScroll flag and a missing AltScreen flag each suffice to leave the
    // wheel to the caller.
    EXPECT_EQ(encode_scroll(7, 0, 0, mods("s"), alt), std::nullopt);
    EXPECT_EQ(encode_scroll(7, 0, 0, {}, TermMode::AltScreen), std::nullopt);
    EXPECT_EQ(encode_scroll(7, 0, 0, {}, TermMode::Default), std::nullopt);
    // The most negative count checks that taking its magnitude does not overflow and that the cap
    // of five still holds.
    EXPECT_EQ(encode_scroll(INT32_MIN, 0, 0, {}, alt), repeat("\x1b[B", 5));
}

} // namespace
