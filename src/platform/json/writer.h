#pragma once

// Builds compact JSON text (no blanks, no line breaks) in the order values are given.
// Strings are written as UTF-8 with escapes only for '"', '\' and control characters;
// bytes that are not UTF-8 are written as U+FFFD, so the result is always valid JSON.
// The caller keeps the nesting well-formed: a key before each value inside an object,
// every begin matched by its end.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::json {

class Writer {
public:
    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);

    void null();
    void boolean(bool value);
    void u64(std::uint64_t value);
    void i64(std::int64_t value);
    void string(std::string_view value);

    // The text written so far; the writer is empty afterwards.
    [[nodiscard]] std::string take();

private:
    void before_value();
    void append_quoted(std::string_view text);

    std::string out_;
    struct Level {
        bool is_object = false;
        bool has_member = false;
    };
    std::vector<Level> levels_;
    bool after_key_ = false;
};

} // namespace platform::json
