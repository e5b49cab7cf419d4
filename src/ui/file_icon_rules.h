/*
 * Maps file names to icon paths as compile-time data: FileIcon constants hold the paths, Rule rows
 * pair a key with a copy of one of them, and four arrays group the rows by how their key is
 * compared. The lookup scans the arrays one after another, so a key in an earlier array hides what
 * a later one says: "package.json" gets the Node.js icon although "json" is an extension key too.
 * One added row can therefore give a name a more specific icon without touching the general one.
 * Adding or dropping a path also means changing the embedded icons and the count in the test.
 */
#pragma once

// The rule tables of the file-type icon lookup. Keys are lower case. Within one table no
// two keys of different icons can both match a name, so a table's order does not matter;
// the tables are tried in the order of file_icon.cpp.

#include <string_view>

namespace ui::icons::rules {

// A file-type icon: one drawing, or a pair for light and dark backgrounds.
struct FileIcon {
    // Both views point at string literals, which live as long as the program. That is what lets
    // the lookup hand a path to its caller without copying it.
    std::string_view light;
    std::string_view dark;
};

// The key alone doesn't say how it is compared; the array that holds the row decides that. The
// same text would mean different things in two tables: "license" as a whole name matches only that
// name, while "license." as a prefix also takes "license.md".
struct Rule {
    std::string_view key;
    // Held by value, so the row carries its own copy of the two views. The lookup returns the
    // address of this member, which is valid for good because the arrays have static storage.
    FileIcon icon;
};

// Fills both variants with one path, so the lookup needs no special case for icons without a dark
// drawing: whichever side `dark` selects, the same path comes back. Being constexpr, it can be
// used inside the constant tables below.
constexpr FileIcon plain(std::string_view path)
{
    return { path, path };
}

// The icons from here to kToml have two drawings, kept as light.svg and dark.svg in a folder of
// their own. Each counts as two paths in the test that compares the tables with the embedded
// files, so both drawings have to be embedded.
inline constexpr FileIcon kBun { "file-icons/bun/light.svg", "file-icons/bun/dark.svg" };
inline constexpr FileIcon kCopilot { "file-icons/copilot/light.svg", "file-icons/copilot/dark.svg" };
// Reached only through the "hcl" extension. ".terraform.lock.hcl" gets it because its last dot is
// not its first character, while a file named just ".hcl" has no extension and gets no icon.
inline constexpr FileIcon kHcl { "file-icons/hcl/light.svg", "file-icons/hcl/dark.svg" };
inline constexpr FileIcon kJsr { "file-icons/jsr/light.svg", "file-icons/jsr/dark.svg" };
inline constexpr FileIcon kNetlify { "file-icons/netlify/light.svg", "file-icons/netlify/dark.svg" };
inline constexpr FileIcon kNext { "file-icons/next/light.svg", "file-icons/next/dark.svg" };
// The general icon for the "toml" extension, and so the one "Cargo.toml" ends up with, as no
// earlier rule names it. "netlify.toml", "bunfig.toml", "uv.toml" and "ruff.toml" are whole names
// and never get this far.
inline constexpr FileIcon kToml { "file-icons/toml/light.svg", "file-icons/toml/dark.svg" };

inline constexpr FileIcon kDocker = plain("file-icons/docker.svg");
inline constexpr FileIcon kClangd = plain("file-icons/clangd.svg");
inline constexpr FileIcon kMeson = plain("file-icons/meson.svg");
inline constexpr FileIcon kScons = plain("file-icons/scons.svg");
inline constexpr FileIcon kGradle = plain("file-icons/gradle.svg");
inline constexpr FileIcon kYaml = plain("file-icons/yaml.svg");
inline constexpr FileIcon kNuget = plain("file-icons/nuget.svg");
inline constexpr FileIcon kNodejs = plain("file-icons/nodejs.svg");
// "knip.json" and "knip.jsonc" are whole names and also begin with the prefix "knip.". Both routes
// lead to this icon, so the overlap does no harm; the prefix adds names such as "knip.ts".
inline constexpr FileIcon kKnip = plain("file-icons/knip.svg");
inline constexpr FileIcon kNpm = plain("file-icons/npm.svg");
inline constexpr FileIcon kBabel = plain("file-icons/babel.svg");
inline constexpr FileIcon kBrowserlist = plain("file-icons/browserlist.svg");
inline constexpr FileIcon kRenovate = plain("file-icons/renovate.svg");
inline constexpr FileIcon kYarn = plain("file-icons/yarn.svg");
inline constexpr FileIcon kPnpm = plain("file-icons/pnpm.svg");
inline constexpr FileIcon kGoMod = plain("file-icons/go-mod.svg");
inline constexpr FileIcon kClaude = plain("file-icons/claude.svg");
// Given to "cargo.lock" and "pipfile.lock" by whole name. There is no "lock" extension key, so a
// lock file that no whole name lists gets no icon rather than this one.
inline constexpr FileIcon kLock = plain("file-icons/lock.svg");
inline constexpr FileIcon kUv = plain("file-icons/uv.svg");
inline constexpr FileIcon kRust = plain("file-icons/rust.svg");
inline constexpr FileIcon kR = plain("file-icons/r.svg");
// Serves the shell extensions and also the shell start-up files. The latter must be whole names:
// the only dot in ".bashrc" or ".profile" is the first character, which extension_of does not
// count as starting an extension, so no extension key could reach them.
inline constexpr FileIcon kConsole = plain("file-icons/console.svg");
// Needs two rules: the whole name ".env" and the prefix ".env.", which takes ".env.local". Because
// the prefix ends in a dot, it leaves ".envrc" alone, and that name has its own row with the
// console icon.
inline constexpr FileIcon kTune = plain("file-icons/tune.svg");
inline constexpr FileIcon kVim = plain("file-icons/vim.svg");
inline constexpr FileIcon kEslint = plain("file-icons/eslint.svg");
inline constexpr FileIcon kRuff = plain("file-icons/ruff.svg");
inline constexpr FileIcon kPrettier = plain("file-icons/prettier.svg");
inline constexpr FileIcon kBiome = plain("file-icons/biome.svg");
inline constexpr FileIcon kPhp = plain("file-icons/php.svg");
inline constexpr FileIcon kPhpunit = plain("file-icons/phpunit.svg");
inline constexpr FileIcon kPhpstan = plain("file-icons/phpstan.svg");
inline constexpr FileIcon kPhpCsFixer = plain("file-icons/php-cs-fixer.svg");
inline constexpr FileIcon kRubocop = plain("file-icons/rubocop.svg");
inline constexpr FileIcon kPostcss = plain("file-icons/postcss.svg");
inline constexpr FileIcon kDependabot = plain("file-icons/dependabot.svg");
inline constexpr FileIcon kNodemon = plain("file-icons/nodemon.svg");
// The whole names cover "ecosystem.json", "ecosystem.yml" and "ecosystem.yaml"; scripts need the
// longer prefix "ecosystem.config.". A plain "ecosystem.js" matches neither and falls through to
// the JavaScript icon.
inline constexpr FileIcon kPm2 = plain("file-icons/pm2-ecosystem.svg");
inline constexpr FileIcon kPrisma = plain("file-icons/prisma.svg");
inline constexpr FileIcon kOxc = plain("file-icons/oxc.svg");
inline constexpr FileIcon kTerraform = plain("file-icons/terraform.svg");
// The prefixes let a license keep its icon whatever follows the dot: "LICENSE.md" is lowered to
// "license.md" and matches "license." before "md" is looked at. "unlicense" has a whole-name row
// only, so "unlicense.txt" finds no rule.
inline constexpr FileIcon kLicense = plain("file-icons/license.svg");
// Reached in three ways: the whole names "build.zig" and "build.zig.zon", the suffix ".zig.zon"
// and the extension "zig". The suffix is needed for "x.zig.zon", whose extension is "zon", for
// which there is no key.
inline constexpr FileIcon kZig = plain("file-icons/zig.svg");
inline constexpr FileIcon kGit = plain("file-icons/git.svg");
// The prefix "nginx." covers "nginx.conf", and the variant with a leading dot needs its own whole
// name. "a.nginx.conf" fits neither, and "conf" is not an extension key, so it gets no icon.
inline constexpr FileIcon kNginx = plain("file-icons/nginx.svg");
inline constexpr FileIcon kVitest = plain("file-icons/vitest.svg");
inline constexpr FileIcon kUnocss = plain("file-icons/unocss.svg");
inline constexpr FileIcon kStylelint = plain("file-icons/stylelint.svg");
inline constexpr FileIcon kJest = plain("file-icons/jest.svg");
inline constexpr FileIcon kCmake = plain("file-icons/cmake.svg");
inline constexpr FileIcon kC = plain("file-icons/c.svg");
inline constexpr FileIcon kCpp = plain("file-icons/cpp.svg");
inline constexpr FileIcon kCsharp = plain("file-icons/csharp.svg");
inline constexpr FileIcon kKotlin = plain("file-icons/kotlin.svg");
inline constexpr FileIcon kScala = plain("file-icons/scala.svg");
inline constexpr FileIcon kClojure = plain("file-icons/clojure.svg");
inline constexpr FileIcon kElixir = plain("file-icons/elixir.svg");
inline constexpr FileIcon kHaskell = plain("file-icons/haskell.svg");
inline constexpr FileIcon kOcaml = plain("file-icons/ocaml.svg");
inline constexpr FileIcon kJavascript = plain("file-icons/javascript.svg");
// The icon for ordinary sources. "index.d.ts" also has the extension "ts", but the suffix ".d.ts"
// is tried first and gives it the definition icon; "index.d.mts" does not end in ".d.ts" and so
// comes here through "mts".
inline constexpr FileIcon kTypescript = plain("file-icons/typescript.svg");
inline constexpr FileIcon kHtml = plain("file-icons/html.svg");
inline constexpr FileIcon kSass = plain("file-icons/sass.svg");
// Covers "json" and "jsonc" but not "json5": extensions are compared whole, so "x.json5" has no
// icon, while "renovate.json5" has one through its whole name.
inline constexpr FileIcon kJson = plain("file-icons/json.svg");
inline constexpr FileIcon kMarkdown = plain("file-icons/markdown.svg");
inline constexpr FileIcon kImage = plain("file-icons/image.svg");
inline constexpr FileIcon kFont = plain("file-icons/font.svg");
// Only the text after the last dot counts, so "archive.tar.gz" arrives here through "gz"; the
// "tar" key is for a name that ends in ".tar".
inline constexpr FileIcon kZip = plain("file-icons/zip.svg");

// Whole names, compared with the entire lower-cased name.
inline constexpr Rule kWholeNames[] = {
    { "dockerfile", kDocker },
    { "makefile", plain("file-icons/makefile.svg") },
    { "tiltfile", plain("file-icons/tilt.svg") },
    { "cmakelists.txt", kCmake },
    { ".clang-format", kClangd },
    { ".clang-tidy", kClangd },
    { "compile_commands.json", kClangd },
    { "meson.build", kMeson },
    { "meson_options.txt", kMeson },
    { "xmake.lua", plain("file-icons/xmake.svg") },
    { "sconstruct", kScons },
    { "sconscript", kScons },
    { "pom.xml", plain("file-icons/maven.svg") },
    { "build.gradle", kGradle },
    { "build.gradle.kts", kGradle },
    { "settings.gradle", kGradle },
    { "settings.gradle.kts", kGradle },
    { "gradle.properties", kGradle },
    { "pubspec.yaml", kYaml },
    { "pubspec.lock", kYaml },
    { "analysis_options.yaml", kYaml },
    { "nest-cli.json", plain("file-icons/nest.svg") },
    { "nuget.config", kNuget },
    { "packages.config", kNuget },
    { "packages.lock.json", kNuget },
    { "package.json", kNodejs },
    { ".nvmrc", kNodejs },
    { ".node-version", kNodejs },
    { "knip.json", kKnip },
    { "knip.jsonc", kKnip },
    { ".editorconfig", plain("file-icons/editorconfig.svg") },
    { "jsconfig.json", plain("file-icons/jsconfig.svg") },
    { ".npmrc", kNpm },
    { "package-lock.json", kNpm },
    { "npm-shrinkwrap.json", kNpm },
    { ".babelrc", kBabel },
    { ".swcrc", plain("file-icons/swc.svg") },
    { ".browserslistrc", kBrowserlist },
    { "browserslist", kBrowserlist },
    { "lerna.json", plain("file-icons/lerna.svg") },
    { "typedoc.json", plain("file-icons/typedoc.svg") },
    { "tsdoc.json", plain("file-icons/tsdoc.svg") },
    { "renovate.json", kRenovate },
    { "renovate.json5", kRenovate },
    { ".renovaterc", kRenovate },
    { ".renovaterc.json", kRenovate },
    { ".renovaterc.json5", kRenovate },
    { ".yarnrc", kYarn },
    { ".yarnrc.yml", kYarn },
    { "yarn.lock", kYarn },
    { "pnpm-lock.yaml", kPnpm },
    { "pnpm-workspace.yaml", kPnpm },
    { ".pnpmfile.cjs", kPnpm },
    { ".pnpmfile.js", kPnpm },
    { ".pnpmfile.mjs", kPnpm },
    { "go.mod", kGoMod },
    { "go.sum", kGoMod },
    { "go.work", kGoMod },
    { "go.work.sum", kGoMod },
    { "claude.md", kClaude },
    { "claude.local.md", kClaude },
    { "cargo.lock", kLock },
    { "pipfile.lock", kLock },
    { "poetry.lock", plain("file-icons/poetry.svg") },
    { "uv.lock", kUv },
    { "uv.toml", kUv },
    { "rust-toolchain", kRust },
    { ".rprofile", kR },
    { ".bashrc", kConsole },
    { ".bash_profile", kConsole },
    { ".bash_logout", kConsole },
    { ".zshrc", kConsole },
    { ".zprofile", kConsole },
    { ".zshenv", kConsole },
    { ".zlogin", kConsole },
    { ".profile", kConsole },
    { ".envrc", kConsole },
    { ".env", kTune },
    { ".vimrc", kVim },
    { "_vimrc", kVim },
    { ".gvimrc", kVim },
    { "_gvimrc", kVim },
    { ".ideavimrc", kVim },
    { ".eslintrc", kEslint },
    { ".eslintignore", kEslint },
    { ".ruff.toml", kRuff },
    { "ruff.toml", kRuff },
    { ".prettierrc", kPrettier },
    { ".prettierignore", kPrettier },
    { "biome.json", kBiome },
    { "biome.jsonc", kBiome },
    { "composer.json", kPhp },
    { "composer.lock", kPhp },
    { "phpunit.xml", kPhpunit },
    { "phpunit.xml.dist", kPhpunit },
    { "phpstan.neon", kPhpstan },
    { "phpstan.neon.dist", kPhpstan },
    { ".php-cs-fixer.php", kPhpCsFixer },
    { ".php-cs-fixer.dist.php", kPhpCsFixer },
    { "gemfile.lock", plain("file-icons/gemfile.svg") },
    { ".rubocop.yml", kRubocop },
    { ".rubocop_todo.yml", kRubocop },
    { ".rspec", plain("file-icons/rspec.svg") },
    { ".postcssrc", kPostcss },
    { "dependabot.yml", kDependabot },
    { "dependabot.yaml", kDependabot },
    { "nx.json", plain("file-icons/nx.svg") },
    { "angular.json", plain("file-icons/angular.svg") },
    { "nodemon.json", kNodemon },
    { ".nodemonrc", kNodemon },
    { "ecosystem.json", kPm2 },
    { "ecosystem.yml", kPm2 },
    { "ecosystem.yaml", kPm2 },
    { "schema.prisma", kPrisma },
    { ".oxlintrc.json", kOxc },
    { ".oxfmtrc.json", kOxc },
    { ".oxfmtrc.jsonc", kOxc },
    { ".terraformrc", kTerraform },
    { "terraform.rc", kTerraform },
    { "license", kLicense },
    { "copying", kLicense },
    { "unlicense", kLicense },
    { "licence", kLicense },
    { "build.zig", kZig },
    { "build.zig.zon", kZig },
    // Tried after the names above in the original order; disjoint from them.
    { ".git", kGit },
    { ".gitignore", kGit },
    { ".gitconfig", kGit },
    { ".gitkeep", kGit },
    { ".gitmodules", kGit },
    { ".gitattributes", kGit },
    { "jsr.json", kJsr },
    { "netlify.toml", kNetlify },
    { "bun.lock", kBun },
    { "bun.lockb", kBun },
    { "bunfig.toml", kBun },
    { ".nginx.conf", kNginx },
    { "copilot-instructions.md", kCopilot },
};

// Compared with the start of the lowered name, after the whole names and before suffixes and
// extensions. Each key ends in a dot, which keeps a match on a word boundary: "license." does not
// take "licensed.txt", and "vite.config." cannot match "vitest.config.ts", so those two rows never
// compete. A new key without the final dot would also take longer words. A match ignores the rest
// of the name, which is why "tsconfig.d.ts" shows the tsconfig icon and not the definition one.
inline constexpr Rule kPrefixes[] = {
    { "tsconfig.", plain("file-icons/tsconfig.svg") },
    { ".env.", kTune },
    { "vite.config.", plain("file-icons/vite.svg") },
    { "vitest.config.", kVitest },
    { "vitest.workspace.", kVitest },
    { "astro.config.", plain("file-icons/astro-config.svg") },
    { "next.config.", kNext },
    { "nuxt.config.", plain("file-icons/nuxt.svg") },
    { ".eslintrc.", kEslint },
    { "eslint.config.", kEslint },
    { ".prettierrc.", kPrettier },
    { "prettier.config.", kPrettier },
    { "babel.config.", kBabel },
    { ".postcssrc.", kPostcss },
    { "postcss.config.", kPostcss },
    { "tailwind.config.", plain("file-icons/tailwindcss.svg") },
    { "knip.", kKnip },
    { "nginx.", kNginx },
    { "uno.config.", kUnocss },
    { "unocss.config.", kUnocss },
    { ".stylelintrc.", kStylelint },
    { "stylelint.config.", kStylelint },
    { "jest.config.", kJest },
    { "jest.setup.", kJest },
    { "jest.preset.", kJest },
    { "rollup.config.", plain("file-icons/rollup.svg") },
    { "cypress.config.", plain("file-icons/cypress.svg") },
    { "playwright.config.", plain("file-icons/playwright.svg") },
    { "commitlint.config.", plain("file-icons/commitlint.svg") },
    { "drizzle.config.", plain("file-icons/drizzle.svg") },
    { "ecosystem.config.", kPm2 },
    { "prisma.config.", kPrisma },
    { ".oxlintrc.", kOxc },
    { "oxlint.config.", kOxc },
    { ".oxfmtrc.", kOxc },
    { "oxfmt.config.", kOxc },
    { "license.", kLicense },
    { "copying.", kLicense },
    { "licence.", kLicense },
};

// Stands outside the tables because its rule has two parts, a start of "webpack." and a later
// ".config.", which no single Rule key can express; icon_for_lower_name tests it directly. Code
// that walks the tables to collect icons has to add this one itself.
inline constexpr FileIcon kWebpack = plain("file-icons/webpack.svg");

// For endings with more than one dot, which the extension table cannot hold because it sees only
// the text after the last one. Each key starts with a dot, so a file named "d.ts" is not taken for
// a definition file and gets its icon from "ts".
inline constexpr Rule kSuffixes[] = {
    { ".d.ts", plain("file-icons/typescript-def.svg") },
    { ".zig.zon", kZig },
};

// Extensions, compared with the text after the name's last ".".
inline constexpr Rule kExtensions[] = {
    { "hcl", kHcl },
    { "toml", kToml },
    { "c", kC },
    { "h", kC },
    { "cc", kCpp },
    { "cp", kCpp },
    { "hh", kCpp },
    { "ccm", kCpp },
    { "cpp", kCpp },
    { "cxx", kCpp },
    { "c++", kCpp },
    { "hpp", kCpp },
    { "hxx", kCpp },
    { "h++", kCpp },
    { "inl", kCpp },
    { "ipp", kCpp },
    { "ixx", kCpp },
    { "tpp", kCpp },
    { "cppm", kCpp },
    { "cxxm", kCpp },
    { "cs", kCsharp },
    { "csx", kCsharp },
    { "csproj", kCsharp },
    { "sln", plain("file-icons/visualstudio.svg") },
    { "java", plain("file-icons/java.svg") },
    { "jar", plain("file-icons/jar.svg") },
    { "kt", kKotlin },
    { "kts", kKotlin },
    { "sc", kScala },
    { "sbt", kScala },
    { "scala", kScala },
    { "clj", kClojure },
    { "edn", kClojure },
    { "cljs", kClojure },
    { "cljc", kClojure },
    { "jl", plain("file-icons/julia.svg") },
    { "lua", plain("file-icons/lua.svg") },
    { "dart", plain("file-icons/dart.svg") },
    { "ex", kElixir },
    { "exs", kElixir },
    { "go", plain("file-icons/go.svg") },
    { "hs", kHaskell },
    { "lhs", kHaskell },
    { "ml", kOcaml },
    { "mli", kOcaml },
    { "mll", kOcaml },
    { "mly", kOcaml },
    { "opam", kOcaml },
    { "scm", plain("file-icons/scheme.svg") },
    { "rs", kRust },
    { "py", plain("file-icons/python.svg") },
    { "rb", plain("file-icons/ruby.svg") },
    { "r", kR },
    { "php", kPhp },
    { "phtml", kPhp },
    { "swift", plain("file-icons/swift.svg") },
    { "js", kJavascript },
    { "cjs", kJavascript },
    { "mjs", kJavascript },
    { "jsx", kJavascript },
    { "ts", kTypescript },
    { "cts", kTypescript },
    { "mts", kTypescript },
    { "tsx", kTypescript },
    { "vue", plain("file-icons/vue.svg") },
    { "svelte", plain("file-icons/svelte.svg") },
    { "astro", plain("file-icons/astro.svg") },
    { "htm", kHtml },
    { "html", kHtml },
    { "css", plain("file-icons/css.svg") },
    { "scss", kSass },
    { "sass", kSass },
    { "json", kJson },
    { "jsonc", kJson },
    { "yml", kYaml },
    { "yaml", kYaml },
    { "xml", plain("file-icons/xml.svg") },
    { "xaml", plain("file-icons/xaml.svg") },
    { "md", kMarkdown },
    { "mdx", kMarkdown },
    { "sql", plain("file-icons/sql.svg") },
    { "log", plain("file-icons/log.svg") },
    { "pdf", plain("file-icons/pdf.svg") },
    { "svg", plain("file-icons/svg.svg") },
    { "png", kImage },
    { "jpg", kImage },
    { "jpeg", kImage },
    { "gif", kImage },
    { "bmp", kImage },
    { "ico", kImage },
    { "tif", kImage },
    { "tiff", kImage },
    { "webp", kImage },
    { "avif", kImage },
    { "heic", kImage },
    { "heif", kImage },
    { "ttf", kFont },
    { "otf", kFont },
    { "eot", kFont },
    { "fon", kFont },
    { "woff", kFont },
    { "woff2", kFont },
    { "zip", kZip },
    { "tar", kZip },
    { "tgz", kZip },
    { "gz", kZip },
    { "xz", kZip },
    { "7z", kZip },
    { "bz2", kZip },
    { "rar", kZip },
    { "sh", kConsole },
    { "zsh", kConsole },
    { "bash", kConsole },
    { "fish", kConsole },
    { "cmake", kCmake },
    { "tf", kTerraform },
    { "tfvars", kTerraform },
    { "zig", kZig },
};

} // namespace ui::icons::rules
