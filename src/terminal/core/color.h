#pragma once

// Cell colours as the terminal state keeps them, and the table of colours that programs
// override with colour-setting control sequences.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

namespace terminal::core {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    bool operator==(const Rgb&) const = default;
};

// Colours by role. 0–15 are the ANSI colours (black, red, green, yellow, blue, magenta,
// cyan, white, then the bright forms); the numbers double as override-table slots.
enum class NamedColor : std::uint16_t {
    Black = 0,
    Red,
    Green,
    Yellow,
    Blue,
    Magenta,
    Cyan,
    White,
    BrightBlack,
    BrightRed,
    BrightGreen,
    BrightYellow,
    BrightBlue,
    BrightMagenta,
    BrightCyan,
    BrightWhite,
    Foreground = 256,
    Background = 257,
    Cursor = 258,
    DimBlack = 259,
    DimRed,
    DimGreen,
    DimYellow,
    DimBlue,
    DimMagenta,
    DimCyan,
    DimWhite,
    BrightForeground = 267,
    DimForeground = 268,
};

// An entry of the 256-colour table.
struct IndexedColor {
    std::uint8_t index = 0;

    bool operator==(const IndexedColor&) const = default;
};

using CellColor = std::variant<NamedColor, Rgb, IndexedColor>;

// Slots 0–255 the 256-colour table, then the named colours 256–268.
inline constexpr std::size_t kColorSlots = 269;
using ColorOverrides = std::array<std::optional<Rgb>, kColorSlots>;

} // namespace terminal::core
