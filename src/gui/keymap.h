#pragma once

// Key contexts, context predicates and the keymap.
//
// Elements declare key contexts ("Workspace WorkspaceGit workspace_shortcuts_generation=2":
// identifiers and key=value pairs). A binding's predicate ("Editor && !CommandPalette",
// "(A || B) && gen == 3") is evaluated against the whole stack of contexts from the root
// to the focused element: an identifier is true if any entry holds it; `k == v` reads
// the nearest entry that defines k.
//
// Precedence among bindings for one keystroke: the binding whose predicate matched the
// deepest context entry comes first (negations match at no depth; a binding without a
// predicate is shallowest); ties go to the binding added later. Fallback bindings come
// after all of those, whatever their contexts: the window tries them only once the focus
// path's own key handling passed the keystroke by (see `BindingPrecedence`).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/action.h"
#include "gui/keystroke.h"
#include "platform/base/error.h"

namespace gui {

struct KeyContext {
    std::vector<std::string> identifiers;
    std::vector<std::pair<std::string, std::string>> values;

    // Blank-separated identifiers and key=value pairs.
    static Result<KeyContext> parse(std::string_view text);
    bool contains(std::string_view identifier) const;
    std::optional<std::string_view> value(std::string_view key) const;
    void add(std::string identifier) { identifiers.push_back(std::move(identifier)); }
    void set(std::string key, std::string value);
    bool empty() const { return identifiers.empty() && values.empty(); }
    bool operator==(const KeyContext&) const = default;
};

class KeyPredicate {
public:
    // Fails with a message naming the text and the position of the fault.
    static Result<KeyPredicate> parse(std::string_view text);
    // The depth (index into `stack`) at which it matched, -1 when it matched only through
    // negations, nothing when it does not match.
    std::optional<int> match_depth(std::span<const KeyContext> stack) const;
    bool matches(std::span<const KeyContext> stack) const { return match_depth(stack).has_value(); }
    const std::string& text() const { return text_; }

    struct Node;

private:
    std::shared_ptr<const Node> root_;
    std::string text_;
};

// Where a binding stands among the bindings of its keystroke.
enum class BindingPrecedence : std::uint8_t {
    // By the depth of the context it matched, then the later added.
    Normal,
    // What the keystroke does when nothing on the focus path took it, neither a binding
    // nor an element's key-down listener (Tab moving the keyboard, which an editor or a
    // terminal keeps for itself).
    Fallback,
};

struct KeyBinding {
    Keystroke keystroke;
    std::shared_ptr<const Action> action;
    std::optional<KeyPredicate> predicate;
    BindingPrecedence precedence = BindingPrecedence::Normal;

    // Parses the keystroke and the predicate (none when `context` is empty or absent).
    static Result<KeyBinding> create(std::string_view keystroke, std::shared_ptr<const Action> action,
        std::optional<std::string_view> context = std::nullopt);
    // For constants in code: a text that fails to parse is a programming error.
    template<typename A>
    static KeyBinding make(std::string_view keystroke, A action, std::optional<std::string_view> context = std::nullopt)
    {
        return must(create(keystroke, std::make_shared<A>(std::move(action)), context));
    }
    // As `make`, with the fallback precedence.
    template<typename A> static KeyBinding make_fallback(std::string_view keystroke, A action)
    {
        KeyBinding binding = make(keystroke, std::move(action));
        binding.precedence = BindingPrecedence::Fallback;
        return binding;
    }

private:
    static KeyBinding must(Result<KeyBinding> binding);
};

class Keymap {
public:
    // Adds a batch; nothing is ever removed.
    void add(std::vector<KeyBinding> bindings);
    // Bindings for `keystroke` whose predicates match `stack`, highest precedence first
    // (the fallback bindings last).
    std::vector<const KeyBinding*> matching(const Keystroke& keystroke, std::span<const KeyContext> stack) const;
    // The highest-precedence binding of an action equal to `action` that matches `stack`.
    const KeyBinding* binding_for_action(const Action& action, std::span<const KeyContext> stack) const;
    std::size_t size() const { return bindings_.size(); }

private:
    static constexpr int kNoPredicateDepth = -2;
    std::optional<int> depth_of(const KeyBinding& binding, std::span<const KeyContext> stack) const;
    std::vector<KeyBinding> bindings_;
};

} // namespace gui
