/*
 * Turns the flat predicate steps that tree-sitter keeps with a query into typed tests and
 * properties, and runs the tests on the nodes of a match. Parsing and regex compiling happen
 * together in read_query_predicates, so a malformed query fails before it yields predicates to
 * test. The evaluator needs set_source before satisfies, because node byte ranges are looked up in
 * that text. Its matchers are kept from call to call and pointed at each new source. Settings and
 * the asserted and refuted properties are only stored: satisfies ignores them, so callers must
 * query them.
 */
#include "syntax/query_predicates.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <fmt/format.h>

namespace syntax {

// The first property with this key that has a value wins; entries without a value are skipped. The
// view points into this object, so it lasts only while `settings` is unchanged.
std::optional<std::string_view> PatternPredicates::setting(std::string_view key) const
{
    for (const auto& property : settings)
        if (property.key == key && property.value)
            return std::string_view(*property.value);
    return std::nullopt;
}

// Also true for a key set without a value, where setting() returns nothing.
bool PatternPredicates::has_setting(std::string_view key) const
{
    for (const auto& property : settings)
        if (property.key == key)
            return true;
    return false;
}

// Compares keys only; a value or capture given with the property plays no part.
bool PatternPredicates::refutes(std::string_view key) const
{
    for (const auto& property : refuted)
        if (property.key == key)
            return true;
    return false;
}

bool PatternPredicates::asserts(std::string_view key) const
{
    for (const auto& property : asserted)
        if (property.key == key)
            return true;
    return false;
}

namespace {

// `capture` holds the id when `is_capture` is set; otherwise `text` holds the string.
struct Argument {
    bool is_capture = false;
    std::uint32_t capture = 0;
    std::string text;
};

Result<std::shared_ptr<const icu::RegexPattern>> compile_regex(const std::string& source)
{
    // ICU calls do nothing when handed a failed status, so it must start as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse_error {};
    std::shared_ptr<const icu::RegexPattern> pattern(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source), parse_error, status));
    if (U_FAILURE(status) || !pattern)
        return platform::fail(fmt::format("invalid regular expression \"{}\": {}", source, u_errorName(status)));
    return pattern;
}

// The key must come first and be a string; a value and a capture may follow in either order.
Result<QueryProperty> read_property(const std::vector<Argument>& args, std::string_view name)
{
    if (args.empty() || args.size() > 3 || args[0].is_capture)
        return platform::fail(fmt::format("malformed #{} predicate", name));
    QueryProperty property { .key = args[0].text };
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i].is_capture)
            property.capture = args[i].capture;
        else
            property.value = args[i].text;
    }
    return property;
}

// Expects a name that is_text_predicate accepts: a name not recognised here would be read as a
// list of values.
Result<TextPredicate> read_text_predicate(std::string_view name, const std::vector<Argument>& args)
{
    TextPredicate predicate;
    std::string_view op = name;
    if (op.starts_with("not-")) {
        predicate.negated = true;
        op.remove_prefix(4);
    }
    if (op.starts_with("any-")) {
        predicate.any = true;
        op.remove_prefix(4);
    }
    // The negation may stand on either side of `any-`: `any-not-eq?` loses `any-` first and `not-`
    // here, leaving `eq?` with both flags set.
    if (op.starts_with("not-")) {
        predicate.negated = true;
        op.remove_prefix(4);
    }
    if (args.size() < 2 || !args[0].is_capture)
        return platform::fail(fmt::format("malformed #{} predicate", name));
    predicate.capture = args[0].capture;
    if (op == "eq?") {
        if (args.size() != 2)
            return platform::fail(fmt::format("malformed #{} predicate", name));
        // Either `other_capture` or exactly one value is filled in, which test_node relies on when
        // it takes the front of `values`.
        predicate.op = TextPredicate::Op::Eq;
        if (args[1].is_capture)
            predicate.other_capture = args[1].capture;
        else
            predicate.values.push_back(args[1].text);
        return predicate;
    }
    if (op == "match?" || op == "vim-match?" || op == "lua-match?") {
        if (args.size() != 2 || args[1].is_capture)
            return platform::fail(fmt::format("malformed #{} predicate", name));
        predicate.op = TextPredicate::Op::Match;
        // Only Lua patterns are translated; the text of `#vim-match?` goes to ICU as it stands.
        auto source = op == "lua-match?" ? lua_pattern_to_regex(args[1].text) : args[1].text;
        predicate.regex = TRY(compile_regex(source));
        return predicate;
    }
    // The op left here is `of?`, since the `any-` of `any-of?` was cut off above like the prefix
    // of the other names.
    predicate.op = TextPredicate::Op::AnyOf;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i].is_capture)
            return platform::fail(fmt::format("malformed #{} predicate", name));
        predicate.values.push_back(args[i].text);
    }
    return predicate;
}

// Lists whole names, so an unlisted combination such as `any-vim-match?` is not parsed but marks
// its pattern as unsupported.
bool is_text_predicate(std::string_view name)
{
    static constexpr std::string_view names[] = {
        "eq?",
        "not-eq?",
        "any-eq?",
        "any-not-eq?",
        "match?",
        "not-match?",
        "any-match?",
        "any-not-match?",
        "vim-match?",
        "not-vim-match?",
        "lua-match?",
        "not-lua-match?",
        "any-of?",
        "not-any-of?",
    };
    for (auto candidate : names)
        if (candidate == name)
            return true;
    return false;
}

// The steps form one flat list in which a Done step ends each predicate: `(#eq? @a "x")` arrives
// as the string `eq?`, the capture, the string `x`, then Done.
Result<PatternPredicates> read_pattern(const TSQuery* query, std::uint32_t pattern)
{
    PatternPredicates result;
    std::uint32_t step_count = 0;
    const TSQueryPredicateStep* steps = ts_query_predicates_for_pattern(query, pattern, &step_count);
    std::uint32_t i = 0;
    while (i < step_count) {
        if (steps[i].type != TSQueryPredicateStepTypeString)
            return platform::fail("predicate without a name");
        std::uint32_t length = 0;
        std::string name = ts_query_string_value_for_id(query, steps[i].value_id, &length);
        std::vector<Argument> args;
        // Leaves `i` on the Done step, or at `step_count` if the list ends first.
        for (++i; i < step_count && steps[i].type != TSQueryPredicateStepTypeDone; ++i) {
            if (steps[i].type == TSQueryPredicateStepTypeCapture)
                args.push_back({ .is_capture = true, .capture = steps[i].value_id });
            else
                args.push_back({ .text = ts_query_string_value_for_id(query, steps[i].value_id, &length) });
        }
        ++i; // the Done step
        if (name == "set!")
            result.settings.push_back(TRY(read_property(args, name)));
        else if (name == "is?")
            result.asserted.push_back(TRY(read_property(args, name)));
        else if (name == "is-not?")
            result.refuted.push_back(TRY(read_property(args, name)));
        else if (is_text_predicate(name))
            result.tests.push_back(TRY(read_text_predicate(name, args)));
        else if (name.ends_with("?"))
            result.unsupported = true;
        // Other directives (#offset!, #gsub!, ...) change nothing that highlighting uses.
    }
    return result;
}

} // namespace

// The result is indexed by tree-sitter's pattern number, so no pattern may be left out, even one
// without predicates.
Result<std::vector<PatternPredicates>> read_query_predicates(const TSQuery* query)
{
    std::vector<PatternPredicates> patterns;
    auto count = ts_query_pattern_count(query);
    patterns.reserve(count);
    for (std::uint32_t pattern = 0; pattern < count; ++pattern)
        patterns.push_back(TRY_CONTEXT(read_pattern(query, pattern), fmt::format("pattern {}", pattern)));
    return patterns;
}

// Held by pointer so that the header need not include ICU's UText; closing releases what opening
// the text allocated.
struct PredicateEvaluator::UTextHolder {
    UText text = UTEXT_INITIALIZER;
    ~UTextHolder() { utext_close(&text); }
};

PredicateEvaluator::PredicateEvaluator()
    : text_(std::make_unique<UTextHolder>())
{
}
// Defined here because deleting the held UText and matchers needs their complete types.
PredicateEvaluator::~PredicateEvaluator() = default;

void PredicateEvaluator::set_source(std::string_view source)
{
    source_ = source;
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&text_->text, source.data(), static_cast<int64_t>(source.size()), &status);
    // Matchers outlive a source text, so those already made must be reset after the UText is
    // reopened or they would go on reading the old bytes.
    for (auto& [pattern, matcher] : matchers_)
        matcher->reset(&text_->text);
}

// Stops at the first failing test; a pattern without tests passes.
bool PredicateEvaluator::satisfies(const PatternPredicates& predicates, const TSQueryMatch& match)
{
    if (predicates.unsupported)
        return false;
    for (const auto& predicate : predicates.tests)
        if (!test(predicate, match))
            return false;
    return true;
}

// Stops as soon as the outcome is settled: at the first pass when `any` is set, otherwise at the
// first failure.
bool PredicateEvaluator::test(const TextPredicate& predicate, const TSQueryMatch& match)
{
    bool seen = false;
    for (std::uint16_t i = 0; i < match.capture_count; ++i) {
        if (match.captures[i].index != predicate.capture)
            continue;
        seen = true;
        bool passed = test_node(predicate, match.captures[i].node, match);
        if (predicate.any && passed)
            return true;
        if (!predicate.any && !passed)
            return false;
    }
    // A capture that matched no node (an optional or repeated one) passes.
    return !predicate.any || !seen;
}

bool PredicateEvaluator::test_node(const TextPredicate& predicate, TSNode node, const TSQueryMatch& match)
{
    auto text = node_text(source_, node);
    bool result = false;
    switch (predicate.op) {
    case TextPredicate::Op::Eq:
        // With no node for the other capture, the comparison stays false before negation.
        if (predicate.other_capture) {
            for (std::uint16_t i = 0; i < match.capture_count; ++i)
                if (match.captures[i].index == *predicate.other_capture)
                    result = node_text(source_, match.captures[i].node) == text;
        } else {
            result = predicate.values.front() == text;
        }
        break;
    case TextPredicate::Op::Match:
        // Works on byte offsets rather than on `text`, because the matcher reads the whole source
        // through the UText.
        result = regex_finds(*predicate.regex, ts_node_start_byte(node), ts_node_end_byte(node));
        break;
    case TextPredicate::Op::AnyOf:
        for (const auto& value : predicate.values)
            result = result || value == text;
        break;
    }
    // Negation applies to each node, not to the capture as a whole: `not-eq?` on two nodes needs
    // both to differ.
    return result != predicate.negated;
}

// Searches the node's bytes for a match anywhere in them. An ICU failure counts as not found.
bool PredicateEvaluator::regex_finds(const icu::RegexPattern& pattern, std::uint32_t start, std::uint32_t end)
{
    // A node that starts past the end of the source has start > end after this and finds nothing.
    // An empty range is still searched, since a regex may match empty text.
    end = std::min<std::uint32_t>(end, static_cast<std::uint32_t>(source_.size()));
    if (start > end)
        return false;
    // Keyed by the pattern's address, and an ICU matcher refers to its pattern, so the patterns
    // must stay alive while this evaluator uses them.
    auto& matcher = matchers_[&pattern];
    UErrorCode status = U_ZERO_ERROR;
    if (!matcher) {
        matcher.reset(pattern.matcher(status));
        if (U_FAILURE(status) || !matcher)
            return false;
        matcher->reset(&text_->text);
    }
    // Native indexes of a UTF-8 UText are bytes, as node offsets are. Setting the region also
    // restarts the search, and by default `^` and `$` match at its edges.
    matcher->region(start, end, status);
    if (U_FAILURE(status))
        return false;
    bool found = matcher->find(status);
    return U_SUCCESS(status) && found;
}

std::string lua_pattern_to_regex(std::string_view pattern)
{
    // Inside a set the class is given without brackets, so `[%w_]` becomes `[A-Za-z0-9_]`, while
    // `%d` alone becomes `[0-9]`. Other characters are escaped: `%.` becomes `\.`.
    auto class_for = [](char c, bool in_set) -> std::string {
        std::string inner;
        switch (c) {
        case 'a':
            inner = "A-Za-z";
            break;
        case 'd':
            inner = "0-9";
            break;
        case 'l':
            inner = "a-z";
            break;
        case 'u':
            inner = "A-Z";
            break;
        case 'w':
            inner = "A-Za-z0-9";
            break;
        case 'x':
            inner = "0-9A-Fa-f";
            break;
        case 's':
            inner = "\\s";
            break;
        case 'p':
            inner = "\\p{P}";
            break;
        case 'c':
            inner = "\\p{Cc}";
            break;
        default:
            return std::string("\\") + c;
        }
        return in_set ? inner : "[" + inner + "]";
    };
    std::string regex;
    bool in_set = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // Taking the next character here keeps an escaped `%]` from closing the set and `%-` from
        // becoming a repetition. A lone `%` at the end is copied.
        if (c == '%' && i + 1 < pattern.size()) {
            regex += class_for(pattern[++i], in_set);
        } else if (c == '[') {
            in_set = true;
            regex += c;
        } else if (c == ']') {
            in_set = false;
            regex += c;
        } else if (c == '-' && !in_set) {
            // Lua's `-` is the shortest repetition, so `%a-` becomes `[A-Za-z]*?`; within a set it
            // stays a range, as in `[a-z]`.
            regex += "*?";
        } else {
            regex += c;
        }
    }
    return regex;
}

} // namespace syntax
