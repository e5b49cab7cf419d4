#pragma once

// A strict pull parser over one JSON text (RFC 8259): it hands out values one token at a
// time so that records can be read straight into their fields, repeated keys noticed and
// unknown values skipped without building a document. Strings must be well-formed UTF-8;
// numbers follow the JSON grammar exactly (no leading zeros, "+", "NaN" or hex).
//
// Every failure is an `Error` whose message ends with where it happened: the path of keys
// and indexes from the top-level value (`pullRequest.labels[0]`) and the line and column.
// A parser is used by one thread; after an error it must not be used again.

#include "platform/base/error.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::json {

enum class Kind { Null, Boolean, Number, String, Array, Object };

// "null", "boolean", "number", "string", "array", "object".
[[nodiscard]] std::string_view kind_name(Kind kind);

class Parser {
public:
    // Nesting deeper than this fails instead of exhausting the stack.
    static constexpr std::size_t kMaxDepth = 128;

    // `text` must outlive the parser.
    explicit Parser(std::string_view text)
        : text_(text)
    {
    }

    // The kind of the next value, after skipping white space; consumes nothing else.
    [[nodiscard]] Result<Kind> peek();

    [[nodiscard]] Result<void> read_null();
    [[nodiscard]] Result<bool> read_bool();
    [[nodiscard]] Result<std::string> read_string();
    // A plain integer (no fraction, no exponent) in the range of the type; "-0" reads as 0.
    [[nodiscard]] Result<std::uint64_t> read_u64();
    [[nodiscard]] Result<std::int64_t> read_i64();
    // Skips one well-formed value of any kind, nested values included.
    [[nodiscard]] Result<void> skip_value();

    // Objects: `begin_object`, then `next_key` until it gives no key (the closing brace
    // is then consumed); after each key the caller reads or skips exactly one value.
    [[nodiscard]] Result<void> begin_object();
    [[nodiscard]] Result<std::optional<std::string>> next_key();

    // Arrays: `begin_array`, then `next_element` until it gives false (the closing
    // bracket is then consumed); after each true the caller reads or skips one value.
    [[nodiscard]] Result<void> begin_array();
    [[nodiscard]] Result<bool> next_element();

    // Succeeds when only white space is left after the top-level value.
    [[nodiscard]] Result<void> finish();

    // An error with `message` and the current location appended.
    [[nodiscard]] Error error(std::string_view message) const;

private:
    struct Level {
        bool is_object = false;
        bool first = true;
        std::string key;
        std::size_t index = 0;
    };

    void skip_white_space();
    [[nodiscard]] bool at_end() const { return position_ >= text_.size(); }
    [[nodiscard]] char current() const { return text_[position_]; }
    [[nodiscard]] Result<void> expect_literal(std::string_view literal);
    [[nodiscard]] Result<void> push(bool is_object);
    // Scans a number token; on success `token` holds its text.
    struct NumberToken {
        std::string_view text;
        bool negative = false;
        bool integral = true;
        std::string_view digits; // the integer part, without sign
    };
    [[nodiscard]] Result<NumberToken> scan_number();
    [[nodiscard]] Result<void> append_escape(std::string& out);
    [[nodiscard]] Result<void> append_utf8_sequence(std::string& out);
    [[nodiscard]] Result<std::uint32_t> read_hex4();
    [[nodiscard]] std::string location() const;

    std::string_view text_;
    std::size_t position_ = 0;
    std::vector<Level> levels_;
};

} // namespace platform::json
