#pragma once

// Actions: named commands that key bindings and buttons dispatch along the focus path.
// Define one by deriving from `ActionBase`:
//
//   struct RefreshCurrentPage : gui::ActionBase<RefreshCurrentPage> {
//       static constexpr std::string_view kName = "workspace::RefreshCurrentPage";
//   };
//
// Actions without data equal any instance of their type and build from any JSON value.
// An action with data defines `operator==` and, if JSON can build it,
// `static Result<std::unique_ptr<Action>> build_from_json(const nlohmann::json&)`.
// Each module registers its actions with `register_action<A>()` from an explicit
// `register_actions()` (static initialisers in static libraries are not reliable).

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/base/error.h"

namespace gui {

class Action {
public:
    virtual ~Action() = default;
    virtual std::string_view name() const = 0;
    virtual std::unique_ptr<Action> clone() const = 0;
    virtual bool equals(const Action& other) const = 0;
    std::type_index type() const { return typeid(*this); }
};

template<typename A> class ActionBase : public Action {
public:
    // Lets data actions default their `operator==` (the base holds nothing to compare).
    bool operator==(const ActionBase&) const { return true; }
    std::string_view name() const override { return A::kName; }
    std::unique_ptr<Action> clone() const override { return std::make_unique<A>(static_cast<const A&>(*this)); }
    bool equals(const Action& other) const override
    {
        if (other.type() != std::type_index(typeid(A)))
            return false;
        if constexpr (requires(const A& a) { a == a; })
            return static_cast<const A&>(other) == static_cast<const A&>(*this);
        else
            return true;
    }
};

using ActionBuilder = Result<std::unique_ptr<Action>> (*)(const nlohmann::json& data);

// The process-wide list of action types.
class ActionRegistry {
public:
    static ActionRegistry& instance();

    template<typename A> void register_action()
    {
        ActionBuilder builder;
        if constexpr (requires(const nlohmann::json& j) { A::build_from_json(j); })
            builder = &A::build_from_json;
        else
            builder = [](const nlohmann::json&) -> Result<std::unique_ptr<Action>> { return std::make_unique<A>(); };
        add(std::string(A::kName), typeid(A), builder);
    }

    // Builds the action registered under `name` from `data`; fails for unknown names
    // and with the action's own message when it cannot be built.
    Result<std::unique_ptr<Action>> build(std::string_view name, const nlohmann::json& data) const;
    bool contains(std::string_view name) const;
    std::vector<std::string> names() const;

private:
    struct Entry {
        std::type_index type;
        ActionBuilder build;
    };
    void add(std::string name, std::type_index type, ActionBuilder build);
    std::map<std::string, Entry, std::less<>> entries_;
};

template<typename A> void register_action()
{
    ActionRegistry::instance().register_action<A>();
}

} // namespace gui
