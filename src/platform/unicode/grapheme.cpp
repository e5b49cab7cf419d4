#include "platform/unicode/grapheme.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/unicode/utf8.h"

namespace platform::unicode {

namespace {

// Bytes read on each side of the offset; real clusters are far shorter.
constexpr std::size_t kReach = 128;

bool is_continuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The start of the character holding `pos`, by the one decoding policy: a stray
// continuation byte is a character of its own.
std::size_t character_start_at_or_before(std::string_view text, std::size_t pos)
{
    if (pos >= text.size())
        return text.size();
    for (std::size_t back = 1; back <= 3 && back <= pos && is_continuation(text[pos - back + 1]); ++back) {
        const std::size_t lead = pos - back;
        if (!is_continuation(text[lead]))
            return decode_utf8(text, lead).length > back ? lead : pos;
    }
    return pos;
}

std::size_t character_start_at_or_after(std::string_view text, std::size_t pos)
{
    const std::size_t start = character_start_at_or_before(text, pos);
    return start == pos || start >= text.size() ? start : start + decode_utf8(text, start).length;
}

struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

enum class Direction { Before, After };

// The cluster boundary nearest `pos` in `direction`, looking `kReach` bytes around it;
// `pos` is a character start.
std::size_t cluster_boundary(std::string_view text, std::size_t pos, Direction direction)
{
    if (pos == 0 || pos >= text.size())
        return pos;
    const std::size_t lo = character_start_at_or_before(text, pos - std::min(pos, kReach));
    const std::size_t hi = character_start_at_or_before(text, std::min(text.size(), pos + kReach));
    const std::string_view window = text.substr(lo, hi - lo);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, UTextCloser> utext(
        utext_openUTF8(nullptr, window.data(), static_cast<std::int64_t>(window.size()), &status));
    std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
    if (U_SUCCESS(status))
        ubrk_setUText(iterator.get(), utext.get(), &status);
    if (U_FAILURE(status))
        return pos;
    const auto offset = static_cast<std::int32_t>(pos - lo);
    if (ubrk_isBoundary(iterator.get(), offset))
        return pos;
    const std::int32_t found = direction == Direction::Before ? ubrk_preceding(iterator.get(), offset)
                                                              : ubrk_following(iterator.get(), offset);
    // The window's ends are boundaries only where the text ends.
    const bool at_window_end = found == UBRK_DONE || (found == 0 && lo > 0)
        || (static_cast<std::size_t>(found) == window.size() && hi < text.size());
    if (at_window_end)
        return pos;
    return lo + static_cast<std::size_t>(found);
}

} // namespace

std::size_t grapheme_boundary_at_or_before(std::string_view text, std::size_t pos)
{
    return cluster_boundary(text, character_start_at_or_before(text, pos), Direction::Before);
}

std::size_t grapheme_boundary_at_or_after(std::string_view text, std::size_t pos)
{
    return cluster_boundary(text, character_start_at_or_after(text, pos), Direction::After);
}

} // namespace platform::unicode
