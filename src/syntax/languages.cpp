/*
 * Builds the highlighting configuration of each known language from embedded query texts, and
 * finds the right one for an alias, file name or path. The macro-generated accessors each own one
 * lazily built configuration, and kTable ties every accessor to its lower-case lists of aliases,
 * extensions, file names and prefixes. A look-up normalises its input, walks kTable from the top
 * and calls only the accessor of the row that matches, so it builds no configuration but the one
 * it returns. Returned pointers refer to function-local statics, so callers can compare them by
 * address and never free them.
 */
#include "syntax/languages.h"

#include <array>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "syntax/embedded_queries.h"
#include "syntax/grammars.h"

namespace syntax::languages {

namespace {

using Names = std::initializer_list<std::string_view>;

// Some packaged queries use older capture names that the recognised names do not cover;
// they are renamed to the names this program colours.
std::string modernize_capture_names(std::string_view text)
{
    // Matching is on the whole name, so "method.call" needs its own row beside "method", and a
    // dotted name that is not listed passes through unchanged. No new name is also an old one, so
    // running a text through twice changes nothing more.
    static constexpr std::pair<std::string_view, std::string_view> renames[] = {
        { "method", "function.method" },
        { "method.call", "function.method" },
        { "parameter", "variable.parameter" },
        { "field", "property" },
        { "conditional", "keyword.control" },
        { "repeat", "keyword.control" },
        { "exception", "keyword.control" },
        { "include", "keyword" },
        { "storageclass", "keyword" },
        { "define", "keyword" },
        { "preproc", "keyword" },
        { "float", "number" },
        { "character", "string" },
        { "symbol", "string.special" },
    };
    // "." belongs to a name, so "@method.call" is read as one name and not as "@method" followed
    // by text.
    auto is_name_char = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.'
            || c == '-';
    };
    std::string out;
    out.reserve(text.size());
    // Inside a quoted query string "@" and ";" are ordinary characters, so neither starts a
    // capture or a comment there.
    bool in_string = false;
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        // A comment is copied whole, so a quote or "@" in it can neither flip in_string nor be
        // renamed. The newline is left for the next round; without one, find gives npos and min
        // turns that into the end of the text.
        if (c == ';' && !in_string) {
            auto line_end = std::min(text.find('\n', i), text.size());
            out.append(text.substr(i, line_end - i));
            i = line_end;
            continue;
        }
        if (c == '"' && (i == 0 || text[i - 1] != '\\'))
            in_string = !in_string;
        if (c != '@' || in_string) {
            out += c;
            ++i;
            continue;
        }
        // For "@field)" the scan stops at ")", the name is "field", "@property" is written and
        // copying resumes at ")". A lone "@" gives an empty name, which matches no row and is
        // copied as it is.
        auto end = i + 1;
        while (end < text.size() && is_name_char(text[end]))
            ++end;
        auto name = text.substr(i + 1, end - i - 1);
        auto replacement = name;
        for (auto [old_name, new_name] : renames)
            if (name == old_name)
                replacement = new_name;
        out += '@';
        out += replacement;
        i = end;
    }
    return out;
}

// Copies the embedded texts as they stand, one string per name in the order given. Injection and
// locals queries come through here, so their capture names are not renamed. An empty list gives an
// empty vector.
std::vector<std::string> queries(Names names)
{
    std::vector<std::string> texts;
    for (auto name : names)
        texts.emplace_back(embedded_query(name));
    return texts;
}

// Renames captures but keeps the patterns in their packaged order and each text separate; this is
// for highlight queries that must not go through last_wins.
std::vector<std::string> highlight_queries(Names names)
{
    std::vector<std::string> texts;
    for (auto name : names)
        texts.push_back(modernize_capture_names(embedded_query(name)));
    return texts;
}

// Most packaged queries let the last pattern on a node win; ours let the first win.
std::vector<std::string> last_wins(const TSLanguage* language, Names names)
{
    // The texts are joined before the reversal so that it runs across all of them: for cpp, the
    // patterns of "cpp/highlights" come to stand ahead of those of "c/highlights" and win over
    // them.
    std::string joined;
    for (auto name : names) {
        // The newline keeps a comment at the end of one text from swallowing the first line of the
        // next.
        if (!joined.empty())
            joined += '\n';
        joined += modernize_capture_names(embedded_query(name));
    }
    return { reverse_pattern_order(language, joined) };
}

// The views borrow from `texts`, which must outlive them. NORLA_LANGUAGE therefore holds the
// strings in named locals until build_language_config has returned.
std::vector<std::string_view> views(const std::vector<std::string>& texts)
{
    return { texts.begin(), texts.end() };
}

} // namespace

// Each accessor's configuration is a function-local static: built once, on first use,
// with concurrent first callers waiting for the one that builds.
#define NORLA_LANGUAGE(accessor, name, grammar, highlights, injections, locals)                                        \
    const SyntaxLanguageConfig& accessor()                                                                             \
    {                                                                                                                  \
        static const SyntaxLanguageConfig config = [] {                                                                \
            auto* language = grammar();                                                                                \
            (void)language;                                                                                            \
            auto highlight_texts = highlights;                                                                         \
            auto injection_texts = queries(injections);                                                                \
            auto locals_texts = queries(locals);                                                                       \
            return build_language_config(                                                                              \
                name, language, views(highlight_texts), views(injection_texts), views(locals_texts));                  \
        }();                                                                                                           \
        return config;                                                                                                 \
    }
// Gives the accessor the same build-once static as NORLA_LANGUAGE, but with a name alone and no
// grammar or queries.
#define NORLA_PLAIN_LANGUAGE(accessor, name)                                                                           \
    const SyntaxLanguageConfig& accessor()                                                                             \
    {                                                                                                                  \
        static const SyntaxLanguageConfig config = plain_language_config(name);                                        \
        return config;                                                                                                 \
    }
// Wraps the names in one macro argument: the parentheses of Q(...) keep its commas from splitting
// the argument list of NORLA_LANGUAGE. Q() is the empty list.
#define Q(...)                                                                                                         \
    Names                                                                                                              \
    {                                                                                                                  \
        __VA_ARGS__                                                                                                    \
    }
// Choose H when the first matching pattern in the packaged text is already the one that should
// win, and L when it is the last.
#define H(...) highlight_queries(Names { __VA_ARGS__ })
// `language` here is the local variable inside NORLA_LANGUAGE's lambda, so L compiles only as an
// argument of that macro.
#define L(...) last_wins(language, Names { __VA_ARGS__ })

// No grammar for these is available as a package, so they are detected but not coloured.
NORLA_PLAIN_LANGUAGE(astro_config, "astro")
NORLA_PLAIN_LANGUAGE(cmake_config, "cmake")
NORLA_PLAIN_LANGUAGE(clojure_config, "clojure")
NORLA_PLAIN_LANGUAGE(dockerfile_config, "dockerfile")

NORLA_LANGUAGE(bash_config, "bash", tree_sitter_bash, L("bash/highlights"), Q(), Q())
NORLA_LANGUAGE(c_config, "c", tree_sitter_c, L("c/highlights"), Q(), Q())
NORLA_LANGUAGE(cpp_config, "cpp", tree_sitter_cpp, L("c/highlights", "cpp/highlights"), Q(), Q())
NORLA_LANGUAGE(csharp_config, "csharp", tree_sitter_c_sharp, L("csharp/highlights"), Q(), Q())
NORLA_LANGUAGE(css_config, "css", tree_sitter_css, L("css/highlights"), Q(), Q())
NORLA_LANGUAGE(dart_config, "dart", tree_sitter_dart, H("dart/highlights"), Q(), Q())
NORLA_LANGUAGE(elixir_config, "elixir", tree_sitter_elixir, L("elixir/highlights"), Q("elixir/injections"), Q())
NORLA_LANGUAGE(go_config, "go", tree_sitter_go, H("go/highlights"), Q(), Q())
NORLA_LANGUAGE(hcl_config, "hcl", tree_sitter_hcl, H("hcl/highlights"), Q(), Q())
NORLA_LANGUAGE(haskell_config, "haskell", tree_sitter_haskell, L("haskell/highlights"), Q("haskell/injections"),
    Q("haskell/locals"))
NORLA_LANGUAGE(scss_config, "scss", tree_sitter_scss, L("scss/highlights"), Q(), Q())
NORLA_LANGUAGE(sql_config, "sql", tree_sitter_sql, L("sql/highlights"), Q(), Q())
NORLA_LANGUAGE(
    svelte_config, "svelte", tree_sitter_svelte, H("svelte/highlights"), Q("svelte/injections"), Q("svelte/locals"))
NORLA_LANGUAGE(
    swift_config, "swift", tree_sitter_swift, L("swift/highlights"), Q("swift/injections"), Q("swift/locals"))
NORLA_LANGUAGE(toml_config, "toml", tree_sitter_toml, L("toml/highlights"), Q(), Q())
NORLA_LANGUAGE(html_config, "html", tree_sitter_html, H("html/highlights"), Q(), Q())
NORLA_LANGUAGE(java_config, "java", tree_sitter_java, L("java/highlights"), Q(), Q())
NORLA_LANGUAGE(julia_config, "julia", tree_sitter_julia, L("julia/highlights"), Q(), Q())
NORLA_LANGUAGE(kotlin_config, "kotlin", tree_sitter_kotlin, H("kotlin/highlights"), Q(), Q())
NORLA_LANGUAGE(lua_config, "lua", tree_sitter_lua, L("lua/highlights"), Q("lua/injections"), Q("lua/locals"))
NORLA_LANGUAGE(make_config, "make", tree_sitter_make, L("make/highlights"), Q(), Q())
NORLA_LANGUAGE(json_config, "json", tree_sitter_json, L("json/highlights"), Q(), Q())
NORLA_LANGUAGE(markdown_config, "markdown", tree_sitter_markdown, H("markdown/highlights"), Q(), Q())
NORLA_LANGUAGE(ocaml_config, "ocaml", tree_sitter_ocaml, L("ocaml/highlights"), Q(), Q("ocaml/locals"))
NORLA_LANGUAGE(ocaml_interface_config, "ocaml", tree_sitter_ocaml_interface, L("ocaml-interface/highlights"), Q(),
    Q("ocaml/locals"))
NORLA_LANGUAGE(php_config, "php", tree_sitter_php, L("php/highlights"), Q("php/injections", "php/injections-text"), Q())
NORLA_LANGUAGE(python_config, "python", tree_sitter_python, L("python/highlights"), Q(), Q())
NORLA_LANGUAGE(ruby_config, "ruby", tree_sitter_ruby, L("ruby/highlights"), Q(), Q("ruby/locals"))
NORLA_LANGUAGE(r_config, "r", tree_sitter_r, L("r/highlights"), Q(), Q("r/locals"))
NORLA_LANGUAGE(scala_config, "scala", tree_sitter_scala, L("scala/highlights"), Q(), Q("scala/locals"))
NORLA_LANGUAGE(rust_config, "rust", tree_sitter_rust, H("rust/highlights"), Q(), Q())
NORLA_LANGUAGE(typescript_config, "typescript", tree_sitter_typescript,
    L("javascript/highlights", "typescript/highlights"), Q(), Q())
NORLA_LANGUAGE(vue_config, "vue", tree_sitter_vue, H("vue/html-highlights", "vue/highlights"),
    Q("vue/html-injections", "vue/injections"), Q())
NORLA_LANGUAGE(xml_config, "xml", tree_sitter_xml, L("xml/highlights"), Q(), Q())
NORLA_LANGUAGE(yaml_config, "yaml", tree_sitter_yaml, L("yaml/highlights"), Q(), Q())
NORLA_LANGUAGE(zig_config, "zig", tree_sitter_zig, L("zig/highlights"), Q("zig/injections"), Q())

#undef Q
#undef H
#undef L
#undef NORLA_LANGUAGE
#undef NORLA_PLAIN_LANGUAGE

namespace {

// Needed to spell the empty list, because to_array cannot deduce a length from no entries.
template<std::size_t N> using List = std::array<std::string_view, N>;

// Fills the unused columns of kTable. It converts to an empty span, in which contains finds
// nothing and over which the prefix loop does not run.
constexpr List<0> kNone {};

// Entries must be lower-case, since the look-ups compare them byte for byte with lowered text. The
// arrays live at namespace scope because the spans in kTable point into them.
#define NORLA_LIST(name, ...) constexpr std::array name = std::to_array<std::string_view>({ __VA_ARGS__ });
// Some lists fill more than one column of kTable: kAstro and kJsonAliases serve as both aliases
// and extensions, and kDockerfile as extensions and prefixes. An entry added to such a list takes
// effect in each of those columns.
NORLA_LIST(kAstro, "astro")
NORLA_LIST(kBashAliases, "bash", "sh", "shell", "zsh")
NORLA_LIST(kBashExtensions, "sh", "bash", "zsh")
NORLA_LIST(kBashFiles, ".bashrc", ".bash_profile", ".bash_login", ".bash_logout", ".profile", ".zshrc", ".zprofile",
    ".zshenv", ".zlogin", ".zlogout", ".envrc")
NORLA_LIST(kCAliases, "c")
NORLA_LIST(kCExtensions, "c", "h")
NORLA_LIST(kCmake, "cmake")
NORLA_LIST(kCmakeFiles, "cmakelists.txt")
NORLA_LIST(kCppAliases, "cpp", "c++", "cplusplus")
NORLA_LIST(kCppExtensions, "cpp", "cc", "cxx", "c++", "cp", "hpp", "hh", "hxx", "h++", "ipp", "inl", "tpp", "ixx",
    "cppm", "ccm", "cxxm")
NORLA_LIST(kCsharpAliases, "csharp", "c#", "cs")
NORLA_LIST(kCsharpExtensions, "cs", "csx")
NORLA_LIST(kCssAliases, "css", "sass", "less", "postcss")
NORLA_LIST(kCssExtensions, "css")
NORLA_LIST(kClojureAliases, "clojure", "clj", "cljs", "cljc", "edn")
NORLA_LIST(kClojureExtensions, "clj", "cljs", "cljc", "edn")
NORLA_LIST(kDart, "dart")
NORLA_LIST(kElixirAliases, "elixir", "ex", "exs")
NORLA_LIST(kElixirExtensions, "ex", "exs")
NORLA_LIST(kGo, "go")
NORLA_LIST(kHclAliases, "hcl", "terraform", "tf", "tfvars")
NORLA_LIST(kHclExtensions, "hcl", "tf", "tfvars")
NORLA_LIST(kHclFiles, ".terraformrc", "terraform.rc")
NORLA_LIST(kHaskellAliases, "haskell", "hs")
NORLA_LIST(kHaskellExtensions, "hs", "lhs")
NORLA_LIST(kScss, "scss")
NORLA_LIST(kSql, "sql")
NORLA_LIST(kSvelte, "svelte")
NORLA_LIST(kSwift, "swift")
NORLA_LIST(kToml, "toml")
NORLA_LIST(kTomlFiles, "cargo.lock", "poetry.lock", "uv.lock")
NORLA_LIST(kDockerfileAliases, "dockerfile", "docker")
NORLA_LIST(kDockerfile, "dockerfile")
NORLA_LIST(kHtmlAliases, "html")
NORLA_LIST(kHtmlExtensions, "html", "htm")
NORLA_LIST(kJava, "java")
NORLA_LIST(kJuliaAliases, "julia", "jl")
NORLA_LIST(kJuliaExtensions, "jl")
NORLA_LIST(kKotlinAliases, "kotlin", "kt", "kts")
NORLA_LIST(kKotlinExtensions, "kt", "kts")
NORLA_LIST(kLua, "lua")
NORLA_LIST(kMakeAliases, "make", "makefile")
NORLA_LIST(kMakeExtensions, "mk", "mak")
NORLA_LIST(kMakeFiles, "makefile", "gnumakefile")
NORLA_LIST(kJsonAliases, "json", "jsonc")
NORLA_LIST(kJsonFiles, "composer.lock", "pipfile.lock")
NORLA_LIST(kMarkdownAliases, "markdown", "md", "mdx")
NORLA_LIST(kMarkdownExtensions, "md", "markdown", "mdx")
NORLA_LIST(kMarkdownFiles, "readme", "changelog")
NORLA_LIST(kOcamlAliases, "ocaml", "ml")
NORLA_LIST(kOcamlExtensions, "ml")
NORLA_LIST(kOcamlFiles, ".ocamlinit")
NORLA_LIST(kOcamlInterfaceExtensions, "mli")
NORLA_LIST(kPhp, "php", "php3", "php4", "php5", "phtml")
NORLA_LIST(kPythonAliases, "python", "python3", "py")
NORLA_LIST(kPythonExtensions, "py", "pyi", "pyw")
NORLA_LIST(kRubyAliases, "ruby", "rb")
NORLA_LIST(kRubyExtensions, "rb")
NORLA_LIST(kRubyFiles, ".irbrc", ".pryrc", ".ruby-version", "appraisals", "berksfile", "brewfile", "capfile",
    "cheffile", "dangerfile", "fastfile", "gemfile", "guardfile", "podfile", "rakefile", "thorfile", "vagrantfile")
NORLA_LIST(kR, "r")
NORLA_LIST(kRFiles, ".rprofile")
NORLA_LIST(kScalaAliases, "scala")
NORLA_LIST(kScalaExtensions, "scala", "sbt", "sc")
NORLA_LIST(kRustAliases, "rust", "rs")
NORLA_LIST(kRustExtensions, "rs")
NORLA_LIST(kTypescriptAliases, "javascript", "js", "typescript", "ts", "tsx", "jsx")
NORLA_LIST(kTypescriptExtensions, "ts", "cts", "mts", "tsx", "js", "cjs", "mjs", "jsx")
NORLA_LIST(kVue, "vue")
NORLA_LIST(kXmlAliases, "xml")
NORLA_LIST(kXmlExtensions, "xml", "svg", "xhtml", "xht", "xsl", "xslt", "xsd", "wsdl", "ares", "axml", "ant", "mxml",
    "plist", "iml", "idea", "csproj", "fsproj", "vbproj", "props", "targets", "resx")
NORLA_LIST(kYamlAliases, "yaml", "yml")
NORLA_LIST(kYamlExtensions, "yml", "yaml")
NORLA_LIST(kYamlFiles, "pubspec.lock")
NORLA_LIST(kZig, "zig")
NORLA_LIST(kZigFiles, "build.zig.zon")
#undef NORLA_LIST

const LanguageEntry kTable[] = {
    { astro_config, kAstro, kAstro, kNone, kNone },
    { bash_config, kBashAliases, kBashExtensions, kBashFiles, kNone },
    { c_config, kCAliases, kCExtensions, kNone, kNone },
    { cmake_config, kCmake, kCmake, kCmakeFiles, kNone },
    { cpp_config, kCppAliases, kCppExtensions, kNone, kNone },
    { csharp_config, kCsharpAliases, kCsharpExtensions, kNone, kNone },
    { css_config, kCssAliases, kCssExtensions, kNone, kNone },
    { clojure_config, kClojureAliases, kClojureExtensions, kNone, kNone },
    { dart_config, kDart, kDart, kNone, kNone },
    { elixir_config, kElixirAliases, kElixirExtensions, kNone, kNone },
    { go_config, kGo, kGo, kNone, kNone },
    { hcl_config, kHclAliases, kHclExtensions, kHclFiles, kNone },
    { haskell_config, kHaskellAliases, kHaskellExtensions, kNone, kNone },
    { scss_config, kScss, kScss, kNone, kNone },
    { sql_config, kSql, kSql, kNone, kNone },
    { svelte_config, kSvelte, kSvelte, kNone, kNone },
    { swift_config, kSwift, kSwift, kNone, kNone },
    { toml_config, kToml, kToml, kTomlFiles, kNone },
    { dockerfile_config, kDockerfileAliases, kDockerfile, kNone, kDockerfile },
    { html_config, kHtmlAliases, kHtmlExtensions, kNone, kNone },
    { java_config, kJava, kJava, kNone, kNone },
    { julia_config, kJuliaAliases, kJuliaExtensions, kNone, kNone },
    { kotlin_config, kKotlinAliases, kKotlinExtensions, kNone, kNone },
    { lua_config, kLua, kLua, kNone, kNone },
    { make_config, kMakeAliases, kMakeExtensions, kMakeFiles, kNone },
    { json_config, kJsonAliases, kJsonAliases, kJsonFiles, kNone },
    { markdown_config, kMarkdownAliases, kMarkdownExtensions, kMarkdownFiles, kNone },
    { ocaml_config, kOcamlAliases, kOcamlExtensions, kOcamlFiles, kNone },
    { ocaml_interface_config, kNone, kOcamlInterfaceExtensions, kNone, kNone },
    { php_config, kPhp, kPhp, kNone, kNone },
    { python_config, kPythonAliases, kPythonExtensions, kNone, kNone },
    { ruby_config, kRubyAliases, kRubyExtensions, kRubyFiles, kNone },
    { r_config, kR, kR, kRFiles, kNone },
    { scala_config, kScalaAliases, kScalaExtensions, kNone, kNone },
    { rust_config, kRustAliases, kRustExtensions, kNone, kNone },
    { typescript_config, kTypescriptAliases, kTypescriptExtensions, kNone, kNone },
    { vue_config, kVue, kVue, kNone, kNone },
    { xml_config, kXmlAliases, kXmlExtensions, kNone, kNone },
    { yaml_config, kYamlAliases, kYamlExtensions, kYamlFiles, kNone },
    { zig_config, kZig, kZig, kZigFiles, kNone },
};

// Changes only A to Z, whatever the locale, so the bytes of non-ASCII UTF-8 characters stay
// intact. The result is a new string, and views taken from it end with it.
std::string ascii_lower(std::string_view text)
{
    std::string lowered(text);
    for (auto& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

// Exact, case-sensitive comparison; callers lower the text first.
bool contains(std::span<const std::string_view> list, std::string_view text)
{
    for (auto entry : list)
        if (entry == text)
            return true;
    return false;
}

// Trims Unicode white space from both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text)
{
    // ICU's UTF-8 macros index unsigned bytes with signed 32-bit offsets, hence the casts.
    auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c = 0;
        // Reads one whole code point and moves `next` past it. `start` follows only once that
        // character is known to be white space, so the first other character is kept. A leading
        // no-break space, bytes C2 A0, moves `start` from 0 to 2.
        U8_NEXT(bytes, next, length, c);
        // ICU sets c negative for malformed UTF-8. Such bytes count as text and end the trimming.
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        start = next;
    }
    std::int32_t end = length;
    // Works backwards but not past `start`, so text that is all white space, where `start` has
    // already reached the end, skips this loop and yields an empty view.
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        end = previous;
    }
    return text.substr(start, end - start);
}

// Strips any run of either brace from each end without pairing them: "{rust}" gives "rust", and
// "}}a{" gives "a". White space stops it, so normalize_identifier trims that first.
std::string_view trim_braces(std::string_view text)
{
    while (!text.empty() && (text.front() == '{' || text.front() == '}'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == '{' || text.back() == '}'))
        text.remove_suffix(1);
    return text;
}

// Turns ".py" into "py". Text made only of dots becomes empty, which find_by_alias_or_extension
// answers with null.
std::string_view drop_leading_dots(std::string_view text)
{
    while (!text.empty() && text.front() == '.')
        text.remove_prefix(1);
    return text;
}

// The last "/"-separated component that is not empty and not ".", else none.
std::optional<std::string_view> last_component(std::string_view path)
{
    // For "src/a/./" the components tried are "", "." and then "a", which is returned. ".." is
    // returned like a name, and callers have to deal with it.
    while (!path.empty()) {
        auto slash = path.rfind('/');
        auto component = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (!component.empty() && component != ".")
            return component;
        // Without a slash the component was the whole remaining path, so nothing is left to try.
        if (slash == std::string_view::npos)
            return std::nullopt;
        // Cuts off the slash together with the rejected component, so the path shrinks each round.
        // "/" becomes empty and ends the loop.
        path = path.substr(0, slash);
    }
    return std::nullopt;
}

// Text after the last ".", none when there is no "." or it is the first character.
std::optional<std::string_view> extension_of(std::string_view name)
{
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    // "a.tar.gz" gives "gz". A name that ends in "." gives an empty extension, which is not the
    // same as none.
    return name.substr(dot + 1);
}

// Expects a lower-case name. Each row is tried completely, file names before prefixes, before the
// next one, so a prefix in an earlier row would beat an exact file name in a later row.
const SyntaxLanguageConfig* find_by_file_name_or_prefix(std::string_view name)
{
    for (const auto& row : kTable) {
        if (contains(row.file_names, name))
            return &row.config();
        // A plain starts-with test with no separator required: "dockerfile.dev" matches the prefix
        // "dockerfile", and so would "dockerfiles".
        for (auto prefix : row.prefixes)
            if (name.starts_with(prefix))
                return &row.config();
    }
    return nullptr;
}

} // namespace

// The span covers the static table itself and stays valid for the life of the program. Its order
// is the order in which the look-ups try the rows.
std::span<const LanguageEntry> language_entries()
{
    return kTable;
}

std::optional<std::string> normalize_identifier(std::string_view text)
{
    // White space goes first so that the braces stand at the ends, and again afterwards for what
    // was inside them: "  { Rust } " becomes "{ Rust }", then " Rust ", then "Rust", and is
    // lowered to "rust".
    auto trimmed = trim_white_space(trim_braces(trim_white_space(text)));
    if (trimmed.empty())
        return std::nullopt;
    return ascii_lower(trimmed);
}

const SyntaxLanguageConfig* find_by_alias_or_extension(std::string_view text)
{
    // Callers can arrive here with nothing left, for example after drop_leading_dots has consumed
    // the whole text.
    if (text.empty())
        return nullptr;
    // Lowers its own copy, so unlike the file name look-ups it takes text in any case.
    auto lowered = ascii_lower(text);
    // Both lists of a row are tried before the next row, so an earlier row's extension would beat
    // a later row's alias. The test NoEntryOccursInTwoRows keeps that from arising.
    for (const auto& row : kTable)
        if (contains(row.aliases, lowered) || contains(row.extensions, lowered))
            return &row.config();
    return nullptr;
}

const SyntaxLanguageConfig* find_by_file_name_or_extension(std::string_view text)
{
    auto component = last_component(text);
    // When there is no usable component the whole text stands in for it. For "a/.." the name is
    // then "a/..", whose extension is empty, so the result is null.
    auto name = component && *component != ".." ? *component : text;
    // Whole names go first because the extension may say nothing or mislead: "cargo.lock" is TOML
    // and "composer.lock" is JSON, while "lock" is in no extension list.
    if (auto* config = find_by_file_name_or_prefix(name))
        return config;
    auto extension = extension_of(name);
    if (!extension || extension->empty())
        return nullptr;
    // The extension is also compared with aliases, so "notes.shell" is found as bash although
    // "shell" is not among the bash extensions.
    return find_by_alias_or_extension(*extension);
}

const SyntaxLanguageConfig* detect_language_config(std::string_view identifier)
{
    // Dots survive normalisation because the file name step needs them: ".bashrc" is listed with
    // its dot.
    auto normalized = normalize_identifier(identifier);
    if (!normalized)
        return nullptr;
    if (auto* config = find_by_file_name_or_extension(*normalized))
        return config;
    // Reached by bare names and dotted extensions. "rust" has no extension and matches here as an
    // alias; ".py" has its only dot in front, so extension_of gives none, and it matches here as
    // "py".
    return find_by_alias_or_extension(drop_leading_dots(*normalized));
}

// Stricter than detect_language_config: braces are not trimmed and a bare word is not tried as an
// alias, so a file "/repo/rust" gives null although the identifier "rust" finds a language.
const SyntaxLanguageConfig* detect_language_config_for_path(std::string_view path)
{
    auto name = last_component(path);
    // A path such as "/" or "/repo/.." does not name a file.
    if (!name || *name == "..")
        return nullptr;
    // "/repo/x.PY" becomes "x.py" and is found through "py". The lowered string is a temporary
    // that lasts until the call returns, which is enough because the result points to a
    // configuration and not into the text.
    if (auto* config = find_by_file_name_or_extension(ascii_lower(trim_white_space(*name))))
        return config;
    // This second try uses the untrimmed name and matters when white space stands before the only
    // dot: " .py" was trimmed to ".py", which has no extension, but untrimmed its dot is at index
    // 1 and gives "py".
    auto extension = extension_of(*name);
    if (!extension)
        return nullptr;
    return find_by_alias_or_extension(*extension);
}

// The name does not identify a row: paths ending in ".ml" and ".mli" both give "ocaml", although
// their configurations differ.
std::optional<std::string> detect_language_name_for_path(std::string_view path)
{
    auto* config = detect_language_config_for_path(path);
    if (!config)
        return std::nullopt;
    return config->name();
}

// Tries aliases before file names, the reverse of detect_language_config, and does not take an
// extension out of a longer name: "main.rs" gives null here.
const SyntaxLanguageConfig* language_config_for_name(std::string_view name)
{
    auto normalized = normalize_identifier(name);
    if (!normalized)
        return nullptr;
    if (auto* config = find_by_alias_or_extension(drop_leading_dots(*normalized)))
        return config;
    // Uses the text with its dots still in place, so ".bashrc", which failed above as "bashrc",
    // matches as a file name.
    return find_by_file_name_or_prefix(*normalized);
}

} // namespace syntax::languages
