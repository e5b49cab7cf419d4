/*
 * Converts keystrokes between text and structure. Keystroke::parse splits the text at dashes,
 * turns all parts but the last into modifier flags and keeps the last as the key. In the other
 * direction to_string writes that form back in a fixed order, and display_label builds a label for
 * people. Neither output includes key_char, which parse leaves unset.
 */
#include "gui/keystroke.h"

#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace gui {

// Has to choose the same modifier as the secondary branch in Keystroke::parse, or a stroke written
// with that word would not count as secondary here.
bool Modifiers::secondary() const
{
#ifdef __APPLE__
    return platform;
#else
    return control;
#endif
}

namespace {

std::vector<std::string_view> split_dashes(std::string_view text)
{
    // "-" is itself a key: "ctrl--" is ctrl and "-".
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start < text.size()) {
        // Searching from start + 1 keeps each part at least one character long and lets a dash
        // stand as a key. For "ctrl--" the first dash is found at 4, start becomes 5, no further
        // dash is found, and the rest is the key "-".
        std::size_t dash = text.find('-', start + 1);
        if (dash == std::string_view::npos) {
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, dash - start));
        start = dash + 1;
    }
    return parts;
}

} // namespace

Result<Keystroke> Keystroke::parse(std::string_view text)
{
    // Empty text yields no parts, and parts.back() below needs at least one.
    if (text.empty())
        return platform::fail("empty keystroke");
    Keystroke stroke;
    auto parts = split_dashes(text);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        std::string_view m = parts[i];
        if (m == "ctrl" || m == "control")
            stroke.modifiers.control = true;
        else if (m == "alt" || m == "option")
            stroke.modifiers.alt = true;
        else if (m == "shift")
            stroke.modifiers.shift = true;
        else if (m == "cmd" || m == "super" || m == "win" || m == "platform")
            stroke.modifiers.platform = true;
        else if (m == "fn" || m == "function")
            stroke.modifiers.function = true;
        else if (m == "secondary")
#ifdef __APPLE__
            stroke.modifiers.platform = true;
#else
            stroke.modifiers.control = true;
#endif
        else
            return platform::fail(
                "invalid keystroke \"" + std::string(text) + "\": unknown modifier \"" + std::string(m) + "\"");
    }
    std::string key(parts.back());
    if (key.empty())
        return platform::fail("invalid keystroke \"" + std::string(text) + "\": no key");
    // Only one-character keys are folded: K becomes k with no shift added. A longer name keeps its
    // case, and matches() compares it exactly as written.
    if (key.size() == 1)
        key[0] = char(std::tolower(static_cast<unsigned char>(key[0])));
    stroke.key = std::move(key);
    return stroke;
}

Keystroke Keystroke::from(std::string_view text)
{
    auto parsed = parse(text);
    if (!parsed) {
        std::fprintf(stderr, "%s\n", parsed.error().to_string().c_str());
        // Ends the program in every build, where an assert would vanish under NDEBUG.
        std::abort();
    }
    return *parsed;
}

std::string Keystroke::to_string() const
{
    std::string out;
    if (modifiers.control)
        out += "ctrl-";
    if (modifiers.alt)
        out += "alt-";
    if (modifiers.shift)
        out += "shift-";
    if (modifiers.platform)
        out += "cmd-";
    if (modifiers.function)
        out += "fn-";
    return out + key;
}

std::string Keystroke::display_label() const
{
    std::string out;
    if (modifiers.control)
        out += "Ctrl+";
    if (modifiers.alt)
        out += "Alt+";
    if (modifiers.shift)
        out += "Shift+";
    if (modifiers.platform)
        out += "Super+";
    if (modifiers.function)
        out += "Fn+";
    std::string name = key;
    if (name.size() == 1) {
        name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
    } else if (!name.empty()) {
        static const std::pair<const char*, const char*> names[] = {
            { "enter", "Enter" },
            { "escape", "Esc" },
            { "backspace", "Backspace" },
            { "delete", "Delete" },
            { "tab", "Tab" },
            { "space", "Space" },
            { "up", "Up" },
            { "down", "Down" },
            { "left", "Left" },
            { "right", "Right" },
            { "home", "Home" },
            { "end", "End" },
            { "pageup", "PgUp" },
            { "pagedown", "PgDown" },
            { "insert", "Ins" },
        };
        bool found = false;
        // No early exit is needed: the labels are capitalized, so a replaced name equals no later
        // entry.
        for (auto [from, to] : names)
            if (name == from) {
                name = to;
                found = true;
            }
        // Names outside the table still get a capital, so f5 reads F5.
        if (!found)
            name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
    }
    return out + name;
}

} // namespace gui
