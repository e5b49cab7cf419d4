// Fuzz target: any text read as a record with every kind of field, and as a bare value
// that is skipped. A record that reads must write back to text that reads as the same
// record. Crashes, sanitizer reports and a failed round trip are the findings.

#include "platform/json/record.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

enum class State { Open, Closed };
NORLA_JSON_ENUM_DECLARE(State);
NORLA_JSON_ENUM(State, "open", "closed")

enum class Method { Merge, Squash };
NORLA_JSON_ENUM_DECLARE(Method);
NORLA_JSON_ENUM_OR_OBJECT(Method, "merge", "squash")

struct Label {
    std::string name;
    std::optional<std::string> color;
    bool operator==(const Label&) const = default;
};
NORLA_JSON_RECORD_DECLARE(Label);
NORLA_JSON_RECORD(Label, { "name", &Self::name }, { "color", &Self::color })

struct Item {
    std::uint64_t number = 0;
    std::int64_t line = 0;
    bool draft = false;
    State state = State::Open;
    std::optional<Method> method;
    std::vector<Label> labels;
    std::optional<Label> head;
    std::vector<std::vector<std::string>> table;
    bool operator==(const Item&) const = default;
};
NORLA_JSON_RECORD_DECLARE(Item);
// clang-format off
NORLA_JSON_RECORD(Item,
    { "number", &Self::number },
    { "line", &Self::line, platform::json::defaulted },
    { "draft", &Self::draft, platform::json::defaulted },
    { "state", &Self::state },
    { "method", &Self::method },
    { "labels", &Self::labels, platform::json::defaulted },
    { "head", &Self::head },
    { "table", &Self::table, platform::json::defaulted })
// clang-format on

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace json = platform::json;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto item = json::read<fuzz::Item>(text)) {
        const auto again = json::read<fuzz::Item>(json::write(*item));
        if (!again || !(*again == *item))
            std::abort();
    }
    if (const auto items = json::read<std::vector<fuzz::Item>>(text))
        (void)json::write(*items);

    json::Parser parser(text);
    if (parser.skip_value())
        (void)parser.finish();
    return 0;
}
