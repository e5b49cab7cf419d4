/*
 * Builds compact JSON by appending to one string, while a stack of open containers decides where
 * commas go. Values pass through a common step that places the separator, and a key writes its own
 * comma and flags that its value comes next. Callers must pair begin and end calls and give a key
 * before each value in an object; assertions check this where they are enabled.
 */
#include "platform/json/writer.h"

#include "platform/unicode/utf8.h"

#include <cassert>
#include <charconv>

namespace platform::json {

void Writer::before_value()
{
    // The key already wrote the comma and colon, so its value only clears the flag.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (levels_.empty())
        return;
    Level& level = levels_.back();
    assert(!level.is_object && "a value inside an object needs a key");
    // The first element finds the mark unset and adds no comma; later ones do, giving `[1,2]`.
    if (level.has_member)
        out_ += ',';
    level.has_member = true;
}

void Writer::begin_object()
{
    before_value();
    out_ += '{';
    // Pushed after the separator step, so that the mark lands on the parent container.
    levels_.push_back(Level { .is_object = true });
}

void Writer::end_object()
{
    assert(!levels_.empty() && levels_.back().is_object && !after_key_);
    levels_.pop_back();
    out_ += '}';
}

void Writer::begin_array()
{
    before_value();
    out_ += '[';
    levels_.push_back(Level { .is_object = false });
}

void Writer::end_array()
{
    assert(!levels_.empty() && !levels_.back().is_object);
    levels_.pop_back();
    out_ += ']';
}

void Writer::key(std::string_view name)
{
    assert(!levels_.empty() && levels_.back().is_object && !after_key_);
    if (levels_.back().has_member)
        out_ += ',';
    levels_.back().has_member = true;
    append_quoted(name);
    out_ += ':';
    after_key_ = true;
}

void Writer::null()
{
    before_value();
    out_ += "null";
}

void Writer::boolean(bool value)
{
    before_value();
    out_ += value ? "true" : "false";
}

void Writer::u64(std::uint64_t value)
{
    before_value();
    // Twenty characters suffice for either 64-bit type, sign included; `to_chars` adds no
    // terminator, hence the end pointer.
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out_.append(buffer, end);
}

void Writer::i64(std::int64_t value)
{
    before_value();
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out_.append(buffer, end);
}

void Writer::string(std::string_view value)
{
    before_value();
    append_quoted(value);
}

void Writer::append_quoted(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out_ += '"';
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const char c = text[pos];
        // Plain `char` may be signed, which would make bytes from 0x80 up compare as negative.
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            // JSON text is Unicode: bytes that are not UTF-8 cannot travel in it, and a
            // reader would refuse the whole document.
            const auto decoded = unicode::decode_utf8(text, pos);
            if (decoded.valid)
                out_.append(text.substr(pos, decoded.length));
            else
                out_.append(unicode::kReplacementUtf8);
            // The loop adds the last step itself: a two-byte sequence advances one here and one
            // there.
            pos += decoded.length - 1;
            continue;
        }
        switch (c) {
        case '"':
            out_ += "\\\"";
            break;
        case '\\':
            out_ += "\\\\";
            break;
        case '\b':
            out_ += "\\b";
            break;
        case '\f':
            out_ += "\\f";
            break;
        case '\n':
            out_ += "\\n";
            break;
        case '\r':
            out_ += "\\r";
            break;
        case '\t':
            out_ += "\\t";
            break;
        default:
            if (byte < 0x20) {
                out_ += "\\u00";
                out_ += kHex[byte >> 4];
                out_ += kHex[byte & 0xf];
            } else {
                out_ += c;
            }
        }
    }
    out_ += '"';
}

std::string Writer::take()
{
    std::string out = std::move(out_);
    // A moved-from string has unspecified content, so it is cleared before the writer is used
    // again.
    out_.clear();
    levels_.clear();
    after_key_ = false;
    return out;
}

} // namespace platform::json
