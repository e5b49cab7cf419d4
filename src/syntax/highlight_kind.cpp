/*
 * Turns the dotted capture names of highlight queries into small numbers, and kinds back into
 * text. A capture name is split at its dots and compared with a table of recognised names; the
 * position of the best match is its highlight index, which a second, parallel table turns into the
 * kind byte. The tables are constant and the functions keep no state, but the tables depend on
 * each other by position alone, so they must be edited together.
 */
#include "syntax/highlight_kind.h"

#include <vector>

namespace syntax {

// Inserting or moving a name shifts the index of those after it, so kHighlightIndexKinds needs the
// same change.
const std::array<std::string_view, kRecognizedNameCount> kRecognizedCaptureNames = {
    "keyword",
    "keyword.control",
    "keyword.operator.regex",
    "function",
    "function.definition",
    "function.method",
    "function.special",
    "function.special.definition",
    "type",
    "type.builtin",
    "type.interface",
    "type.class",
    "type.name",
    "string",
    "string.escape",
    "escape",
    "string.regex",
    "string.special.key",
    "number",
    "boolean",
    "comment",
    "comment.doc",
    "variable",
    "variable.special",
    "variable.parameter",
    "property",
    "property.name",
    "constant",
    "constant.builtin",
    "operator",
    "punctuation",
    "punctuation.bracket",
    "punctuation.delimiter",
    "punctuation.special",
    "attribute",
    "lifetime",
    "embedded",
    "constructor",
    "nested",
    "text.title",
    "text.literal",
    "text.uri",
    "text.reference",
    "none",
    "tag",
    "tag.error",
    "string.special",
    "label",
    "character.special",
    "tag.delimiter",
    "tag.attribute",
};

// Several names may share a kind: "constructor" at index 37 gives 5, the same as "type". An entry
// left out would not fail to compile: the array's tail would be filled with 0, which is Keyword.
const std::array<std::uint8_t, kRecognizedNameCount> kHighlightIndexKinds = {
    0,
    1,
    1,
    2,
    2,
    3,
    4,
    4,
    5,
    6,
    7,
    8,
    5,
    9,
    10,
    10,
    11,
    20,
    12,
    13,
    14,
    15,
    17,
    18,
    19,
    20,
    20,
    21,
    22,
    16,
    23,
    24,
    25,
    26,
    27,
    28,
    29,
    5,
    17,
    0,
    9,
    9,
    21,
    kNoHighlightKind,
    0,
    18,
    9,
    18,
    26,
    23,
    27,
};

namespace {

// The parts are views into the caller's characters and must not outlive them. An empty name gives
// one empty part, not an empty list.
std::vector<std::string_view> split_parts(std::string_view name)
{
    std::vector<std::string_view> parts;
    while (true) {
        auto dot = name.find('.');
        parts.push_back(name.substr(0, dot));
        // Without a dot, substr took the whole remainder, so the last part is already stored.
        if (dot == std::string_view::npos)
            return parts;
        name.remove_prefix(dot + 1);
    }
}

bool contains(const std::vector<std::string_view>& parts, std::string_view part)
{
    for (auto candidate : parts)
        if (candidate == part)
            return true;
    return false;
}

} // namespace

// Part order plays no role, and extra parts in the capture do no harm: "function.method.builtin"
// first matches "function" with one part, then "function.method" with two, and ends at index 5.
std::optional<std::size_t> match_capture_name(std::string_view capture_name)
{
    auto capture_parts = split_parts(capture_name);
    std::optional<std::size_t> best;
    std::size_t best_length = 0;
    for (std::size_t index = 0; index < kRecognizedNameCount; ++index) {
        auto parts = split_parts(kRecognizedCaptureNames[index]);
        bool all_found = true;
        for (auto part : parts)
            all_found = all_found && contains(capture_parts, part);
        // The strict comparison lets the earlier name keep a tie: "string.special.regex" stays
        // with "string.regex" although "string.special" comes later with two parts as well.
        if (all_found && parts.size() > best_length) {
            best = index;
            best_length = parts.size();
        }
    }
    return best;
}

std::string_view highlight_kind_name(HighlightKind kind)
{
    // Ordered by HighlightKind's values, not like kRecognizedCaptureNames: "operator" stands at 16
    // here.
    static constexpr std::array<std::string_view, kHighlightKindCount> names = {
        "keyword",
        "keyword.control",
        "function",
        "function.method",
        "function.special",
        "type",
        "type.builtin",
        "type.interface",
        "type.class",
        "string",
        "string.escape",
        "string.regex",
        "number",
        "boolean",
        "comment",
        "comment.doc",
        "operator",
        "variable",
        "variable.special",
        "variable.parameter",
        "property",
        "constant",
        "constant.builtin",
        "punctuation",
        "punctuation.bracket",
        "punctuation.delimiter",
        "punctuation.special",
        "attribute",
        "lifetime",
        "embedded",
    };
    auto index = static_cast<std::size_t>(kind);
    // The bounds check also covers kNoHighlightKind, whose value 30 is one past the last name.
    return index < names.size() ? names[index] : std::string_view("none");
}

} // namespace syntax
