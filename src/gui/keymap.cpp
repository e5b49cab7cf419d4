/*
 * Parses key contexts and context predicates and picks the bindings that a keystroke or an action
 * stands for. A predicate's text becomes a tree once; evaluating the tree against a stack of
 * contexts yields the depth of the match, not just yes or no. The keymap ranks bindings by that
 * depth and then by the order they were added, so the order of bindings_ carries meaning. Negative
 * depths are real matches; no match is an empty optional.
 */
#include "gui/keymap.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace gui {

// ---- key contexts ----

Result<KeyContext> KeyContext::parse(std::string_view text)
{
    KeyContext context;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        if (start == i)
            break;
        std::string_view word = text.substr(start, i - start);
        // Split at the first =, so "a=b=c" sets a to "b=c" and "a=" sets it to an empty value.
        std::size_t eq = word.find('=');
        if (eq == std::string_view::npos) {
            context.add(std::string(word));
            continue;
        }
        if (eq == 0)
            return platform::fail("invalid key context \"" + std::string(text) + "\": missing key before =");
        context.set(std::string(word.substr(0, eq)), std::string(word.substr(eq + 1)));
    }
    return context;
}

bool KeyContext::contains(std::string_view identifier) const
{
    return std::find(identifiers.begin(), identifiers.end(), identifier) != identifiers.end();
}

// The view points into this context's own strings, so it must not be used after the values change
// or the context is gone.
std::optional<std::string_view> KeyContext::value(std::string_view key) const
{
    for (const auto& [k, v] : values)
        if (k == key)
            return v;
    return std::nullopt;
}

void KeyContext::set(std::string key, std::string value)
{
    for (auto& [k, v] : values)
        if (k == key) {
            v = std::move(value);
            return;
        }
    values.emplace_back(std::move(key), std::move(value));
}

// ---- predicates ----

struct KeyPredicate::Node {
    enum class Kind { Identifier, Equal, NotEqual, Not, And, Or };
    Kind kind;
    std::string left, right; // identifier / key and value
    // Operands: Not uses a alone, And and Or use both, the other kinds leave them null.
    std::shared_ptr<const Node> a, b;
};

namespace {

using Node = KeyPredicate::Node;

// Recursive descent with one method per precedence level: || binds loosest, then &&, then !, so "A
// || !B && C" reads as A || ((!B) && C). Names are copied into the nodes, so the tree does not
// need text_ to stay alive.
class Parser {
public:
    explicit Parser(std::string_view text)
        : text_(text)
    {
    }

    Result<std::shared_ptr<const Node>> parse()
    {
        auto node = TRY(parse_or());
        skip_space();
        // parse_or stops at the first thing it cannot use, so leftovers have to be caught here: "A
        // B" fails at position 2.
        if (pos_ != text_.size())
            return error("unexpected \"" + std::string(text_.substr(pos_, 1)) + "\"");
        return node;
    }

private:
    static bool is_identifier_char(char c)
    {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':' || c == '.';
    }
    void skip_space()
    {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
    }
    bool eat(std::string_view token)
    {
        skip_space();
        if (text_.substr(pos_).starts_with(token)) {
            pos_ += token.size();
            return true;
        }
        return false;
    }
    std::unexpected<Error> error(const std::string& what) const
    {
        return platform::fail(
            "invalid context predicate \"" + std::string(text_) + "\" at " + std::to_string(pos_) + ": " + what);
    }
    static std::shared_ptr<const Node> binary(
        Node::Kind kind, std::shared_ptr<const Node> a, std::shared_ptr<const Node> b)
    {
        return std::make_shared<const Node>(Node { kind, {}, {}, std::move(a), std::move(b) });
    }

    Result<std::shared_ptr<const Node>> parse_or()
    {
        auto left = TRY(parse_and());
        while (eat("||"))
            left = binary(Node::Kind::Or, left, TRY(parse_and()));
        return left;
    }
    Result<std::shared_ptr<const Node>> parse_and()
    {
        auto left = TRY(parse_unary());
        while (eat("&&"))
            left = binary(Node::Kind::And, left, TRY(parse_unary()));
        return left;
    }
    Result<std::shared_ptr<const Node>> parse_unary()
    {
        skip_space();
        // A != at this point has no name before it; skipping this branch lets identifier() report
        // it at the ! itself.
        if (pos_ < text_.size() && text_[pos_] == '!' && !text_.substr(pos_).starts_with("!=")) {
            ++pos_;
            return binary(Node::Kind::Not, TRY(parse_unary()), nullptr);
        }
        if (eat("(")) {
            auto inner = TRY(parse_or());
            if (!eat(")"))
                return error("missing )");
            return inner;
        }
        std::string name = TRY(identifier());
        if (eat("==")) {
            std::string value = TRY(identifier());
            return std::make_shared<const Node>(Node { Node::Kind::Equal, name, value, nullptr, nullptr });
        }
        if (eat("!=")) {
            std::string value = TRY(identifier());
            return std::make_shared<const Node>(Node { Node::Kind::NotEqual, name, value, nullptr, nullptr });
        }
        return std::make_shared<const Node>(Node { Node::Kind::Identifier, name, {}, nullptr, nullptr });
    }
    Result<std::string> identifier()
    {
        skip_space();
        std::size_t start = pos_;
        while (pos_ < text_.size() && is_identifier_char(text_[pos_]))
            ++pos_;
        if (start == pos_)
            return error(pos_ == text_.size()
                    ? "expected an identifier"
                    : "expected an identifier, found \"" + std::string(text_.substr(pos_, 1)) + "\"");
        return std::string(text_.substr(start, pos_ - start));
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Searches from the end of the stack, the focused element's side, so a name held by several
// entries reports the deepest. With the stack [Workspace, Editor], "Workspace && Editor" gives
// max(0, 1) = 1.
std::optional<int> evaluate(const Node& node, std::span<const KeyContext> stack)
{
    switch (node.kind) {
    case Node::Kind::Identifier:
        for (int i = int(stack.size()) - 1; i >= 0; --i)
            if (stack[i].contains(node.left))
                return i;
        return std::nullopt;
    case Node::Kind::Equal:
    case Node::Kind::NotEqual:
        for (int i = int(stack.size()) - 1; i >= 0; --i)
            if (auto value = stack[i].value(node.left)) {
                // The nearest entry defining the key decides alone: with gen=2 outside and gen=3
                // inside, "gen == 2" does not match, though the outer entry would.
                bool equal = *value == node.right;
                if (equal == (node.kind == Node::Kind::Equal))
                    return i;
                return std::nullopt;
            }
        // A key defined nowhere differs from any value, but there is no entry whose index could be
        // returned.
        if (node.kind == Node::Kind::NotEqual)
            return -1;
        return std::nullopt;
    case Node::Kind::Not:
        // The operand is tried against the whole stack, so !A fails if any entry holds A.
        if (evaluate(*node.a, stack))
            return std::nullopt;
        return -1;
    case Node::Kind::And: {
        auto a = evaluate(*node.a, stack);
        if (!a)
            return std::nullopt;
        auto b = evaluate(*node.b, stack);
        if (!b)
            return std::nullopt;
        return std::max(*a, *b);
    }
    case Node::Kind::Or: {
        // Both sides are evaluated even when the first matches, because the deeper match sets the
        // rank.
        auto a = evaluate(*node.a, stack);
        auto b = evaluate(*node.b, stack);
        if (!a)
            return b;
        if (!b)
            return a;
        return std::max(*a, *b);
    }
    }
    return std::nullopt;
}

} // namespace

Result<KeyPredicate> KeyPredicate::parse(std::string_view text)
{
    KeyPredicate predicate;
    predicate.root_ = TRY(Parser(text).parse());
    predicate.text_ = std::string(text);
    return predicate;
}

// Needs a predicate made by parse, which is what sets root_.
std::optional<int> KeyPredicate::match_depth(std::span<const KeyContext> stack) const
{
    return evaluate(*root_, stack);
}

// ---- bindings and keymap ----

Result<KeyBinding> KeyBinding::create(
    std::string_view keystroke, std::shared_ptr<const Action> action, std::optional<std::string_view> context)
{
    // Checked before parsing, so a sequence gets a message that says why it is refused.
    if (keystroke.find(' ') != std::string_view::npos)
        return platform::fail("invalid keystroke \"" + std::string(keystroke) + "\": sequences are not supported");
    KeyBinding binding;
    binding.keystroke = TRY(Keystroke::parse(keystroke));
    binding.action = std::move(action);
    // An empty context must not reach the parser, which would fail on it with "expected an
    // identifier".
    if (context && !context->empty())
        binding.predicate = TRY(KeyPredicate::parse(*context));
    return binding;
}

KeyBinding KeyBinding::must(Result<KeyBinding> binding)
{
    if (!binding) {
        std::fprintf(stderr, "%s\n", binding.error().to_string().c_str());
        std::abort();
    }
    return std::move(*binding);
}

// Appending can move the stored bindings, so pointers returned by matching or binding_for_action
// hold only until the next add.
void Keymap::add(std::vector<KeyBinding> bindings)
{
    for (auto& binding : bindings)
        bindings_.push_back(std::move(binding));
}

std::optional<int> Keymap::depth_of(const KeyBinding& binding, std::span<const KeyContext> stack) const
{
    // Ranks below the -1 of a pure negation, yet still counts as a match, unlike an empty
    // optional.
    if (!binding.predicate)
        return kNoPredicateDepth;
    return binding.predicate->match_depth(stack);
}

std::vector<const KeyBinding*> Keymap::matching(const Keystroke& keystroke, std::span<const KeyContext> stack) const
{
    struct Found {
        bool fallback;
        int depth;
        std::size_t index;
    };
    std::vector<Found> found;
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        if (!bindings_[i].keystroke.matches(keystroke))
            continue;
        if (auto depth = depth_of(bindings_[i], stack))
            found.push_back({ bindings_[i].precedence == BindingPrecedence::Fallback, *depth, i });
    }
    // Comparing the index last leaves no ties, so it does not matter that std::sort is not stable.
    // Normal bindings at depth 1 index 0, depth 1 index 3 and depth -2 index 5 come out as 3, 0,
    // 5.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.fallback != b.fallback)
            return b.fallback;
        return a.depth != b.depth ? a.depth > b.depth : a.index > b.index;
    });
    std::vector<const KeyBinding*> result;
    for (const Found& f : found)
        result.push_back(&bindings_[f.index]);
    return result;
}

const KeyBinding* Keymap::binding_for_action(const Action& action, std::span<const KeyContext> stack) const
{
    const KeyBinding* best = nullptr;
    int best_depth = 0;
    for (const auto& binding : bindings_) {
        if (!binding.action->equals(action))
            continue;
        auto depth = depth_of(binding, stack);
        if (!depth)
            continue;
        // The null check is needed because depths can be negative and would lose to the initial
        // best_depth of 0. With >=, the later of two equally deep bindings wins.
        if (!best || *depth >= best_depth) {
            best = &binding;
            best_depth = *depth;
        }
    }
    return best;
}

} // namespace gui
