#pragma once

// Grapheme cluster boundaries (extended clusters, UAX #29) near a byte offset of UTF-8
// text, for cutting outside text where a reader sees the cut: never between a letter and
// its accents, inside an emoji sequence or inside a character. Only a short stretch around
// the offset is read, so a cut costs the same in a text of any length; a cluster longer
// than that stretch (a pile of combining marks) is cut between its characters.

#include <cstddef>
#include <string_view>

namespace platform::unicode {

// The last cluster boundary at or before `pos` (clamped to `text.size()`).
[[nodiscard]] std::size_t grapheme_boundary_at_or_before(std::string_view text, std::size_t pos);
// The first cluster boundary at or after `pos` (clamped to `text.size()`).
[[nodiscard]] std::size_t grapheme_boundary_at_or_after(std::string_view text, std::size_t pos);

} // namespace platform::unicode
