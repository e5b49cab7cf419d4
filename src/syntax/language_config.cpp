/*
 * Turns the text of a language's queries into the tables that highlighting reads. Locals and
 * highlight patterns are joined into one query, compiled by tree-sitter, and then described by
 * pattern and by capture id; injections get a separate query with ids of its own. Errors travel up
 * as results naming the query at fault, and build_language_config is where such an error ends the
 * process.
 */
#include "syntax/language_config.h"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "syntax/highlight_kind.h"

namespace syntax {

namespace {

// The newline keeps a part that ends in a comment from swallowing the start of the next. An empty
// list gives an empty string.
std::string join_parts(const std::vector<std::string_view>& parts)
{
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            joined += '\n';
        joined += parts[i];
    }
    return joined;
}

std::string_view query_error_name(TSQueryError error)
{
    switch (error) {
    case TSQueryErrorSyntax:
        return "invalid syntax";
    case TSQueryErrorNodeType:
        return "invalid node type";
    case TSQueryErrorField:
        return "invalid field";
    case TSQueryErrorCapture:
        return "invalid capture";
    case TSQueryErrorStructure:
        return "impossible pattern";
    case TSQueryErrorLanguage:
        return "incompatible language";
    default:
        return "query error";
    }
}

// On success the returned pointer owns the query. On failure the byte offset from tree-sitter is
// turned into a row and column, both from 1, with the column in bytes. For "(a)\n(b" and offset 5,
// one newline lies before it and the line starts at 4, which gives row 2, column 2. Rows count in
// the joined text, so in a highlights query the locals come first.
Result<QueryPtr> compile_query(const TSLanguage* language, const std::string& source, std::string_view what)
{
    std::uint32_t error_offset = 0;
    TSQueryError error_type = TSQueryErrorNone;
    QueryPtr query(
        ts_query_new(language, source.data(), static_cast<std::uint32_t>(source.size()), &error_offset, &error_type));
    if (query)
        return query;
    std::size_t row = 0;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < error_offset && i < source.size(); ++i) {
        if (source[i] == '\n') {
            ++row;
            line_start = i + 1;
        }
    }
    // The search starts at the error, so the message quotes the whole line around it, up to the
    // end of the text when no newline follows.
    auto line_end = source.find('\n', error_offset);
    auto line = std::string_view(source).substr(
        line_start, (line_end == std::string::npos ? source.size() : line_end) - line_start);
    return platform::fail(fmt::format("{} query: {} at row {}, column {}: {}", what, query_error_name(error_type),
        row + 1, error_offset - line_start + 1, line));
}

// Capture ids are numbered per query, so the result fits only the query it was read from. Names
// must match exactly; a name the query lacks leaves its field empty.
SpecialCaptures special_captures(const TSQuery* query)
{
    SpecialCaptures captures;
    for (std::uint32_t id = 0; id < ts_query_capture_count(query); ++id) {
        std::uint32_t length = 0;
        const char* data = ts_query_capture_name_for_id(query, id, &length);
        std::string_view name(data, length);
        if (name == "local.scope")
            captures.local_scope = id;
        else if (name == "local.definition")
            captures.local_definition = id;
        else if (name == "local.definition-value")
            captures.local_definition_value = id;
        else if (name == "local.reference")
            captures.local_reference = id;
        else if (name == "injection.content")
            captures.injection_content = id;
        else if (name == "injection.language")
            captures.injection_language = id;
    }
    return captures;
}

} // namespace

Result<SyntaxLanguageConfig> try_build_language_config(std::string_view name, const TSLanguage* language,
    const std::vector<std::string_view>& highlight_parts, const std::vector<std::string_view>& injection_parts,
    const std::vector<std::string_view>& locals_parts)
{
    SyntaxLanguageConfig config;
    config.name_ = std::string(name);
    config.language_ = language;

    auto locals = join_parts(locals_parts);
    auto combined = locals + "\n" + join_parts(highlight_parts);
    config.highlights_ = TRY(compile_query(language, combined, "highlights"));
    auto* query = config.highlights_.get();
    auto pattern_count = ts_query_pattern_count(query);
    // Patterns are numbered in text order, so counting stops at the first one past the locals.
    // With 6 bytes of locals the joining newline is byte 6 and highlight patterns start at 7 or
    // later. With no locals they start at 1 or later, and the count stays 0.
    while (config.locals_pattern_count_ < pattern_count
        && ts_query_start_byte_for_pattern(query, config.locals_pattern_count_) <= locals.size())
        ++config.locals_pattern_count_;
    config.highlight_patterns_ = TRY_CONTEXT(read_query_predicates(query), "highlights query");
    config.highlight_captures_ = special_captures(query);
    // Adds one entry to both lists for every id, so a capture id can be used directly as their
    // index.
    for (std::uint32_t id = 0; id < ts_query_capture_count(query); ++id) {
        std::uint32_t length = 0;
        const char* data = ts_query_capture_name_for_id(query, id, &length);
        std::string_view capture(data, length);
        // The local and injection names steer the highlighter and must not be matched as colours
        // by one of their parts. They get no highlight index, like unrecognised names, and the
        // private flag is what tells the two apart.
        bool is_private
            = capture.starts_with("_") || capture.starts_with("local.") || capture.starts_with("injection.");
        config.private_captures_.push_back(is_private);
        auto index = is_private ? std::nullopt : match_capture_name(capture);
        config.capture_highlights_.push_back(index ? std::optional<std::uint32_t>(*index) : std::nullopt);
    }

    auto injections = join_parts(injection_parts);
    // Without any parts the query pointer stays null, which is how a language says it injects
    // nothing.
    if (!injection_parts.empty()) {
        config.injections_ = TRY(compile_query(language, injections, "injections"));
        config.injection_patterns_ = TRY_CONTEXT(read_query_predicates(config.injections_.get()), "injections query");
        config.injection_captures_ = special_captures(config.injections_.get());
    }
    return config;
}

// Compiles the text only to learn where each pattern starts, then copies the slices from last to
// first. A slice runs to the start of the next pattern, so a comment between two patterns moves
// with the earlier one, and text before the first pattern is dropped. "(a) @x\n(b) @y" has starts
// 0 and 7 and becomes "(b) @y", then "(a) @x".
std::string reverse_pattern_order(const TSLanguage* language, std::string_view text)
{
    std::uint32_t error_offset = 0;
    TSQueryError error_type = TSQueryErrorNone;
    QueryPtr query(
        ts_query_new(language, text.data(), static_cast<std::uint32_t>(text.size()), &error_offset, &error_type));
    if (!query)
        return std::string(text);
    auto count = ts_query_pattern_count(query.get());
    std::string reversed;
    reversed.reserve(text.size() + count);
    for (auto pattern = count; pattern-- > 0;) {
        auto start = ts_query_start_byte_for_pattern(query.get(), pattern);
        auto end = pattern + 1 < count ? ts_query_start_byte_for_pattern(query.get(), pattern + 1) : text.size();
        reversed.append(text.substr(start, end - start));
        // The last pattern may end without a newline and would otherwise run into the one now
        // placed after it.
        reversed += '\n';
    }
    return reversed;
}

// The grammar and both queries stay null, so has_grammar() is false.
SyntaxLanguageConfig plain_language_config(std::string_view name)
{
    SyntaxLanguageConfig config;
    config.name_ = std::string(name);
    return config;
}

SyntaxLanguageConfig build_language_config(std::string_view name, const TSLanguage* language,
    const std::vector<std::string_view>& highlight_parts, const std::vector<std::string_view>& injection_parts,
    const std::vector<std::string_view>& locals_parts)
{
    auto config = try_build_language_config(name, language, highlight_parts, injection_parts, locals_parts);
    if (!config) {
        // The name is a view that need not end in a zero byte, so its length is passed along.
        std::fprintf(stderr, "Failed to create %.*s highlight config: %s\n", static_cast<int>(name.size()), name.data(),
            config.error().to_string().c_str());
        std::abort();
    }
    return std::move(*config);
}

} // namespace syntax
