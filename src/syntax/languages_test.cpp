/*
 * Checks the language table and each kind of look-up against it. Expected results are written as
 * addresses of the accessors' configurations, which works because every accessor returns the same
 * static object on each call.
 */
#include "syntax/languages.h"

#include <gtest/gtest.h>

#include <thread>

using namespace syntax;
using namespace syntax::languages;

namespace {

// Gives failure messages something printable when a look-up returned null.
std::string name_of(const SyntaxLanguageConfig* config)
{
    return config ? config->name() : "<none>";
}

TEST(Languages, EveryRowBuildsItsConfiguration)
{
    // Adding or removing a row of the table means changing this number too.
    ASSERT_EQ(language_entries().size(), 40u);
    for (const auto& row : language_entries()) {
        auto result = [&] {
            const auto& config = row.config();
            if (!config.has_grammar())
                return std::string("plain");
            return std::string("ok");
        }();
        EXPECT_FALSE(row.config().name().empty());
        (void)result;
    }
}

TEST(Languages, DetectLanguageConfig)
{
    struct Case {
        std::string_view input;
        const SyntaxLanguageConfig* expected;
    };
    // "Dockerfile.dev" matches by prefix. "Makefile.am" and "readme.txt" give null because file
    // names must match whole and neither extension is listed. "mli" can match only as an
    // extension, since its row has no aliases.
    const Case cases[] = {
        { "Dockerfile.dev", &dockerfile_config() },
        { "CMakeLists.txt", &cmake_config() },
        { "src/Main.RS", &rust_config() },
        { "Cargo.lock", &toml_config() },
        { "README", &markdown_config() },
        { "readme.txt", nullptr },
        { "GNUmakefile", &make_config() },
        { "Makefile.am", nullptr },
        { ".bashrc", &bash_config() },
        { "  .py  ", &python_config() },
        { "{rust}", &rust_config() },
        { "JavaScript", &typescript_config() },
        { "c#", &csharp_config() },
        { "mli", &ocaml_interface_config() },
        { "", nullptr },
        { "   ", nullptr },
        { "{}", nullptr },
    };
    for (const auto& c : cases)
        EXPECT_EQ(detect_language_config(c.input), c.expected)
            << c.input << " gave " << name_of(detect_language_config(c.input));
    // Both OCaml rows carry this name, so only the address comparison above tells them apart.
    EXPECT_EQ(ocaml_interface_config().name(), "ocaml");
}

TEST(Languages, AliasOrExtensionAndNameLookups)
{
    // "h" is listed under C alone, so a header counts as C and not C++.
    EXPECT_EQ(find_by_alias_or_extension("H"), &c_config());
    EXPECT_EQ(find_by_alias_or_extension("h++"), &cpp_config());
    EXPECT_EQ(find_by_alias_or_extension("docker"), &dockerfile_config());
    EXPECT_EQ(find_by_alias_or_extension(""), nullptr);

    struct Case {
        std::string_view name;
        const SyntaxLanguageConfig* expected;
    };
    // ".bashrc" and "dockerfile.prod" are no aliases and exercise the fall-back to file names and
    // prefixes.
    const Case cases[] = {
        { ".bashrc", &bash_config() },
        { "dockerfile.prod", &dockerfile_config() },
        { "tsx", &typescript_config() },
        { "javascript", &typescript_config() },
        { "css", &css_config() },
        { "regex", nullptr },
        { "comment", nullptr },
    };
    for (const auto& c : cases)
        EXPECT_EQ(language_config_for_name(c.name), c.expected) << c.name;
}

TEST(Languages, DetectForPath)
{
    struct Case {
        std::string_view path;
        const SyntaxLanguageConfig* expected;
    };
    // "/repo/src/" is looked up as "src", which has no extension, while "/repo/.." is turned away
    // before any look-up.
    const Case cases[] = {
        { "/repo/Dockerfile", &dockerfile_config() },
        { "/repo/x.PY", &python_config() },
        { "/home/me/.zshrc", &bash_config() },
        { "/notes/notes.shell", &bash_config() },
        { "/repo/LICENSE", nullptr },
        { "/repo/src/", nullptr },
        { "/repo/..", nullptr },
    };
    for (const auto& c : cases)
        EXPECT_EQ(detect_language_config_for_path(c.path), c.expected) << c.path;
    EXPECT_EQ(detect_language_name_for_path("/a/b.mli"), "ocaml");
    EXPECT_EQ(detect_language_name_for_path("/a/b.txt"), std::nullopt);
}

// Guards the rule that table order does not decide between rows.
TEST(Languages, NoEntryOccursInTwoRows)
{
    std::set<std::string_view> seen;
    for (const auto& row : language_entries()) {
        // Collects a row's entries in a set first, because a row may repeat itself: "dart" is both
        // alias and extension. Only a repeat in another row makes the insert into `seen` fail.
        std::set<std::string_view> own;
        for (auto list : { row.aliases, row.extensions, row.file_names, row.prefixes })
            own.insert(list.begin(), list.end());
        for (auto entry : own)
            EXPECT_TRUE(seen.insert(entry).second) << entry;
    }
}

TEST(Languages, ConcurrentFirstUseBuildsOnce)
{
    const SyntaxLanguageConfig* seen[4] = {};
    std::vector<std::thread> threads;
    // Each thread writes its own array element, so the writes need no lock. The captured reference
    // names the element itself, which outlives the loop.
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = language_config_for_name("scala"); });
    // The slots may be read only after every thread has been joined.
    for (auto& thread : threads)
        thread.join();
    for (auto* config : seen)
        EXPECT_EQ(config, &scala_config());
}

} // namespace
