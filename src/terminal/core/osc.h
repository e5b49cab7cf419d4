#pragma once

// Values carried by OSC strings.

#include "terminal/core/color.h"

#include <optional>
#include <string>
#include <string_view>

namespace terminal::core {

// An X11 colour: "rgb:R/G/B" with 1–4 hex digits per channel, or "#RGB",
// "#RRGGBB", "#RRRGGGBBB", "#RRRRGGGGBBBB". Anything else (a "?" query too) is absent.
std::optional<Rgb> parse_x11_color(std::string_view text);

// Standard Base64 with optional padding; absent on any other character.
std::optional<std::string> decode_base64(std::string_view text);

} // namespace terminal::core
