#pragma once

// Strict JSON records: a record is a plain struct plus a table of its fields (JSON key and
// member), declared once; `read<T>` and `write` then map JSON text to and from it.
//
// Reading rules, at every level:
// - A record is a JSON object whose keys are matched exactly; keys the table does not list
//   are skipped with their whole (well-formed) value. A listed key given twice rejects.
// - A record may also be a JSON array holding every field's value in table order (`null`
//   for an absent optional); any other length rejects.
// - Member kinds: `std::string` takes only a string, kept as received; `std::uint64_t` and
//   `std::int64_t` only a plain integer in range (no fraction, no exponent); `bool` only
//   true/false; `std::vector<T>` only an array, in order, one bad element failing all;
//   `std::optional<T>` reads a missing key and `null` alike as absent; an enumeration only
//   one of its texts, byte for byte.
// - A field is required unless it is `std::optional` or marked `json::defaulted`; a
//   defaulted field keeps the member's initial value when its key is missing. Every field
//   that is not optional rejects `null`.
// - Only white space may follow the top-level value.
// Errors name the offending key or the expected record ("struct GithubRepository",
// "struct GithubRepository with 2 elements") and end with the path and line/column.
//
// Writing gives compact JSON with the keys in table order; an absent optional is left
// out, or written as `null` when the field is marked `json::write_null`.
//
// Declaring a record (the description lives in a .cpp file, so including the record's
// header stays cheap):
//
//     // header, in the record's namespace
//     struct GithubLabel {
//         std::string name;
//         std::optional<std::string> color;
//         std::uint64_t count = 0;
//         bool operator==(const GithubLabel&) const = default;
//     };
//     NORLA_JSON_RECORD_DECLARE(GithubLabel);
//
//     // .cpp, in the same namespace (one row per line reads best; keep clang-format off it)
//     NORLA_JSON_RECORD(GithubLabel,
//         { "name", &Self::name },
//         { "color", &Self::color },
//         { "count", &Self::count, json::defaulted })
//
// Enumerations: members numbered 0, 1, 2, … in the order of their texts.
//
//     enum class UserRole { User, Admin };
//     NORLA_JSON_ENUM_DECLARE(UserRole);                    // header
//     NORLA_JSON_ENUM(UserRole, "user", "admin")            // .cpp
//     NORLA_JSON_ENUM_OR_OBJECT(UserRole, "user", "admin")  // also reads {"user":null}

#include "platform/base/error.h"
#include "platform/json/parser.h"
#include "platform/json/writer.h"

#include <concepts>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform::json {

struct FieldOptions {
    // A missing key keeps the member's initial value (`null` still rejects).
    bool defaulted = false;
    // An absent optional is written as `null` rather than left out.
    bool write_null = false;
};
inline constexpr FieldOptions defaulted { .defaulted = true };
inline constexpr FieldOptions write_null { .write_null = true };

enum class Presence { Required, Optional, Defaulted };

class Field;
class RecordDescription;
class EnumDescription;

template<typename T>
concept Record = requires(const T* value)
{
    {
        norla_json_record(value)
        } -> std::same_as<const RecordDescription&>;
};

template<typename T>
concept Enumeration = std::is_enum_v<T> && requires(const T* value)
{
    {
        norla_json_enum(value)
        } -> std::same_as<const EnumDescription&>;
};

// Reading one value into an existing object (records and containers start from their
// default state). Declared together so that nested containers find every overload.
Result<void> read_value(Parser& parser, std::string& value);
Result<void> read_value(Parser& parser, std::uint64_t& value);
Result<void> read_value(Parser& parser, std::int64_t& value);
Result<void> read_value(Parser& parser, bool& value);
template<Record T> Result<void> read_value(Parser& parser, T& value);
template<Enumeration T> Result<void> read_value(Parser& parser, T& value);
template<typename T> Result<void> read_value(Parser& parser, std::optional<T>& value);
template<typename T> Result<void> read_value(Parser& parser, std::vector<T>& values);

void write_value(Writer& writer, const std::string& value);
void write_value(Writer& writer, std::uint64_t value);
void write_value(Writer& writer, std::int64_t value);
void write_value(Writer& writer, bool value);
template<Record T> void write_value(Writer& writer, const T& value);
template<Enumeration T> void write_value(Writer& writer, T value);
template<typename T> void write_value(Writer& writer, const std::optional<T>& value);
template<typename T> void write_value(Writer& writer, const std::vector<T>& values);

template<typename T> inline constexpr bool is_optional = false;
template<typename T> inline constexpr bool is_optional<std::optional<T>> = true;

// One row of a record's table: its JSON key and how to read and write its member.
class Field {
public:
    template<typename Owner, typename Member>
    Field(std::string_view key, Member Owner::*member, FieldOptions options = {})
        : key_(key)
        , presence_(
              is_optional<Member> ? Presence::Optional : (options.defaulted ? Presence::Defaulted : Presence::Required))
        , write_null_(options.write_null)
        , read_(&read_member<Owner, Member>)
        , write_(&write_member<Owner, Member>)
        , absent_(&is_absent<Owner, Member>)
    {
        static_assert(sizeof(member) <= sizeof(member_));
        std::memcpy(member_, &member, sizeof(member));
    }

    [[nodiscard]] std::string_view key() const { return key_; }
    [[nodiscard]] Presence presence() const { return presence_; }
    [[nodiscard]] bool write_null() const { return write_null_; }

    [[nodiscard]] Result<void> read(Parser& parser, void* record) const { return read_(parser, record, *this); }
    void write(Writer& writer, const void* record) const { write_(writer, record, *this); }
    // Whether the member is an optional without a value.
    [[nodiscard]] bool absent(const void* record) const { return absent_(record, *this); }

private:
    struct Probe { };
    using AnyMember = int Probe::*;

    template<typename Owner, typename Member> Member Owner::*member() const
    {
        Member Owner::*pointer;
        std::memcpy(&pointer, member_, sizeof(pointer));
        return pointer;
    }

    template<typename Owner, typename Member>
    static Result<void> read_member(Parser& parser, void* record, const Field& field)
    {
        return read_value(parser, static_cast<Owner*>(record)->*field.member<Owner, Member>());
    }

    template<typename Owner, typename Member>
    static void write_member(Writer& writer, const void* record, const Field& field)
    {
        write_value(writer, static_cast<const Owner*>(record)->*field.member<Owner, Member>());
    }

    template<typename Owner, typename Member> static bool is_absent(const void* record, const Field& field)
    {
        if constexpr (is_optional<Member>)
            return !(static_cast<const Owner*>(record)->*field.member<Owner, Member>()).has_value();
        else
            return false;
    }

    std::string_view key_;
    Presence presence_;
    bool write_null_;
    Result<void> (*read_)(Parser&, void*, const Field&);
    void (*write_)(Writer&, const void*, const Field&);
    bool (*absent_)(const void*, const Field&);
    alignas(AnyMember) unsigned char member_[sizeof(AnyMember)];
};

class RecordDescription {
public:
    static constexpr std::size_t kMaxFields = 64;

    // `name` is the record's name in error messages; keys must be distinct.
    RecordDescription(std::string_view name, std::initializer_list<Field> fields);

    [[nodiscard]] std::string_view name() const { return name_; }
    [[nodiscard]] std::span<const Field> fields() const { return fields_; }
    // Index of the field with exactly this key.
    [[nodiscard]] std::optional<std::size_t> find(std::string_view key) const;

private:
    std::string_view name_;
    std::vector<Field> fields_;
};

enum class EnumForm {
    Text,
    // Also `{"<text>": null}`, an object with exactly one key.
    TextOrObject,
};

class EnumDescription {
public:
    EnumDescription(std::string_view name, EnumForm form, std::initializer_list<std::string_view> texts);

    [[nodiscard]] std::string_view name() const { return name_; }
    [[nodiscard]] EnumForm form() const { return form_; }
    [[nodiscard]] std::span<const std::string_view> texts() const { return texts_; }

private:
    std::string_view name_;
    EnumForm form_;
    std::vector<std::string_view> texts_;
};

Result<void> read_record(Parser& parser, const RecordDescription& description, void* record);
void write_record(Writer& writer, const RecordDescription& description, const void* record);
// The index of the text read.
Result<std::size_t> read_enum(Parser& parser, const EnumDescription& description);

// The JSON text of an enumeration member.
template<Enumeration T> std::string_view enum_text(T value)
{
    return norla_json_enum(&value).texts()[static_cast<std::size_t>(value)];
}

// Reads `text` as one value of type `T`, followed by nothing but white space.
template<typename T> Result<T> read(std::string_view text)
{
    Parser parser(text);
    T value {};
    TRY(read_value(parser, value));
    TRY(parser.finish());
    return value;
}

// Compact JSON text of `value`.
template<typename T> std::string write(const T& value)
{
    Writer writer;
    write_value(writer, value);
    return writer.take();
}

template<Record T> Result<void> read_value(Parser& parser, T& value)
{
    return read_record(parser, norla_json_record(&value), &value);
}

template<Enumeration T> Result<void> read_value(Parser& parser, T& value)
{
    std::size_t index = TRY(read_enum(parser, norla_json_enum(&value)));
    value = static_cast<T>(index);
    return {};
}

template<typename T> Result<void> read_value(Parser& parser, std::optional<T>& value)
{
    if (TRY(parser.peek()) == Kind::Null) {
        value.reset();
        return parser.read_null();
    }
    return read_value(parser, value.emplace());
}

template<typename T> Result<void> read_value(Parser& parser, std::vector<T>& values)
{
    values.clear();
    TRY(parser.begin_array());
    while (TRY(parser.next_element()))
        TRY(read_value(parser, values.emplace_back()));
    return {};
}

template<Record T> void write_value(Writer& writer, const T& value)
{
    write_record(writer, norla_json_record(&value), &value);
}

template<Enumeration T> void write_value(Writer& writer, T value)
{
    writer.string(enum_text(value));
}

template<typename T> void write_value(Writer& writer, const std::optional<T>& value)
{
    if (value)
        write_value(writer, *value);
    else
        writer.null();
}

template<typename T> void write_value(Writer& writer, const std::vector<T>& values)
{
    writer.begin_array();
    for (const T& value : values)
        write_value(writer, value);
    writer.end_array();
}

} // namespace platform::json

// Declares the record table of `Type`; put it beside the struct, in its namespace.
#define NORLA_JSON_RECORD_DECLARE(Type) const ::platform::json::RecordDescription& norla_json_record(const Type*)

// Defines the record table of `Type` from `{ "key", &Self::member [, options] }` rows.
#define NORLA_JSON_RECORD(Type, ...)                                                                                   \
    const ::platform::json::RecordDescription& norla_json_record(const Type*)                                          \
    {                                                                                                                  \
        using Self [[maybe_unused]] = Type;                                                                            \
        namespace json = ::platform::json;                                                                             \
        static const ::platform::json::RecordDescription description(#Type, { __VA_ARGS__ });                          \
        return description;                                                                                            \
    }

#define NORLA_JSON_ENUM_DECLARE(Type) const ::platform::json::EnumDescription& norla_json_enum(const Type*)

// Defines the texts of `Type`'s members, in member order.
#define NORLA_JSON_ENUM(Type, ...)                                                                                     \
    const ::platform::json::EnumDescription& norla_json_enum(const Type*)                                              \
    {                                                                                                                  \
        static const ::platform::json::EnumDescription description(                                                    \
            #Type, ::platform::json::EnumForm::Text, { __VA_ARGS__ });                                                 \
        return description;                                                                                            \
    }

// As NORLA_JSON_ENUM, also reading the object form `{"<text>": null}`.
#define NORLA_JSON_ENUM_OR_OBJECT(Type, ...)                                                                           \
    const ::platform::json::EnumDescription& norla_json_enum(const Type*)                                              \
    {                                                                                                                  \
        static const ::platform::json::EnumDescription description(                                                    \
            #Type, ::platform::json::EnumForm::TextOrObject, { __VA_ARGS__ });                                         \
        return description;                                                                                            \
    }
