/*
 * Reads and writes structs and enums from descriptions, so one copy of this code serves many
 * record types. The record travels as an untyped pointer, and each Field does the access to its
 * own member. read_record looks at the next value and takes either an object, matched by key, or
 * an array, matched by position; write_record produces objects only. Members are filled in place
 * as they are read, so a failed read can leave a record partly filled.
 */
#include "platform/json/record.h"

#include <cassert>
#include <cstdlib>

namespace platform::json {

namespace {

std::string quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

std::string struct_with_elements(const RecordDescription& description)
{
    std::size_t count = description.fields().size();
    return "struct " + std::string(description.name()) + " with " + std::to_string(count)
        + (count == 1 ? " element" : " elements");
}

// Element i goes to field i, so the order of fields in the description is part of the format. The
// length must match exactly, and a field's presence plays no part: defaulted fields need an
// element too.
Result<void> read_record_array(Parser& parser, const RecordDescription& description, void* record)
{
    auto fields = description.fields();
    TRY(parser.begin_array());
    for (std::size_t index = 0; index < fields.size(); ++index) {
        // index equals the number of elements read so far, so two elements for three fields report
        // "an array of 2".
        if (!TRY(parser.next_element()))
            return std::unexpected(parser.error(
                "expected " + struct_with_elements(description) + ", found an array of " + std::to_string(index)));
        TRY(fields[index].read(parser, record));
    }
    std::size_t count = fields.size();
    // Surplus elements are skipped and counted instead of failing at the first, so that the
    // message can give the whole length: [1,2,3,4] for two fields reports 4. This loop also
    // consumes the closing bracket when the length is right.
    while (TRY(parser.next_element())) {
        ++count;
        TRY(parser.skip_value());
    }
    if (count != fields.size())
        return std::unexpected(parser.error(
            "expected " + struct_with_elements(description) + ", found an array of " + std::to_string(count)));
    return {};
}

Result<void> read_record_object(Parser& parser, const RecordDescription& description, void* record)
{
    auto fields = description.fields();
    // One bit for each field, so an index must stay below 64; the constructor's limit on the field
    // count is what guards this.
    std::uint64_t seen = 0;
    TRY(parser.begin_object());
    while (true) {
        std::optional<std::string> key = TRY(parser.next_key());
        if (!key)
            break;
        std::optional<std::size_t> index = description.find(*key);
        if (!index) {
            // Unknown keys are ignored, but their values must still be well formed and consumed
            // before next_key is called again. Repeats of an unknown key go unnoticed.
            TRY(parser.skip_value());
            continue;
        }
        std::uint64_t bit = std::uint64_t { 1 } << *index;
        // Tested before reading, so a repeated key fails without overwriting the first value.
        // Field 2, for example, has bit 4.
        if (seen & bit)
            return std::unexpected(
                parser.error("duplicate key " + quoted(*key) + " in struct " + std::string(description.name())));
        seen |= bit;
        TRY(fields[*index].read(parser, record));
    }
    // Reports the first missing key in field order. A field that is not Required and has no key
    // keeps what the record held on entry.
    for (std::size_t index = 0; index < fields.size(); ++index) {
        if (fields[index].presence() == Presence::Required && !(seen & (std::uint64_t { 1 } << index)))
            return std::unexpected(parser.error(
                "missing key " + quoted(fields[index].key()) + " in struct " + std::string(description.name())));
    }
    return {};
}

std::string accepted_texts(const EnumDescription& description)
{
    std::string out;
    for (std::string_view text : description.texts()) {
        if (!out.empty())
            out += ", ";
        out += quoted(text);
    }
    return out;
}

// Compares exactly, case included, and gives the position in texts(). The parser is passed only to
// put a location in the error.
Result<std::size_t> match_enum_text(Parser& parser, const EnumDescription& description, std::string_view text)
{
    auto texts = description.texts();
    for (std::size_t index = 0; index < texts.size(); ++index) {
        if (texts[index] == text)
            return index;
    }
    return std::unexpected(parser.error("unknown value " + quoted(text) + " for enum " + std::string(description.name())
        + ", expected one of " + accepted_texts(description)));
}

} // namespace

RecordDescription::RecordDescription(std::string_view name, std::initializer_list<Field> fields)
    : name_(name)
    , fields_(fields)
{
    // Aborts in every build, because read_record_object shifts by the field index. The check for
    // distinct keys below is an assert and vanishes when NDEBUG is defined.
    if (fields_.size() > kMaxFields)
        std::abort();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        for (std::size_t j = i + 1; j < fields_.size(); ++j)
            assert(fields_[i].key() != fields_[j].key() && "record keys must be distinct");
    }
}

std::optional<std::size_t> RecordDescription::find(std::string_view key) const
{
    for (std::size_t index = 0; index < fields_.size(); ++index) {
        if (fields_[index].key() == key)
            return index;
    }
    return std::nullopt;
}

EnumDescription::EnumDescription(std::string_view name, EnumForm form, std::initializer_list<std::string_view> texts)
    : name_(name)
    , form_(form)
    , texts_(texts)
{
}

Result<void> read_record(Parser& parser, const RecordDescription& description, void* record)
{
    // Only looks ahead: the opening bracket is left for the chosen reader, which begins the
    // container itself.
    Kind kind = TRY(parser.peek());
    if (kind == Kind::Object)
        return read_record_object(parser, description, record);
    if (kind == Kind::Array)
        return read_record_array(parser, description, record);
    return std::unexpected(
        parser.error("expected struct " + std::string(description.name()) + ", found " + std::string(kind_name(kind))));
}

void write_record(Writer& writer, const RecordDescription& description, const void* record)
{
    writer.begin_object();
    for (const Field& field : description.fields()) {
        // An absent member is left out altogether unless its field asks for an explicit null.
        if (field.absent(record) && !field.write_null())
            continue;
        writer.key(field.key());
        field.write(writer, record);
    }
    writer.end_object();
}

Result<std::size_t> read_enum(Parser& parser, const EnumDescription& description)
{
    Kind kind = TRY(parser.peek());
    if (kind == Kind::String) {
        std::string text = TRY(parser.read_string());
        return match_enum_text(parser, description, text);
    }
    // The object form is one key naming the value, with null beside it, as in {"merge": null}.
    // Without TextOrObject an object falls through to the error at the end.
    if (kind == Kind::Object && description.form() == EnumForm::TextOrObject) {
        TRY(parser.begin_object());
        std::optional<std::string> key = TRY(parser.next_key());
        if (!key)
            return std::unexpected(
                parser.error("expected enum " + std::string(description.name()) + ", found an empty object"));
        std::size_t index = TRY(match_enum_text(parser, description, *key));
        TRY(parser.read_null());
        // Needed even for good input, since this call consumes the closing brace.
        if (TRY(parser.next_key()))
            return std::unexpected(parser.error(
                "expected enum " + std::string(description.name()) + " as an object with one key, found more keys"));
        return index;
    }
    return std::unexpected(
        parser.error("expected enum " + std::string(description.name()) + ", found " + std::string(kind_name(kind))));
}

Result<void> read_value(Parser& parser, std::string& value)
{
    // On failure TRY returns before the assignment, so value keeps its old content; the overloads
    // below work the same way.
    value = TRY(parser.read_string());
    return {};
}

Result<void> read_value(Parser& parser, std::uint64_t& value)
{
    value = TRY(parser.read_u64());
    return {};
}

Result<void> read_value(Parser& parser, std::int64_t& value)
{
    value = TRY(parser.read_i64());
    return {};
}

Result<void> read_value(Parser& parser, bool& value)
{
    value = TRY(parser.read_bool());
    return {};
}

void write_value(Writer& writer, const std::string& value)
{
    writer.string(value);
}

void write_value(Writer& writer, std::uint64_t value)
{
    writer.u64(value);
}

void write_value(Writer& writer, std::int64_t value)
{
    writer.i64(value);
}

// With only the two integer overloads, passing a bool would be ambiguous.
void write_value(Writer& writer, bool value)
{
    writer.boolean(value);
}

} // namespace platform::json
