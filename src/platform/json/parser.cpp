/*
 * Reads JSON by moving one cursor, position_, forward over the caller's text, while levels_ holds
 * one entry for each array or object still open. The value readers call peek() first, which skips
 * white space and judges the kind from one character, and then consume the token. begin_object and
 * begin_array push a level, next_key and next_element step through it and pop it at the closing
 * bracket. error() builds its path from those levels and its line and column from position_, so
 * where the cursor stands when an error is made decides what the message says.
 */
#include "platform/json/parser.h"

#include "platform/unicode/utf8.h"

#include <cassert>
#include <limits>

namespace platform::json {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

std::string describe_char(char c)
{
    // Unsigned, so that a byte of 0x80 or more cannot turn negative and index kHex out of bounds:
    // 0xef gives 14 and 15, printed as "byte 0xef".
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f)
        return std::string("'") + c + "'";
    static constexpr char kHex[] = "0123456789abcdef";
    return std::string("byte 0x") + kHex[byte >> 4] + kHex[byte & 0xf];
}

// Magnitude of a digit run, or none when it does not fit in 64 bits.
std::optional<std::uint64_t> parse_magnitude(std::string_view digits)
{
    std::uint64_t value = 0;
    for (char c : digits) {
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, because unsigned overflow would wrap silently. With value
        // 1844674407370955161, a next digit of 5 still fits and gives the 64-bit maximum, while
        // for 6 the limit drops to 1844674407370955160 and the result is none.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

std::string_view kind_name(Kind kind)
{
    switch (kind) {
    case Kind::Null:
        return "null";
    case Kind::Boolean:
        return "boolean";
    case Kind::Number:
        return "number";
    case Kind::String:
        return "string";
    case Kind::Array:
        return "array";
    case Kind::Object:
        return "object";
    }
    return "value";
}

void Parser::skip_white_space()
{
    while (!at_end()) {
        char c = current();
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return;
        ++position_;
    }
}

// The kind is a guess from the first character alone: "nul" counts as Null here and fails only
// when read_null compares the whole word.
Result<Kind> Parser::peek()
{
    skip_white_space();
    if (at_end())
        return std::unexpected(error("unexpected end of input"));
    char c = current();
    switch (c) {
    case 'n':
        return Kind::Null;
    case 't':
    case 'f':
        return Kind::Boolean;
    case '"':
        return Kind::String;
    case '[':
        return Kind::Array;
    case '{':
        return Kind::Object;
    default:
        // A minus sign may start a number, but "+" and "." may not, so "+1" and ".5" fail here.
        if (c == '-' || is_digit(c))
            return Kind::Number;
        return std::unexpected(error("expected a value, found " + describe_char(c)));
    }
}

Result<void> Parser::expect_literal(std::string_view literal)
{
    // substr stops at the end of the text, so a cut-off word compares unequal instead of being
    // read past its end. What follows the word is not looked at: the "x" in "nullx" is left for
    // the next call to reject.
    if (text_.substr(position_, literal.size()) != literal)
        return std::unexpected(error("invalid literal"));
    position_ += literal.size();
    return {};
}

Result<void> Parser::read_null()
{
    Kind kind = TRY(peek());
    if (kind != Kind::Null)
        return std::unexpected(error("expected null, found " + std::string(kind_name(kind))));
    return expect_literal("null");
}

Result<bool> Parser::read_bool()
{
    Kind kind = TRY(peek());
    if (kind != Kind::Boolean)
        return std::unexpected(error("expected boolean, found " + std::string(kind_name(kind))));
    bool value = current() == 't';
    TRY(expect_literal(value ? "true" : "false"));
    return value;
}

Result<std::uint32_t> Parser::read_hex4()
{
    // The cursor never passes the end of the text, so this subtraction cannot wrap.
    if (text_.size() - position_ < 4)
        return std::unexpected(error("unexpected end of input in \\u escape"));
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        char c = text_[position_ + i];
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::unexpected(error("invalid \\u escape"));
        // For "00e9" the value runs 0, 0, 14, 14 * 16 + 9 = 233, which is 0xe9.
        value = value * 16 + digit;
    }
    // Moved only once all four digits are good, so an error points at the first digit.
    position_ += 4;
    return value;
}

Result<void> Parser::append_escape(std::string& out)
{
    // At the character after the backslash.
    if (at_end())
        return std::unexpected(error("unexpected end of input in escape"));
    char c = current();
    ++position_;
    switch (c) {
    case '"':
    case '\\':
    case '/':
        out += c;
        return {};
    case 'b':
        out += '\b';
        return {};
    case 'f':
        out += '\f';
        return {};
    case 'n':
        out += '\n';
        return {};
    case 'r':
        out += '\r';
        return {};
    case 't':
        out += '\t';
        return {};
    case 'u':
        break;
    default:
        // Steps back so that the location names the bad character and not the one after it.
        --position_;
        return std::unexpected(error("invalid escape \\" + std::string(1, c)));
    }
    std::uint32_t unit = TRY(read_hex4());
    // A low surrogate is valid only as the second half of a pair, which is consumed together with
    // its high half below.
    if (unit >= 0xdc00 && unit <= 0xdfff)
        return std::unexpected(error("lone low surrogate in \\u escape"));
    if (unit >= 0xd800 && unit <= 0xdbff) {
        if (text_.substr(position_, 2) != "\\u")
            return std::unexpected(error("lone high surrogate in \\u escape"));
        position_ += 2;
        std::uint32_t low = TRY(read_hex4());
        if (low < 0xdc00 || low > 0xdfff)
            return std::unexpected(error("lone high surrogate in \\u escape"));
        unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
    }
    unicode::append_utf8(out, unit); // never a surrogate here
    return {};
}

Result<void> Parser::append_utf8_sequence(std::string& out)
{
    // Well-formed sequences only: no overlong forms, no surrogates, nothing past U+10FFFF.
    const auto decoded = unicode::decode_utf8(text_, position_);
    if (!decoded.valid)
        return std::unexpected(error("invalid UTF-8 in string"));
    // The checked bytes are copied unchanged, and the cursor moves by the decoded length so that
    // the next read starts on a character boundary.
    out.append(text_.substr(position_, decoded.length));
    position_ += decoded.length;
    return {};
}

Result<std::string> Parser::read_string()
{
    Kind kind = TRY(peek());
    if (kind != Kind::String)
        return std::unexpected(error("expected string, found " + std::string(kind_name(kind))));
    ++position_;
    std::string out;
    while (true) {
        // Finds the longest stretch of plain ASCII and appends it in one go. It stops at a quote,
        // a backslash, a control character or a byte from 0x80 up, which are the cases handled one
        // by one below.
        std::size_t run = position_;
        while (run < text_.size()) {
            auto byte = static_cast<unsigned char>(text_[run]);
            if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\')
                break;
            ++run;
        }
        out.append(text_.substr(position_, run - position_));
        position_ = run;
        if (at_end())
            return std::unexpected(error("unterminated string"));
        auto byte = static_cast<unsigned char>(current());
        if (byte == '"') {
            ++position_;
            return out;
        }
        if (byte == '\\') {
            ++position_;
            // append_escape expects the cursor just past the backslash, hence the step before it.
            TRY(append_escape(out));
        } else if (byte < 0x20) {
            return std::unexpected(error("control character in string"));
        } else {
            // Only bytes from 0x80 up are left here, so this must be the start of a multi-byte
            // sequence or malformed.
            TRY(append_utf8_sequence(out));
        }
    }
}

Result<Parser::NumberToken> Parser::scan_number()
{
    Kind kind = TRY(peek());
    if (kind != Kind::Number)
        return std::unexpected(error("expected number, found " + std::string(kind_name(kind))));
    NumberToken token;
    std::size_t start = position_;
    if (current() == '-') {
        token.negative = true;
        ++position_;
    }
    std::size_t digits_start = position_;
    // A leading zero ends the integer part at once. "01" therefore scans as "0", and the "1" stays
    // behind for finish() or the enclosing container to reject.
    if (!at_end() && current() == '0') {
        ++position_;
    } else if (!at_end() && is_digit(current())) {
        while (!at_end() && is_digit(current()))
            ++position_;
    } else {
        return std::unexpected(error("invalid number"));
    }
    // Taken before the fraction and exponent: "-12.5e3" has digits "12" and text "-12.5e3".
    token.digits = text_.substr(digits_start, position_ - digits_start);
    if (!at_end() && current() == '.') {
        token.integral = false;
        ++position_;
        if (at_end() || !is_digit(current()))
            return std::unexpected(error("invalid number"));
        while (!at_end() && is_digit(current()))
            ++position_;
    }
    if (!at_end() && (current() == 'e' || current() == 'E')) {
        // An exponent makes the token non-integral even when its value is whole, so read_u64 and
        // read_i64 refuse "1E2".
        token.integral = false;
        ++position_;
        if (!at_end() && (current() == '+' || current() == '-'))
            ++position_;
        if (at_end() || !is_digit(current()))
            return std::unexpected(error("invalid number"));
        while (!at_end() && is_digit(current()))
            ++position_;
    }
    token.text = text_.substr(start, position_ - start);
    return token;
}

Result<std::uint64_t> Parser::read_u64()
{
    auto kind = TRY(peek());
    if (kind != Kind::Number)
        return std::unexpected(error("expected unsigned integer, found " + std::string(kind_name(kind))));
    // peek() has already skipped the white space, so this is the number's first character.
    // Scanning moves the cursor past the token, and fail_at_start puts it back so that range and
    // type errors point at the number's start.
    std::size_t start = position_;
    NumberToken token = TRY(scan_number());
    auto fail_at_start = [&](std::string message) {
        position_ = start;
        return std::unexpected(error(message));
    };
    if (!token.integral)
        return fail_at_start("expected unsigned integer, found floating-point number " + std::string(token.text));
    // "-0" gets through and reads as 0. The grammar allows no other spelling of a negative integer
    // zero, so comparing with "0" is enough.
    if (token.negative && token.digits != "0")
        return fail_at_start("expected unsigned integer, found negative integer " + std::string(token.text));
    auto value = parse_magnitude(token.digits);
    if (!value)
        return fail_at_start("integer " + std::string(token.text) + " is out of range for unsigned 64-bit");
    return *value;
}

Result<std::int64_t> Parser::read_i64()
{
    auto kind = TRY(peek());
    if (kind != Kind::Number)
        return std::unexpected(error("expected integer, found " + std::string(kind_name(kind))));
    std::size_t start = position_;
    NumberToken token = TRY(scan_number());
    auto fail_at_start = [&](std::string message) {
        position_ = start;
        return std::unexpected(error(message));
    };
    if (!token.integral)
        return fail_at_start("expected integer, found floating-point number " + std::string(token.text));
    auto magnitude = parse_magnitude(token.digits);
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (magnitude && !token.negative && *magnitude <= kMax)
        return static_cast<std::int64_t>(*magnitude);
    // The negative side reaches one further, to 2^63. The negation is done unsigned, where it
    // wraps without overflow, before the cast: 0 - 2^63 is again 2^63, which converts to the
    // smallest int64, and 0 - 5 converts to -5.
    if (magnitude && token.negative && *magnitude <= kMax + 1)
        return static_cast<std::int64_t>(0 - *magnitude);
    return fail_at_start("integer " + std::string(token.text) + " is out of range for signed 64-bit");
}

// Checks a skipped value as strictly as one that is read, since it uses the same readers and drops
// their results. Nested containers recurse, and the limit in push() bounds how deep that goes.
Result<void> Parser::skip_value()
{
    Kind kind = TRY(peek());
    switch (kind) {
    case Kind::Null:
        return read_null();
    case Kind::Boolean:
        TRY(read_bool());
        return {};
    case Kind::Number:
        TRY(scan_number());
        return {};
    case Kind::String:
        TRY(read_string());
        return {};
    case Kind::Array:
        TRY(begin_array());
        while (TRY(next_element()))
            TRY(skip_value());
        return {};
    case Kind::Object:
        TRY(begin_object());
        while (TRY(next_key()))
            TRY(skip_value());
        return {};
    }
    return {};
}

Result<void> Parser::push(bool is_object)
{
    // Checked before the level is added: 128 levels may be open and the 129th bracket fails, with
    // the cursor still on it.
    if (levels_.size() >= kMaxDepth)
        return std::unexpected(error("nesting deeper than " + std::to_string(kMaxDepth) + " levels"));
    ++position_;
    levels_.push_back(Level { .is_object = is_object });
    return {};
}

Result<void> Parser::begin_object()
{
    Kind kind = TRY(peek());
    if (kind != Kind::Object)
        return std::unexpected(error("expected object, found " + std::string(kind_name(kind))));
    return push(true);
}

Result<std::optional<std::string>> Parser::next_key()
{
    assert(!levels_.empty() && levels_.back().is_object);
    // This reference stays valid through read_string below, which does not touch levels_. Pushing
    // or popping a level would invalidate it.
    Level& level = levels_.back();
    skip_white_space();
    if (at_end())
        return std::unexpected(error("unexpected end of input in object"));
    // Tested before the comma, so it ends an empty object as well as one whose last value was just
    // read.
    if (current() == '}') {
        ++position_;
        levels_.pop_back();
        return std::optional<std::string>();
    }
    if (!level.first) {
        if (current() != ',')
            return std::unexpected(error("expected ',' or '}', found " + describe_char(current())));
        ++position_;
        skip_white_space();
        if (!at_end() && current() == '}')
            return std::unexpected(error("trailing comma in object"));
    }
    if (at_end() || current() != '"')
        return std::unexpected(error(
            at_end() ? "unexpected end of input in object" : "expected key string, found " + describe_char(current())));
    std::string key = TRY(read_string());
    skip_white_space();
    if (at_end() || current() != ':')
        return std::unexpected(error("expected ':' after key"));
    ++position_;
    // Recorded only after the colon. Until then an error shows the path of the previous key, or
    // leaves this level out if it is the first.
    level.first = false;
    level.key = key;
    return std::optional<std::string>(std::move(key));
}

Result<void> Parser::begin_array()
{
    Kind kind = TRY(peek());
    if (kind != Kind::Array)
        return std::unexpected(error("expected array, found " + std::string(kind_name(kind))));
    return push(false);
}

Result<bool> Parser::next_element()
{
    assert(!levels_.empty() && !levels_.back().is_object);
    Level& level = levels_.back();
    skip_white_space();
    if (at_end())
        return std::unexpected(error("unexpected end of input in array"));
    if (current() == ']') {
        ++position_;
        levels_.pop_back();
        return false;
    }
    if (!level.first) {
        if (current() != ',')
            return std::unexpected(error("expected ',' or ']', found " + describe_char(current())));
        ++position_;
        skip_white_space();
        if (!at_end() && current() == ']')
            return std::unexpected(error("trailing comma in array"));
        // Counts only after a comma, so the first element has index 0.
        ++level.index;
    }
    level.first = false;
    return true;
}

Result<void> Parser::finish()
{
    skip_white_space();
    if (!at_end())
        return std::unexpected(error("trailing characters"));
    return {};
}

std::string Parser::location() const
{
    std::string path;
    for (const Level& level : levels_) {
        // A level still marked first has no key or index to show yet. With calls in order that can
        // only be the innermost one, because next_key and next_element clear the mark before a
        // nested container is begun.
        if (level.first)
            break;
        if (level.is_object) {
            if (!path.empty())
                path += '.';
            path += level.key;
        } else {
            path += '[' + std::to_string(level.index) + ']';
        }
    }
    // Line and column are worked out by rescanning the text, so reading pays nothing for them
    // until an error is built. Columns start at 1 and count bytes, so a two-byte character takes
    // up two.
    std::size_t line = 1;
    std::size_t line_start = 0;
    std::size_t end = std::min(position_, text_.size());
    for (std::size_t i = 0; i < end; ++i) {
        if (text_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    std::string where = "line " + std::to_string(line) + " column " + std::to_string(end - line_start + 1);
    if (path.empty())
        return where;
    return path + ", " + where;
}

Error Parser::error(std::string_view message) const
{
    return Error(std::string(message) + " at " + location());
}

} // namespace platform::json
