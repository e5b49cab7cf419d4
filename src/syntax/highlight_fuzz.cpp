// Fuzz target: any text highlighted in one of the languages whose grammar has an external
// scanner, with those scanners and the parser core built checked (assertions on, and the
// sanitizers in a sanitizer build). The first line names the language ("markdown\n> a");
// when it names none, the first byte picks one and the whole input is the text. Crashes,
// failed assertions, sanitizer reports, leaks and spans out of order are the findings; a
// text that runs out of highlighting time is not, but a span past the point where the
// highlighter says it gave up is.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "syntax/highlighter.h"
#include "syntax/languages.h"

namespace {

namespace languages = syntax::languages;

struct Language {
    std::string_view name;
    const syntax::SyntaxLanguageConfig& (*config)();
};

// Injections reach the other grammars (CSS and TypeScript in Vue and Svelte, for one).
constexpr Language kLanguages[] = {
    { "bash", languages::bash_config },
    { "cpp", languages::cpp_config },
    { "csharp", languages::csharp_config },
    { "css", languages::css_config },
    { "dart", languages::dart_config },
    { "elixir", languages::elixir_config },
    { "hcl", languages::hcl_config },
    { "haskell", languages::haskell_config },
    { "scss", languages::scss_config },
    { "sql", languages::sql_config },
    { "svelte", languages::svelte_config },
    { "swift", languages::swift_config },
    { "toml", languages::toml_config },
    { "html", languages::html_config },
    { "julia", languages::julia_config },
    { "kotlin", languages::kotlin_config },
    { "lua", languages::lua_config },
    { "markdown", languages::markdown_config },
    { "ocaml", languages::ocaml_config },
    { "ocaml-interface", languages::ocaml_interface_config },
    { "php", languages::php_config },
    { "python", languages::python_config },
    { "ruby", languages::ruby_config },
    { "r", languages::r_config },
    { "scala", languages::scala_config },
    { "rust", languages::rust_config },
    { "typescript", languages::typescript_config },
    { "vue", languages::vue_config },
    { "xml", languages::xml_config },
    { "yaml", languages::yaml_config },
};

} // namespace

// Compiling the queries of some languages takes seconds under the fuzzer's instrumentation;
// done here, it is not counted against the first input of each language.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    for (const auto& language : kLanguages)
        (void)language.config();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.empty())
        return 0;
    const auto* language = &kLanguages[static_cast<unsigned char>(input[0]) % std::size(kLanguages)];
    auto text = input;
    if (auto newline = input.find('\n'); newline != std::string_view::npos)
        for (const auto& named : kLanguages)
            if (named.name == input.substr(0, newline)) {
                language = &named;
                text = input.substr(newline + 1);
                break;
            }

    syntax::SyntaxHighlighter highlighter(language->config());
    auto spans = highlighter.highlight_text(text);
    if (!spans)
        return 0;
    const std::uint64_t limit = highlighter.given_up_at().value_or(text.size());
    std::uint64_t end = 0;
    for (const auto& span : *spans) {
        if (span.start < end || span.end <= span.start || span.end > limit)
            std::abort();
        end = span.end;
    }
    return 0;
}
