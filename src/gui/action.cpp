/*
 * Keeps a process-wide map from action names to builders, filled by registration and read to turn
 * a name and JSON into an action.
 */
#include "gui/action.h"

#include <nlohmann/json.hpp>

namespace gui {

ActionRegistry& ActionRegistry::instance()
{
    static ActionRegistry registry;
    return registry;
}

void ActionRegistry::add(std::string name, std::type_index type, ActionBuilder build)
{
    // Registering a name again replaces its entry, so the last registration wins.
    entries_.insert_or_assign(std::move(name), Entry { type, build });
}

Result<std::unique_ptr<Action>> ActionRegistry::build(std::string_view name, const nlohmann::json& data) const
{
    auto found = entries_.find(name);
    if (found == entries_.end())
        return platform::fail("no action named " + std::string(name));
    return found->second.build(data);
}

bool ActionRegistry::contains(std::string_view name) const
{
    return entries_.contains(name);
}

std::vector<std::string> ActionRegistry::names() const
{
    // Sorted by name, because the map is ordered.
    std::vector<std::string> result;
    for (const auto& [name, entry] : entries_)
        result.push_back(name);
    return result;
}

} // namespace gui
