#pragma once

// One cell of the terminal grid.

#include "terminal/core/color.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace terminal::core {

// The 16-bit attribute set of a cell.
enum class CellFlag : std::uint16_t {
    Inverse = 1u << 0,
    Bold = 1u << 1,
    Italic = 1u << 2,
    Underline = 1u << 3,
    DoubleUnderline = 1u << 4,
    Undercurl = 1u << 5,
    DottedUnderline = 1u << 6,
    DashedUnderline = 1u << 7,
    WrapLine = 1u << 8, // the line continues on the next one (soft wrap)
    WideChar = 1u << 9, // a double-width character; the next cell is its spacer
    WideCharSpacer = 1u << 10, // the second column of a double-width character
    Dim = 1u << 11,
    Hidden = 1u << 12,
    Strikeout = 1u << 13,
    LeadingWideCharSpacer = 1u << 14, // blank end of a line whose wide character wrapped
};

using CellFlags = std::uint16_t;

constexpr bool has_flag(CellFlags flags, CellFlag flag)
{
    return (flags & std::uint16_t(flag)) != 0;
}

// What few cells carry: kept apart, in the terminal's pool, so that ordinary cells stay
// small and plain to copy.
struct CellExtra {
    std::shared_ptr<const std::string> hyperlink; // the URI of an OSC 8 link
    std::optional<CellColor> underline_color;

    bool operator==(const CellExtra&) const = default;
};

struct Cell {
    char32_t character = U' ';
    CellColor foreground = NamedColor::Foreground;
    CellColor background = NamedColor::Background;
    CellFlags flags = 0;
    const CellExtra* extra = nullptr; // owned by the terminal; valid while a cell uses it

    // A blank cell with nothing but the default colours.
    bool is_default_blank() const
    {
        const auto* fg = std::get_if<NamedColor>(&foreground);
        const auto* bg = std::get_if<NamedColor>(&background);
        return character == U' ' && flags == 0 && !extra && fg && *fg == NamedColor::Foreground && bg
            && *bg == NamedColor::Background;
    }
};

} // namespace terminal::core
