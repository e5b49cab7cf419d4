#pragma once

// The terminal mode flags that the session reports and the input encoders read. They are
// the DEC private modes of the same meaning, as the shell set them.

#include <cstdint>

namespace terminal {

enum class TermMode : std::uint32_t {
    None = 0,
    AppCursor = 1u << 0, // DECCKM (1): cursor keys send ESC O x
    BracketedPaste = 1u << 1, // 2004
    MouseReportClick = 1u << 2, // 1000
    MouseDrag = 1u << 3, // 1002: motion while a button is held
    MouseMotion = 1u << 4, // 1003: any motion
    SgrMouse = 1u << 5, // 1006
    Utf8Mouse = 1u << 6, // 1005
    AltScreen = 1u << 7, // 1049 / 1047 / 47
    AlternateScroll = 1u << 8, // 1007: wheel sends cursor keys in the alternate screen
    MouseMode = MouseReportClick | MouseDrag | MouseMotion,
    // What a fresh terminal starts with.
    Default = AlternateScroll,
};

constexpr TermMode operator|(TermMode a, TermMode b)
{
    return TermMode(std::uint32_t(a) | std::uint32_t(b));
}

constexpr TermMode operator&(TermMode a, TermMode b)
{
    return TermMode(std::uint32_t(a) & std::uint32_t(b));
}

constexpr TermMode without(TermMode set, TermMode flags)
{
    return TermMode(std::uint32_t(set) & ~std::uint32_t(flags));
}

// True when `set` holds any flag of `flags`.
constexpr bool has_any(TermMode set, TermMode flags)
{
    return (std::uint32_t(set) & std::uint32_t(flags)) != 0;
}

} // namespace terminal
