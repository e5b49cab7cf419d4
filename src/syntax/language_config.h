#pragma once

// A language ready for highlighting: its grammar, its compiled highlight, locals and
// injection queries, and what each capture and pattern of them means. Built once per
// language and read-only afterwards, so any number of threads may share it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "syntax/query_predicates.h"

namespace syntax {

struct QueryDeleter {
    void operator()(TSQuery* query) const { ts_query_delete(query); }
};
using QueryPtr = std::unique_ptr<TSQuery, QueryDeleter>;

// Capture ids of one query with a special meaning; none when the query lacks them.
struct SpecialCaptures {
    std::optional<std::uint32_t> local_scope;
    std::optional<std::uint32_t> local_definition;
    std::optional<std::uint32_t> local_definition_value;
    std::optional<std::uint32_t> local_reference;
    std::optional<std::uint32_t> injection_content;
    std::optional<std::uint32_t> injection_language;
};

class SyntaxLanguageConfig {
public:
    // The language's short lower-case name ("rust").
    const std::string& name() const { return name_; }
    // Null for a language known by name only, which is never highlighted.
    const TSLanguage* language() const { return language_; }
    bool has_grammar() const { return language_ != nullptr; }

    // Locals patterns followed by highlight patterns, in one query so that their
    // captures arrive in source order together.
    const TSQuery* highlights_query() const { return highlights_.get(); }
    // Patterns below this index are locals patterns.
    std::uint32_t locals_pattern_count() const { return locals_pattern_count_; }
    const std::vector<PatternPredicates>& highlight_patterns() const { return highlight_patterns_; }
    // Highlight index of each capture of the highlights query; none for a capture whose
    // name matches no recognised name.
    const std::vector<std::optional<std::uint32_t>>& capture_highlights() const { return capture_highlights_; }
    // Captures whose name starts with "_" only feed predicates and never claim a node.
    const std::vector<bool>& private_captures() const { return private_captures_; }
    const SpecialCaptures& highlight_captures() const { return highlight_captures_; }

    // Null when the language injects nothing.
    const TSQuery* injections_query() const { return injections_.get(); }
    const std::vector<PatternPredicates>& injection_patterns() const { return injection_patterns_; }
    const SpecialCaptures& injection_captures() const { return injection_captures_; }

private:
    friend Result<SyntaxLanguageConfig> try_build_language_config(std::string_view, const TSLanguage*,
        const std::vector<std::string_view>&, const std::vector<std::string_view>&,
        const std::vector<std::string_view>&);
    friend SyntaxLanguageConfig plain_language_config(std::string_view);

    std::string name_;
    const TSLanguage* language_ = nullptr;
    QueryPtr highlights_;
    std::uint32_t locals_pattern_count_ = 0;
    std::vector<PatternPredicates> highlight_patterns_;
    std::vector<std::optional<std::uint32_t>> capture_highlights_;
    std::vector<bool> private_captures_;
    SpecialCaptures highlight_captures_;
    QueryPtr injections_;
    std::vector<PatternPredicates> injection_patterns_;
    SpecialCaptures injection_captures_;
};

// Compiles the query parts (each list joined with "\n") for `language`. The queries are
// part of the program, so a query that does not compile is a programming fault: the
// process stops with "Failed to create {name} highlight config: {error}".
SyntaxLanguageConfig build_language_config(std::string_view name, const TSLanguage* language,
    const std::vector<std::string_view>& highlight_parts, const std::vector<std::string_view>& injection_parts,
    const std::vector<std::string_view>& locals_parts);

// As build_language_config, but returns the compile error instead of stopping.
Result<SyntaxLanguageConfig> try_build_language_config(std::string_view name, const TSLanguage* language,
    const std::vector<std::string_view>& highlight_parts, const std::vector<std::string_view>& injection_parts,
    const std::vector<std::string_view>& locals_parts);

// `text` with its patterns in reverse order. Queries written for "the last pattern that
// captures a node wins" become correct under this program's "the first one wins". Text
// that does not compile is returned unchanged.
std::string reverse_pattern_order(const TSLanguage* language, std::string_view text);

// A language without a grammar: detection and its name work, highlighting yields nothing.
SyntaxLanguageConfig plain_language_config(std::string_view name);

} // namespace syntax
