#pragma once

// The highlight kinds that spans carry and the capture names that map to them. The
// numbers are a stored format: consumers index their colours by the byte value.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace syntax {

enum class HighlightKind : std::uint8_t {
    Keyword = 0,
    KeywordControl = 1,
    Function = 2,
    FunctionMethod = 3,
    FunctionSpecial = 4,
    Type = 5,
    TypeBuiltin = 6,
    TypeInterface = 7,
    TypeClass = 8,
    String = 9,
    StringEscape = 10,
    StringRegex = 11,
    Number = 12,
    Boolean = 13,
    Comment = 14,
    CommentDoc = 15,
    Operator = 16,
    Variable = 17,
    VariableSpecial = 18,
    VariableParameter = 19,
    Property = 20,
    Constant = 21,
    ConstantBuiltin = 22,
    Punctuation = 23,
    PunctuationBracket = 24,
    PunctuationDelimiter = 25,
    PunctuationSpecial = 26,
    Attribute = 27,
    Lifetime = 28,
    Embedded = 29,
};

inline constexpr std::size_t kHighlightKindCount = 30;
// Marks a capture that must produce no span ("none"); never stored in a span.
inline constexpr std::uint8_t kNoHighlightKind = 30;

// One highlighted byte range [start, end) of the highlighted text.
struct HighlightSpan {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    HighlightKind kind = HighlightKind::Keyword;

    bool operator==(const HighlightSpan&) const = default;
};

// The recognised capture names, in the order that decides ties; a name's position is
// its highlight index.
inline constexpr std::size_t kRecognizedNameCount = 51;
extern const std::array<std::string_view, kRecognizedNameCount> kRecognizedCaptureNames;
// Kind byte for each highlight index (kNoHighlightKind for "none").
extern const std::array<std::uint8_t, kRecognizedNameCount> kHighlightIndexKinds;

// The highlight index a query capture name resolves to: the recognised name all of whose
// dot-separated parts occur among the capture's parts, the one with most parts winning
// and the earlier one on a tie; none when no recognised name matches.
std::optional<std::size_t> match_capture_name(std::string_view capture_name);

// Text form of a kind ("keyword", "string.escape", ...) for logs and test snapshots.
std::string_view highlight_kind_name(HighlightKind kind);

} // namespace syntax
