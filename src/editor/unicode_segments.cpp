/*
 * Segments UTF-8 text with ICU break iterators and takes back the cuts that ICU's dictionaries
 * make. Both segmentation functions get their offsets from icu_boundaries. word_segments then
 * passes each segment that starts with a dictionary-script character to split_dictionary_segment,
 * which recuts it at the offsets from grapheme_boundaries and uses decode_at to recognise
 * Katakana. If ICU reports an error, the text is treated as one piece.
 */
#include "editor/unicode_segments.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>

namespace editor::unicode {

namespace {

struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// Boundaries of `type` with their rule statuses; 0 first and the size last.
std::vector<std::pair<size_t, int32_t>> icu_boundaries(UBreakIteratorType type, std::string_view text)
{
    // Empty text yields just the single 0, so callers that walk pairs of neighbouring boundaries
    // produce no segments.
    std::vector<std::pair<size_t, int32_t>> out { { 0, 0 } };
    if (text.empty())
        return out;
    // One status serves all the calls: ICU functions do nothing when handed a failed status, so
    // the check after setUText covers every step.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, UTextCloser> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator(ubrk_open(type, "", nullptr, 0, &status));
    if (U_SUCCESS(status))
        ubrk_setUText(iterator.get(), utext.get(), &status);
    if (U_FAILURE(status)) {
        out.push_back({ text.size(), 0 });
        return out;
    }
    for (int32_t at = ubrk_next(iterator.get()); at != UBRK_DONE; at = ubrk_next(iterator.get()))
        out.push_back({ static_cast<size_t>(at), ubrk_getRuleStatus(iterator.get()) });
    if (out.back().first != text.size())
        out.push_back({ text.size(), 0 });
    return out;
}

// Scripts whose words ICU finds with a dictionary; the plain rules join none of their
// letters (Katakana excepted, which the rules keep together).
bool dictionary_script(char32_t c)
{
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
    switch (script) {
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_THAI:
    case USCRIPT_LAO:
    case USCRIPT_KHMER:
    case USCRIPT_MYANMAR:
        return true;
    default:
        return false;
    }
}

bool katakana(char32_t c)
{
    UErrorCode status = U_ZERO_ERROR;
    // U+30FC, the prolonged sound mark, belongs to the Common script, so the script test alone
    // would separate it from the Katakana it lengthens.
    return uscript_getScript(static_cast<UChar32>(c), &status) == USCRIPT_KATAKANA || c == 0x30FC;
}

// Recuts a segment that a dictionary built: one segment per grapheme cluster, except
// that Katakana clusters stay together.
void split_dictionary_segment(
    std::string_view text, size_t start, size_t end, std::vector<std::pair<size_t, size_t>>& out)
{
    // The cluster offsets are relative to the segment, hence the `start +` below. The loop leaves
    // out the last boundary, which is the segment's end and is closed after the loop.
    auto clusters = grapheme_boundaries(text.substr(start, end - start));
    size_t piece = start;
    bool previous_katakana = false;
    for (size_t i = 0; i + 1 < clusters.size(); ++i) {
        size_t at = start + clusters[i];
        bool is_katakana = katakana(decode_at(text, at));
        // Cuts before each cluster unless it and the one before are both Katakana. For one Han
        // character followed by two Katakana, three bytes each, the result is {0, 3} and {3, 9}.
        if (at > piece && !(is_katakana && previous_katakana)) {
            out.push_back({ piece, at });
            piece = at;
        }
        previous_katakana = is_katakana;
    }
    out.push_back({ piece, end });
}

} // namespace

// `at` must be less than the text's size, because U8_NEXT reads that byte without a check. The
// macro moves past a malformed sequence too, so `next` always advances.
char32_t decode_at(std::string_view text, size_t at, size_t* next)
{
    UChar32 c = 0;
    int32_t i = static_cast<int32_t>(at);
    U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
    if (next)
        *next = static_cast<size_t>(i);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

bool is_whitespace(char32_t c)
{
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_identifier_char(char32_t c)
{
    if (c == '_' || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC))
        return true;
    auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::vector<size_t> grapheme_boundaries(std::string_view text)
{
    std::vector<size_t> out;
    for (const auto& [at, status] : icu_boundaries(UBRK_CHARACTER, text))
        out.push_back(at);
    return out;
}

std::vector<std::pair<size_t, size_t>> word_segments(std::string_view text)
{
    std::vector<std::pair<size_t, size_t>> out;
    auto bounds = icu_boundaries(UBRK_WORD, text);
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        size_t start = bounds[i].first, end = bounds[i + 1].first;
        if (start >= end)
            continue;
        // Only the first character decides, so a segment that begins with Katakana or Latin
        // letters is kept whole.
        if (dictionary_script(decode_at(text, start)))
            split_dictionary_segment(text, start, end, out);
        else
            out.push_back({ start, end });
    }
    return out;
}

} // namespace editor::unicode
