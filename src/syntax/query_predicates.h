#pragma once

// The predicates and settings of tree-sitter queries. The C core parses them but leaves
// their meaning to the caller: this file reads them once per query and tests matches
// against the source text.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <tree_sitter/api.h>

#include "platform/base/error.h"

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
class RegexMatcher;
U_NAMESPACE_END

namespace syntax {

// A test of captured node text: `#eq?`, `#match?`, `#any-of?` and their `not-`/`any-`
// forms (`#vim-match?` and `#lua-match?` read as `#match?`).
struct TextPredicate {
    enum class Op { Eq, Match, AnyOf };
    Op op = Op::Eq;
    bool negated = false;
    // With several nodes for the capture: true when one must pass, false when all must.
    bool any = false;
    std::uint32_t capture = 0;
    std::optional<std::uint32_t> other_capture;
    std::vector<std::string> values;
    std::shared_ptr<const icu::RegexPattern> regex;
};

// A `#set!`, `#is?` or `#is-not?` property: key, optional value, optional capture.
struct QueryProperty {
    std::string key;
    std::optional<std::string> value;
    std::optional<std::uint32_t> capture;
};

struct PatternPredicates {
    std::vector<TextPredicate> tests;
    std::vector<QueryProperty> settings;
    std::vector<QueryProperty> asserted; // #is?
    std::vector<QueryProperty> refuted; // #is-not?
    // A predicate this program does not know: the pattern never matches.
    bool unsupported = false;

    // The value of `#set! key value`, if set.
    std::optional<std::string_view> setting(std::string_view key) const;
    bool has_setting(std::string_view key) const;
    bool refutes(std::string_view key) const;
    bool asserts(std::string_view key) const;
};

// Reads the predicates of every pattern of `query`; fails on a malformed predicate or
// an invalid regular expression.
Result<std::vector<PatternPredicates>> read_query_predicates(const TSQuery* query);

// Tests matches against one source text. Holds regular-expression matchers, so one
// instance serves one thread.
class PredicateEvaluator {
public:
    PredicateEvaluator();
    ~PredicateEvaluator();
    PredicateEvaluator(const PredicateEvaluator&) = delete;
    PredicateEvaluator& operator=(const PredicateEvaluator&) = delete;

    // Starts work on a new source text; `source` must outlive the following calls.
    void set_source(std::string_view source);
    // True when every text test of `predicates` passes for `match`.
    bool satisfies(const PatternPredicates& predicates, const TSQueryMatch& match);

private:
    bool test(const TextPredicate& predicate, const TSQueryMatch& match);
    bool test_node(const TextPredicate& predicate, TSNode node, const TSQueryMatch& match);
    bool regex_finds(const icu::RegexPattern& pattern, std::uint32_t start, std::uint32_t end);

    std::string_view source_;
    struct UTextHolder;
    std::unique_ptr<UTextHolder> text_;
    std::unordered_map<const icu::RegexPattern*, std::unique_ptr<icu::RegexMatcher>> matchers_;
};

// The text of `node` in `source`.
inline std::string_view node_text(std::string_view source, TSNode node)
{
    auto start = ts_node_start_byte(node);
    auto end = ts_node_end_byte(node);
    if (start >= source.size() || end <= start)
        return {};
    return source.substr(start, std::min<std::size_t>(end, source.size()) - start);
}

// Translates a Lua pattern (as used by `#lua-match?`) to an ICU regular expression.
std::string lua_pattern_to_regex(std::string_view pattern);

} // namespace syntax
