/*
 * Normalises a version text by splitting it on dots, parsing each part as a number and printing
 * the numbers again. A failure at any stage returns the caller's original text.
 */
#include "workspace/core/build_version.h"

#include "workspace/core/unicode_text.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

namespace workspace::app_update {
namespace {

std::optional<uint64_t> parse_part(std::string_view part)
{
    // Drops a single sign: "+5" parses as 5, while "++5" fails the digit check.
    if (part.starts_with('+'))
        part.remove_prefix(1);
    if (part.empty())
        return std::nullopt;
    for (char c : part) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    uint64_t value = 0;
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // Digits alone can still overflow: 18446744073709551616 is one past the 64-bit limit and gives
    // no number.
    if (error != std::errc {} || end != part.data() + part.size())
        return std::nullopt;
    return value;
}

std::vector<std::string_view> split_on_dots(std::string_view text)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        // Empty pieces are kept, so "1..2" gives "1", "" and "2"; the count passes, but the empty
        // part then fails to parse.
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

} // namespace

std::string resolved_build_version(std::string_view version)
{
    std::string_view text = trim_unicode_whitespace(version);
    if (text.starts_with('v'))
        text.remove_prefix(1);
    auto parts = split_on_dots(text);
    if (parts.size() != 3)
        return std::string(version);
    std::string out;
    for (auto part : parts) {
        auto number = parse_part(part);
        if (!number)
            return std::string(version);
        if (!out.empty())
            out += '.';
        out += std::to_string(*number);
    }
    return out;
}

} // namespace workspace::app_update
