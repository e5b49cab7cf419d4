/*
 * Checks the icon lookup from three sides. A table of names with their expected paths fixes the
 * order in which the rules win, small tests cover the theme wrapper and ext_eq, and two more read
 * the rule tables themselves. Those last ones compare the tables with the embedded assets and hold
 * exact totals, so adding or removing a rule or an icon usually means updating a number here as
 * well as the tables.
 */
#include "ui/file_icon.h"

#include <cctype>
#include <set>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "ui/file_icon_rules.h"
#include "ui/ui_assets.h"

namespace ui::icons {
namespace {

struct Case {
    std::string_view name;
    bool dark;
    // An empty value means that no rule may match, which differs from expecting an empty path.
    std::optional<std::string_view> expected;
};

constexpr std::optional<std::string_view> none = std::nullopt;

TEST(FileIconLookup, FollowsTheRulesInOrder)
{
    // Many rows are chosen because two rules could claim the name, so the expected path shows
    // which step won. "webpack.dev.config.d.ts", for example, also ends in ".d.ts" and has the
    // extension "ts", yet must give the webpack icon.
    const Case cases[] = {
        // Themed icons follow the appearance; plain ones do not.
        { "Cargo.toml", false, "file-icons/toml/light.svg" },
        { "Cargo.toml", true, "file-icons/toml/dark.svg" },
        { "cargo.lock", false, "file-icons/lock.svg" },
        { "cargo.lock", true, "file-icons/lock.svg" },
        // Case is ignored throughout, also beyond ASCII.
        { "Dockerfile", false, "file-icons/docker.svg" },
        { "DOCKERFILE", true, "file-icons/docker.svg" },
        { "x.CPP", false, "file-icons/cpp.svg" },
        { "x.HCL", true, "file-icons/hcl/dark.svg" },
        { "ÄRGER.MD", false, "file-icons/markdown.svg" },
        // Whole names, then prefixes, then webpack, then suffixes, then the extension.
        { "LICENSE.md", false, "file-icons/license.svg" },
        { "LICENSE", false, "file-icons/license.svg" },
        { "vite.config.ts", false, "file-icons/vite.svg" },
        { "tsconfig.d.ts", false, "file-icons/tsconfig.svg" },
        { "vite.config.d.ts", false, "file-icons/vite.svg" },
        { "index.d.ts", false, "file-icons/typescript-def.svg" },
        { ".gitignore.d.ts", false, "file-icons/typescript-def.svg" },
        { "next.config.mjs", true, "file-icons/next/dark.svg" },
        { ".env", false, "file-icons/tune.svg" },
        { ".env.local", false, "file-icons/tune.svg" },
        { "webpack.config.js", false, "file-icons/webpack.svg" },
        { "webpack.dev.config.d.ts", false, "file-icons/webpack.svg" },
        { "webpack.js", false, "file-icons/javascript.svg" },
        { "x.zig.zon", false, "file-icons/zig.svg" },
        { "build.zig.zon", false, "file-icons/zig.svg" },
        // Whole names match only whole.
        { "nginx.conf", false, "file-icons/nginx.svg" },
        { "a.nginx.conf", false, none },
        { "copilot-instructions.md", false, "file-icons/copilot/light.svg" },
        { "my-copilot-instructions.md", false, "file-icons/markdown.svg" },
        { "jsr.json", true, "file-icons/jsr/dark.svg" },
        { "x.jsr.json", true, "file-icons/json.svg" },
        { ".gitconfig", false, "file-icons/git.svg" },
        { "bun.lockb", false, "file-icons/bun/light.svg" },
        // Extensions: a leading dot alone is no extension, only the last one counts.
        { ".hcl", false, none },
        { ".github", false, none },
        { "notes", false, none },
        { "", false, none },
        { "foo.", false, none },
        { ".bashrc", false, "file-icons/console.svg" },
        { ".terraform.lock.hcl", false, "file-icons/hcl/light.svg" },
        { ".terraform.lock.hcl", true, "file-icons/hcl/dark.svg" },
        { "archive.tar.gz", false, "file-icons/zip.svg" },
        { "x.json5", false, none },
        { "query.sql", false, "file-icons/sql.svg" },
        { "main.tf", false, "file-icons/terraform.svg" },
    };
    // EXPECT rather than ASSERT, so one wrong row doesn't hide the others; the streamed name and
    // mode tell which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(file_icon_path_for_name_str(c.name, c.dark), c.expected) << c.name << (c.dark ? " dark" : " light");
}

TEST(FileIconLookup, ThemeWrapperTakesDarkFromTheTheme)
{
    // The wrapper is a template that asks only for is_dark(), so this small local type is enough
    // and no real theme has to be set up.
    struct FakeTheme {
        bool dark;
        bool is_dark() const { return dark; }
    };
    EXPECT_EQ(file_icon_path_for_name_with_theme("Cargo.toml", FakeTheme { true }), "file-icons/toml/dark.svg");
    EXPECT_EQ(file_icon_path_for_name_with_theme("Cargo.toml", FakeTheme { false }), "file-icons/toml/light.svg");
}

TEST(FileIconLookup, ExtensionEquality)
{
    EXPECT_TRUE(ext_eq("main.tf.hcl", "hcl"));
    EXPECT_FALSE(ext_eq(".hcl", "hcl"));
    EXPECT_FALSE(ext_eq("hcl", "hcl"));
    // Unlike the icon lookup, ext_eq does not lower its input, so a difference in case alone makes
    // it false.
    EXPECT_FALSE(ext_eq("x.HCL", "hcl"));
}

// The lookup can only return paths of the embedded "file-icons/" folder, and that folder
// holds nothing the lookup cannot return.
TEST(FileIconLookup, EveryIconIsEmbeddedAndEveryEmbeddedIconIsReachable)
{
    // A set, since many rules share an icon and a plain icon adds the same path as light and as
    // dark; each path must count once.
    std::set<std::string_view> referenced;
    auto collect = [&](std::span<const rules::Rule> table) {
        for (const auto& rule : table) {
            referenced.insert(rule.icon.light);
            referenced.insert(rule.icon.dark);
        }
    };
    collect(rules::kWholeNames);
    collect(rules::kPrefixes);
    collect(rules::kSuffixes);
    collect(rules::kExtensions);
    // The webpack rule is in code, not in a table, so the walks above miss it. Its light path is
    // enough because plain() gives both variants the same one.
    referenced.insert(rules::kWebpack.light);

    // The set comparison below would also catch a missing file, but this loop names the path that
    // is absent.
    for (auto path : referenced)
        EXPECT_TRUE(assets::UiAssets::get(path).has_value()) << path;
    auto embedded = assets::UiAssets::list("file-icons/");
    // Equality works both ways: it fails for a rule whose icon is not embedded and for an embedded
    // icon that no rule uses.
    EXPECT_EQ(std::set<std::string_view>(embedded.begin(), embedded.end()), referenced);
    // Seven themed icons give 14 paths and the plain ones 116. The fixed total catches a rule and
    // its file being dropped together, which the comparison above would accept.
    EXPECT_EQ(referenced.size(), 130u);
}

TEST(FileIconLookup, KeysAreLowerCaseAndWholeNamesUnique)
{
    std::set<std::string_view> names;
    for (const auto& rule : rules::kWholeNames) {
        // insert reports false in `second` when the key was already there. A repeated whole name
        // would be dead weight, as the lookup stops at the first match.
        EXPECT_TRUE(names.insert(rule.key).second) << "duplicate " << rule.key;
        // Compares the key with its own lowered copy. The lookup lowers the file name but not the
        // key, so a key with a capital could never match.
        EXPECT_EQ(std::string(rule.key), [&] {
            std::string lower(rule.key);
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return lower;
        }()) << rule.key;
    }
    // 125 rows stand before the comment inside the table and 13 after it.
    EXPECT_EQ(names.size(), 125u + 13u);
}

} // namespace
} // namespace ui::icons
