#pragma once

// The languages the program knows, in a fixed table whose order settles every tie, and
// the look-ups that find a language by file name, path, alias or injected-language name.
// Each language's configuration is built on first use, once, whichever thread asks
// first; others asking meanwhile wait. Every function here is safe on any thread.

#include <span>
#include <string>
#include <string_view>

#include "syntax/language_config.h"

namespace syntax::languages {

// One row of the table. Lists are lower-case; extensions come without the dot.
struct LanguageEntry {
    const SyntaxLanguageConfig& (*config)();
    std::span<const std::string_view> aliases;
    std::span<const std::string_view> extensions;
    std::span<const std::string_view> file_names;
    std::span<const std::string_view> prefixes;
};

// The 40 rows, in table order.
std::span<const LanguageEntry> language_entries();

// Accessors, one per row; each builds its configuration on the first call.
const SyntaxLanguageConfig& astro_config();
const SyntaxLanguageConfig& bash_config();
const SyntaxLanguageConfig& c_config();
const SyntaxLanguageConfig& cmake_config();
const SyntaxLanguageConfig& cpp_config();
const SyntaxLanguageConfig& csharp_config();
const SyntaxLanguageConfig& css_config();
const SyntaxLanguageConfig& clojure_config();
const SyntaxLanguageConfig& dart_config();
const SyntaxLanguageConfig& elixir_config();
const SyntaxLanguageConfig& go_config();
const SyntaxLanguageConfig& hcl_config();
const SyntaxLanguageConfig& haskell_config();
const SyntaxLanguageConfig& scss_config();
const SyntaxLanguageConfig& sql_config();
const SyntaxLanguageConfig& svelte_config();
const SyntaxLanguageConfig& swift_config();
const SyntaxLanguageConfig& toml_config();
const SyntaxLanguageConfig& dockerfile_config();
const SyntaxLanguageConfig& html_config();
const SyntaxLanguageConfig& java_config();
const SyntaxLanguageConfig& julia_config();
const SyntaxLanguageConfig& kotlin_config();
const SyntaxLanguageConfig& lua_config();
const SyntaxLanguageConfig& make_config();
const SyntaxLanguageConfig& json_config();
const SyntaxLanguageConfig& markdown_config();
const SyntaxLanguageConfig& ocaml_config();
const SyntaxLanguageConfig& ocaml_interface_config();
const SyntaxLanguageConfig& php_config();
const SyntaxLanguageConfig& python_config();
const SyntaxLanguageConfig& ruby_config();
const SyntaxLanguageConfig& r_config();
const SyntaxLanguageConfig& scala_config();
const SyntaxLanguageConfig& rust_config();
const SyntaxLanguageConfig& typescript_config();
const SyntaxLanguageConfig& vue_config();
const SyntaxLanguageConfig& xml_config();
const SyntaxLanguageConfig& yaml_config();
const SyntaxLanguageConfig& zig_config();

// Trims Unicode white space, then "{" and "}", then white space again, and lowers ASCII
// letters; none when nothing is left.
std::optional<std::string> normalize_identifier(std::string_view text);

// The first row with `text` (ASCII case ignored) among its aliases, then its extensions.
const SyntaxLanguageConfig* find_by_alias_or_extension(std::string_view text);

// By the last path component: a row's file name, then a row's prefix, then the
// component's extension as an alias or extension. Expects lower-case text.
const SyntaxLanguageConfig* find_by_file_name_or_extension(std::string_view text);

// For a free identifier: a file name, a path or a code-fence info string.
const SyntaxLanguageConfig* detect_language_config(std::string_view identifier);

const SyntaxLanguageConfig* detect_language_config_for_path(std::string_view path);

// The language name of detect_language_config_for_path, or none.
std::optional<std::string> detect_language_name_for_path(std::string_view path);

// For a language name as injection queries ask for it ("javascript", "css").
const SyntaxLanguageConfig* language_config_for_name(std::string_view name);

} // namespace syntax::languages
