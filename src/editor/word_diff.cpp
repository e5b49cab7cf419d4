/*
 * Finds the words that differ between the old and new text of a changed row, as byte ranges with a
 * highlight colour. word_diff_for_line is the entry: a SplitPair row carries both sides itself,
 * while for an inline row inline_word_diff looks up the partner among the neighbouring rows. Both
 * paths strip line breaks and call word_diff_ranges, which splits the texts into tokens, matches
 * them by longest common subsequence and merges the unmatched ones. The offsets therefore refer to
 * the stripped text.
 */
#include "editor/word_diff.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace editor {

namespace {

using projection::DisplayLine;
using projection::DocumentLine;
using projection::LineStatus;
using projection::RemovedLine;
using projection::SplitPair;
using projection::Staging;

// Limit for the old and new text together. It bounds the matching table, whose size grows with the
// product of the two token counts.
constexpr size_t kMaxWordDiffBytes = 2048;

struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// Word-boundary offsets (bytes) of `text`, 0 and the length included.
std::vector<size_t> word_boundaries(std::string_view text)
{
    std::vector<size_t> out { 0 };
    if (text.empty())
        return out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, UTextCloser> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator(ubrk_open(UBRK_WORD, "", nullptr, 0, &status));
    if (U_SUCCESS(status))
        ubrk_setUText(iterator.get(), utext.get(), &status);
    // If ICU fails, the whole text becomes one segment; cut_segment can still split it at sub-word
    // starts.
    if (U_FAILURE(status)) {
        out.push_back(text.size());
        return out;
    }
    for (int32_t at = ubrk_next(iterator.get()); at != UBRK_DONE; at = ubrk_next(iterator.get()))
        out.push_back(static_cast<size_t>(at));
    if (out.back() != text.size())
        out.push_back(text.size());
    return out;
}

enum class CharClass { Underscore, Lower, Upper, Digit, Other };

// The ASCII comparisons come first and spare common characters the property lookup. Letters
// without case, such as Han, end up as Other.
CharClass classify(UChar32 c)
{
    if (c == '_')
        return CharClass::Underscore;
    if ((c >= 'a' && c <= 'z') || u_hasBinaryProperty(c, UCHAR_LOWERCASE))
        return CharClass::Lower;
    if ((c >= 'A' && c <= 'Z') || u_hasBinaryProperty(c, UCHAR_UPPERCASE))
        return CharClass::Upper;
    if (c >= '0' && c <= '9')
        return CharClass::Digit;
    // U+00B2 is the first number character beyond the ASCII digits, so the category lookup is
    // needless below it.
    if (c >= 0xB2) {
        auto type = u_charType(c);
        if (type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER)
            return CharClass::Digit;
    }
    return CharClass::Other;
}

// A malformed sequence counts as non-whitespace, so a segment containing one is kept for
// comparison.
bool all_whitespace(std::string_view segment)
{
    size_t i = 0;
    while (i < segment.size()) {
        UChar32 c;
        U8_NEXT(segment.data(), i, segment.size(), c);
        if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE))
            return false;
    }
    return true;
}

// Cuts one word segment at sub-word starts.
void cut_segment(std::string_view segment, size_t offset, std::vector<WordToken>& out)
{
    struct Char {
        size_t at;
        CharClass kind;
    };
    // Byte offset and class of each character, so that cuts fall on character starts and the loop
    // can look one character back and one ahead.
    std::vector<Char> chars;
    for (size_t i = 0; i < segment.size();) {
        size_t at = i;
        UChar32 c;
        U8_NEXT(segment.data(), i, segment.size(), c);
        chars.push_back({ at, c < 0 ? CharClass::Other : classify(c) });
    }
    size_t start = 0;
    for (size_t i = 1; i < chars.size(); ++i) {
        CharClass p = chars[i - 1].kind, c = chars[i].kind;
        bool next_lower = i + 1 < chars.size() && chars[i + 1].kind == CharClass::Lower;
        // Cuts around every underscore, where digits begin or end, and at an upper-case letter
        // after a lower-case one. In a run of capitals the last one starts a new token if a
        // lower-case letter follows: "parseHTMLDoc2" gives "parse", "HTML", "Doc" and "2", and
        // "foo_bar" gives "foo", "_" and "bar".
        bool cut = p == CharClass::Underscore || c == CharClass::Underscore
            || (c == CharClass::Digit && p != CharClass::Digit) || (p == CharClass::Digit && c != CharClass::Digit)
            || (c == CharClass::Upper && p == CharClass::Lower)
            || (c == CharClass::Upper && p == CharClass::Upper && next_lower);
        if (!cut)
            continue;
        size_t at = chars[i].at;
        out.push_back({ std::string(segment.substr(start, at - start)), { offset + start, offset + at } });
        start = at;
    }
    // The remainder always becomes a token, so the tokens cover the segment without gaps. The
    // caller skips empty segments, which would otherwise yield an empty token here.
    out.push_back({ std::string(segment.substr(start)), { offset + start, offset + segment.size() } });
}

std::string line_text(const buffer::TextBuffer& text, uint64_t line)
{
    return clean_line_text(text.line_content(line).value_or(std::string()));
}

// Turns an empty list into nullopt, so a row with nothing to highlight gets no colour either.
std::optional<RowWordDiff> chosen(std::vector<ByteRange> ranges, gui::Hsla color)
{
    if (ranges.empty())
        return std::nullopt;
    return RowWordDiff { std::move(ranges), color };
}

gui::Hsla removed_color(bool dark)
{
    return dark ? gui::hsla(0, 0.65f, 0.28f, 0.8f) : gui::hsla(0, 0.55f, 0.85f, 0.7f);
}

gui::Hsla added_color(bool dark)
{
    return dark ? gui::hsla(1.0f / 3, 0.6f, 0.28f, 0.8f) : gui::hsla(1.0f / 3, 0.55f, 0.85f, 0.7f);
}

// The staging key of a row that may take part in an inline pairing block.
std::optional<Staging> inline_block_key(const DisplayLine& row)
{
    if (const auto* removed = std::get_if<RemovedLine>(&row))
        return removed->unstaged ? Staging::Unstaged : Staging::Staged;
    // Any other row, including an added line with Staging::None, has no key and so ends a block.
    if (const auto* line = std::get_if<DocumentLine>(&row))
        if (line->status == LineStatus::Added && line->unstaged != Staging::None)
            return line->unstaged;
    return std::nullopt;
}

// Pairs the k-th removed row of a block with its k-th added row and returns the side that `row`
// shows. With rows 10 to 12 removed and 13 and 14 added, row 11 has k = 1 and is compared with row
// 14; row 12 has k = 2, finds no partner and gets nullopt. `line` must be the projection's entry
// at `row`.
std::optional<RowWordDiff> inline_word_diff(uint64_t row, const DisplayLine& line,
    const projection::Projection& projection, const buffer::TextBuffer& text, bool dark)
{
    auto key = inline_block_key(line);
    if (!key)
        return std::nullopt;
    const auto& rows = projection.lines;
    // A block is an unbroken run of rows with the same staging key, so staged and unstaged changes
    // are never paired. The bounds test also ends the downward search at the last row.
    auto in_block = [&](uint64_t r) { return r < rows.size() && inline_block_key(rows[r]) == key; };
    uint64_t first = row;
    while (first > 0 && in_block(first - 1))
        --first;
    uint64_t end = row + 1;
    while (in_block(end))
        ++end;
    std::vector<uint64_t> removed, added;
    for (uint64_t r = first; r < end; ++r)
        (std::holds_alternative<RemovedLine>(rows[r]) ? removed : added).push_back(r);
    bool is_removed = std::holds_alternative<RemovedLine>(line);
    const auto& own = is_removed ? removed : added;
    auto k = static_cast<size_t>(std::find(own.begin(), own.end(), row) - own.begin());
    if (k >= std::min(removed.size(), added.size()))
        return std::nullopt;
    // Neither std::get can throw: only removed and document lines have a key, and the two lists
    // were split by that type.
    std::string old_text = clean_line_text(std::get<RemovedLine>(rows[removed[k]]).text.view());
    std::string new_text = line_text(text, std::get<DocumentLine>(rows[added[k]]).doc_line);
    auto [old_ranges, new_ranges] = word_diff_ranges(old_text, new_text);
    if (is_removed)
        return chosen(std::move(old_ranges), removed_color(dark));
    return chosen(std::move(new_ranges), added_color(dark));
}

} // namespace

std::string clean_line_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\n' && c != '\r')
            out.push_back(c);
    return out;
}

std::vector<WordToken> word_tokens(std::string_view text, bool include_whitespace)
{
    std::vector<WordToken> out;
    auto bounds = word_boundaries(text);
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        std::string_view segment = text.substr(bounds[i], bounds[i + 1] - bounds[i]);
        if (segment.empty() || (!include_whitespace && all_whitespace(segment)))
            continue;
        // The segment's start is passed along so that token ranges count from the beginning of
        // `text`.
        cut_segment(segment, bounds[i], out);
    }
    return out;
}

// Joins ranges that overlap or touch: {0, 3}, {3, 5}, {7, 9} become {0, 5}, {7, 9}. Sorting comes
// first because each range is compared only with the last one written.
std::vector<ByteRange> merge_ranges(std::vector<ByteRange> ranges)
{
    std::stable_sort(
        ranges.begin(), ranges.end(), [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
    std::vector<ByteRange> out;
    for (const auto& range : ranges) {
        if (!out.empty() && range.first <= out.back().second)
            out.back().second = std::max(out.back().second, range.second);
        else
            out.push_back(range);
    }
    return out;
}

std::pair<std::vector<ByteRange>, std::vector<ByteRange>> word_diff_ranges_impl(
    std::string_view old_text, std::string_view new_text, bool include_whitespace)
{
    auto old_tokens = word_tokens(old_text, include_whitespace);
    auto new_tokens = word_tokens(new_text, include_whitespace);
    size_t n = old_tokens.size(), m = new_tokens.size();
    std::vector<bool> old_matched(n, false), new_matched(m, false);
    if (n > 0 && m > 0) {
        // Cell (i, j) holds the length of the longest common subsequence of the first i old and
        // first j new tokens. Row 0 and column 0 stay 0, which lets the loop read its neighbours
        // without bounds checks.
        std::vector<uint64_t> d((n + 1) * (m + 1), 0);
        auto at = [&](size_t i, size_t j) -> uint64_t& { return d[i * (m + 1) + j]; };
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < m; ++j)
                at(i + 1, j + 1)
                    = old_tokens[i].text == new_tokens[j].text ? at(i, j) + 1 : std::max(at(i, j + 1), at(i + 1, j));
        // Walks back from the full texts and marks the matched tokens. For "foo bar" against "foo
        // baz bar", "bar" matches, "baz" is skipped because cell (0, 2) = 0 is less than (1, 1) =
        // 1, and then "foo" matches, leaving "baz" as the new range {4, 7}. On a tie the old token
        // is skipped.
        size_t i = n, j = m;
        while (i > 0 && j > 0) {
            if (old_tokens[i - 1].text == new_tokens[j - 1].text) {
                old_matched[--i] = true;
                new_matched[--j] = true;
            } else if (at(i - 1, j) < at(i, j - 1)) {
                --j;
            } else {
                --i;
            }
        }
    }
    std::vector<ByteRange> old_ranges, new_ranges;
    for (size_t i = 0; i < n; ++i)
        if (!old_matched[i])
            old_ranges.push_back(old_tokens[i].range);
    for (size_t j = 0; j < m; ++j)
        if (!new_matched[j])
            new_ranges.push_back(new_tokens[j].range);
    return { merge_ranges(std::move(old_ranges)), merge_ranges(std::move(new_ranges)) };
}

std::pair<std::vector<ByteRange>, std::vector<ByteRange>> word_diff_ranges(
    std::string_view old_text, std::string_view new_text)
{
    // Subtracting instead of adding the sizes cannot overflow, as the test before it ensures
    // old_text fits the limit. Sizes 1500 and 600 are rejected because 600 exceeds 548. Equal and
    // oversized texts both give two empty lists.
    if (old_text == new_text || old_text.size() > kMaxWordDiffBytes
        || new_text.size() > kMaxWordDiffBytes - old_text.size())
        return {};
    // Whitespace is left out at first so that it does not clutter a real word change. If no word
    // differs, the change lies in the spacing, and the second pass compares whitespace tokens too.
    auto result = word_diff_ranges_impl(old_text, new_text, false);
    if (!result.first.empty() || !result.second.empty())
        return result;
    return word_diff_ranges_impl(old_text, new_text, true);
}

std::optional<RowWordDiff> word_diff_for_line(uint64_t row, const DisplayLine& line, PaneSide side,
    const projection::Projection* projection, const buffer::TextBuffer& text, bool dark)
{
    // A split row needs no neighbours: the old side comes from the row itself and the new side
    // from the document's current line.
    if (const auto* pair = std::get_if<SplitPair>(&line)) {
        if (side == PaneSide::Inline)
            return std::nullopt;
        auto [old_ranges, new_ranges]
            = word_diff_ranges(clean_line_text(pair->removed_text.view()), line_text(text, pair->doc_line));
        if (side == PaneSide::Right)
            return chosen(std::move(new_ranges), added_color(dark));
        return chosen(std::move(old_ranges), removed_color(dark));
    }
    // Inline pairing has to look at neighbouring rows, so without a projection there is no
    // highlight.
    if (side != PaneSide::Inline || !projection)
        return std::nullopt;
    return inline_word_diff(row, line, *projection, text, dark);
}

} // namespace editor
