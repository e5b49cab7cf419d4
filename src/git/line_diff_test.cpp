// Our line diff must place every change where the `git` program's histogram diff (with
// the indent heuristic) places it. Generated text pairs cover random edits, moved and
// duplicated blocks, heavily repeated lines (which send regions to the classic diff),
// blank-line sliders and re-indented code.

#include "git/diff_model.h"
#include "git/line_diff.h"

#include "tests/support/git/scratch_repo.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <regex>

using git::diff::LineChange;

namespace {

// Writes both texts into `dir` as files a and b, runs the git program on them and turns each hunk
// header of its output into one LineChange, so the result compares directly with what `diff_lines`
// returns. The files are overwritten by the next call, which lets one directory serve a whole
// test.
std::vector<LineChange> git_program_changes(
    const test_support::ScratchDir& dir, const std::string& a, const std::string& b)
{
    for (auto [name, content] : { std::pair { "a", &a }, std::pair { "b", &b } }) {
        // Binary mode keeps the bytes as generated, and the stream closes at the end of each turn,
        // so both files are complete before git reads them.
        std::ofstream out(dir.string() + "/" + name, std::ios::binary | std::ios::trunc);
        out << *content;
    }
    // With -U0 no context joins neighbouring changes, so one hunk is exactly one change.
    // --no-index compares two plain files without needing a repository.
    auto result = git::run_git(dir.string(),
        { "diff", "--no-index", "--no-color", "--no-ext-diff", "--histogram", "--indent-heuristic", "-U0", "a", "b" });
    // `git diff --no-index` exits with 1 when the files differ and 0 when they are equal; only
    // higher codes are errors. A fatal ASSERT cannot be used in a function that returns a value,
    // so a failed run goes on with whatever output there is, or none.
    EXPECT_TRUE(result && result->exited_normally && result->exit_code <= 1);
    std::vector<LineChange> changes;
    // Git leaves out ",count" when the count is 1, hence the optional groups. The anchor keeps out
    // text lines holding "@@", as those begin with '+' or '-' in the output.
    static const std::regex header(R"(^@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@)");
    std::istringstream lines(result ? result->stdout_bytes : "");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, header))
            continue;
        auto range = [&](int start_group, int count_group) {
            size_t start = std::stoul(m[start_group]);
            size_t count = m[count_group].matched ? std::stoul(m[count_group]) : 1;
            // Git counts lines from 1, but for an empty range it names the line before the gap,
            // which already equals the 0-based position. "@@ -3,0 +4,4 @@" gives old [3, 3) and
            // new [3, 7); "-5" without a count gives [4, 5).
            size_t begin = count == 0 ? start : start - 1;
            return std::pair { begin, begin + count };
        };
        auto [ob, oe] = range(1, 2);
        auto [nb, ne] = range(3, 4);
        changes.push_back({ ob, oe, nb, ne });
    }
    return changes;
}

// Draws random texts and edits from one seeded generator. Each draw advances the shared `rng_`, so
// adding, removing or reordering draws changes the texts that a seed stands for.
class TextGenerator {
public:
    explicit TextGenerator(unsigned seed)
        : rng_(seed)
    {
    }

    // A number from 0 to n - 1; `n` must be at least 1, or the distribution's range would be
    // reversed.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    // The style sets how often lines repeat: 0 is nearly unique, 1 has seven common lines, 2 has
    // at most 120 (four indents times 30 names), and the rest have only x0, x1 and x2.
    std::string line(int style)
    {
        static const char* kRepeated[] = { "}", "{", "", "    }", "\treturn 0;", "end", "        break;" };
        switch (style) {
        case 0:
            return fmt::format("line {}", pick(100000));
        case 1:
            return kRepeated[pick(7)];
        case 2:
            return std::string(static_cast<size_t>(pick(4) * 4), ' ') + fmt::format("call_{}();", pick(30));
        default:
            return fmt::format("x{}", pick(3));
        }
    }

    // Functions with nested blocks, blank lines between them: the shape where sliding a
    // group decides whether a diff reads naturally.
    std::vector<std::string> code_block(int depth)
    {
        std::string indent(static_cast<size_t>(depth * 4), ' ');
        std::vector<std::string> out;
        out.push_back(
            indent + (depth == 0 ? fmt::format("void f{}() {{", pick(20)) : fmt::format("if (c{}) {{", pick(5))));
        int body = 1 + pick(4);
        for (int i = 0; i < body; ++i) {
            // The depth limit ends the recursion: blocks nest at depths 0, 1 and 2, so the deepest
            // calls are indented by 12 spaces.
            if (depth < 2 && pick(3) == 0) {
                auto inner = code_block(depth + 1);
                out.insert(out.end(), inner.begin(), inner.end());
            } else {
                out.push_back(indent + "    " + fmt::format("call_{}();", pick(6)));
            }
        }
        out.push_back(indent + "}");
        if (depth == 0)
            out.push_back("");
        return out;
    }

    // For mix 4, whole functions are added until `count` is reached, so the text may run past it;
    // the other mixes give exactly `count` lines. Mixes 0 to 2 draw from the styles up to their
    // own number, and mix 3 uses style 3 alone.
    std::vector<std::string> base(int count, int style_mix)
    {
        std::vector<std::string> lines;
        if (style_mix == 4) {
            while (static_cast<int>(lines.size()) < count) {
                auto block = code_block(0);
                lines.insert(lines.end(), block.begin(), block.end());
            }
            return lines;
        }
        for (int i = 0; i < count; ++i)
            lines.push_back(line(style_mix == 3 ? 3 : pick(style_mix + 1)));
        return lines;
    }

    // Takes the lines by value, so the caller's base text stays as the old side. Each edit works
    // on the result of the ones before it, so edits may overlap or undo each other.
    std::vector<std::string> edit(std::vector<std::string> lines, int edits, int style_mix)
    {
        int line_styles = std::min(style_mix, 2);
        for (int e = 0; e < edits; ++e) {
            int size = static_cast<int>(lines.size());
            // May equal `size`: the inserting cases then append, while those that need an existing
            // line check for it or have nothing to loop over.
            int at = size ? pick(size + 1) : 0;
            int len = 1 + pick(5);
            // Case 8 can be drawn only for mix 4, and 7 falls to the default in all mixes.
            switch (pick(style_mix == 4 ? 9 : 8)) {
            case 0: // insert a block
                for (int i = 0; i < len; ++i)
                    lines.insert(lines.begin() + at, line(pick(line_styles + 1)));
                break;
            case 1: // delete a block
                if (at < size)
                    lines.erase(lines.begin() + at, lines.begin() + std::min(size, at + len));
                break;
            case 2: // modify a line
                if (at < size)
                    lines[static_cast<size_t>(at)] = line(pick(line_styles + 1));
                break;
            case 3: { // move a block
                if (at >= size)
                    break;
                int end = std::min(size, at + len);
                std::vector<std::string> block(lines.begin() + at, lines.begin() + end);
                lines.erase(lines.begin() + at, lines.begin() + end);
                // Drawn after the erase, from the shortened list, so the block can land at either
                // end or back where it was.
                int to = pick(static_cast<int>(lines.size()) + 1);
                lines.insert(lines.begin() + to, block.begin(), block.end());
                break;
            }
            case 4: { // duplicate a block (a slider candidate)
                if (at >= size)
                    break;
                int end = std::min(size, at + len);
                std::vector<std::string> block(lines.begin() + at, lines.begin() + end);
                lines.insert(lines.begin() + end, block.begin(), block.end());
                break;
            }
            case 5: // insert a function-like block between blank lines
                lines.insert(lines.begin() + at, { "", "int f() {", "    g();", "}", "" });
                break;
            case 6: // a block of mostly unmatched lines with a few frequent ones among them
                for (int i = 0; i < len * 3; ++i)
                    lines.insert(lines.begin() + at, pick(8) == 0 ? fmt::format("x{}", pick(3)) : line(0));
                break;
            case 8: { // a whole function inserted at a random line
                auto block = code_block(0);
                lines.insert(lines.begin() + at, block.begin(), block.end());
                break;
            }
            default: // re-indent a block
                for (int i = at; i < std::min(size, at + len); ++i)
                    lines[static_cast<size_t>(i)] = "  " + lines[static_cast<size_t>(i)];
            }
        }
        return lines;
    }

    // Without `final_newline` the last line has no terminator, and so differs from the same text
    // with one.
    std::string join(const std::vector<std::string>& lines, bool final_newline)
    {
        std::string out;
        for (size_t i = 0; i < lines.size(); ++i) {
            out += lines[i];
            if (i + 1 < lines.size() || final_newline)
                out += '\n';
        }
        return out;
    }

private:
    std::mt19937 rng_;
};

} // namespace

TEST(LineDiff, AgreesWithTheGitProgramOnGeneratedTexts)
{
    git_test::isolate_git_environment();
    test_support::ScratchDir dir;
    int compared = 0;
    for (unsigned seed = 1; seed <= 320; ++seed) {
        TextGenerator gen(seed);
        // Spreads the 320 seeds evenly, 64 to each mix.
        int style_mix = static_cast<int>(seed % 5);
        // Mix 3 needs 250 to 399 lines so that its three values repeat about 83 times or more
        // each; the other mixes start from 0 to 89 lines, which includes the empty text.
        int size = style_mix == 3 ? 250 + gen.pick(150) : gen.pick(90);
        std::vector<std::string> base = gen.base(size, style_mix);
        std::vector<std::string> changed = gen.edit(base, 1 + gen.pick(8), style_mix);
        std::string a = gen.join(base, gen.pick(6) != 0);
        std::string b = gen.join(changed, gen.pick(6) != 0);

        auto old_lines = git::diff::split_lines_borrowed(a);
        auto new_lines = git::diff::split_lines_borrowed(b);
        std::vector<LineChange> ours = git::diff::diff_lines(old_lines, new_lines);
        std::vector<LineChange> theirs = git_program_changes(dir, a, b);
        // Stops at the first mismatch and prints the seed with both texts, enough to replay the
        // case alone.
        ASSERT_EQ(ours, theirs) << "seed " << seed << "\n--- old ---\n" << a << "\n--- new ---\n" << b;
        ++compared;
    }
    EXPECT_EQ(compared, 320);
}

TEST(LineDiff, FrequentLinesAmidUnmatchedOnesDoNotSplitAChange)
{
    // Every common line repeats over 64 times, so the classic diff decides; the lone "x0"
    // inside the new block must not be matched with an old "x0".
    std::string a, b;
    for (int i = 0; i < 300; ++i)
        a += fmt::format("x{}\n", i % 3);
    for (int i = 0; i < 300; ++i) {
        if (i >= 140 && i < 160) {
            if (i == 140)
                for (int k = 0; k < 40; ++k)
                    b += k == 20 ? std::string("x0\n") : fmt::format("new {}\n", k);
            continue;
        }
        b += fmt::format("x{}\n", i % 3);
    }
    git_test::isolate_git_environment();
    test_support::ScratchDir dir;
    auto ours = git::diff::diff_lines(git::diff::split_lines_borrowed(a), git::diff::split_lines_borrowed(b));
    EXPECT_EQ(ours, git_program_changes(dir, a, b));
    // Pairing the lone "x0" would leave new lines on both sides of it, and so at least two
    // changes.
    EXPECT_EQ(ours.size(), 1u);
}

TEST(LineDiff, CostlyRegionsOfFrequentLinesAgreeWithTheGitProgram)
{
    // Thousands of lines from a handful of values, edited heavily: the classic diff runs
    // into its cost limits and must cut where the git program cuts.
    git_test::isolate_git_environment();
    test_support::ScratchDir dir;
    for (unsigned seed : { 11u, 12u, 13u }) {
        // Taking the engine's output directly, without a distribution, gives the same texts with
        // each standard library, since the standard fixes the sequence of mt19937.
        std::mt19937 rng(seed);
        std::string a, b;
        for (int i = 0; i < 3000; ++i) {
            a += fmt::format("x{}\n", rng() % 5);
            b += fmt::format("x{}\n", rng() % 5);
        }
        auto ours = git::diff::diff_lines(git::diff::split_lines_borrowed(a), git::diff::split_lines_borrowed(b));
        EXPECT_EQ(ours, git_program_changes(dir, a, b)) << "seed " << seed;
    }
    // Long equal runs between rewritten blocks: the shortcuts taken on long snakes.
    for (unsigned seed : { 21u, 22u, 23u }) {
        std::mt19937 rng(seed);
        std::vector<std::string> lines;
        for (int i = 0; i < 3000; ++i)
            lines.push_back(fmt::format("x{}\n", rng() % 5));
        std::vector<std::string> changed = lines;
        for (int block = 0; block < 80; ++block) {
            // Leaves room for the 12 lines rewritten below. Blocks may overlap, so at most 960 of
            // the 3000 lines are redrawn, and the line count stays the same.
            size_t at = rng() % (changed.size() - 20);
            for (size_t i = at; i < at + 12; ++i)
                changed[i] = fmt::format("x{}\n", rng() % 5);
        }
        std::string a, b;
        for (const auto& line : lines)
            a += line;
        for (const auto& line : changed)
            b += line;
        auto ours = git::diff::diff_lines(git::diff::split_lines_borrowed(a), git::diff::split_lines_borrowed(b));
        EXPECT_EQ(ours, git_program_changes(dir, a, b)) << "seed " << seed;
    }
}

TEST(LineDiff, SlidesBlankLineGroupsToTheNaturalPlace)
{
    // Adding a function after another: the blank line that separates them belongs
    // above the new function, not at the end of the old one.
    std::vector<std::string_view> old_lines = { "int a() {\n", "    return 1;\n", "}\n" };
    std::vector<std::string_view> new_lines
        = { "int a() {\n", "    return 1;\n", "}\n", "\n", "int b() {\n", "    return 2;\n", "}\n" };
    // The group could also start one line higher, at the first "}", since the new function ends in
    // an equal line. The expected place starts at the blank line.
    EXPECT_EQ(git::diff::diff_lines(old_lines, new_lines), (std::vector<LineChange> { { 3, 3, 3, 7 } }));

    std::vector<std::string_view> before = { "a\n", "\n", "b\n" };
    std::vector<std::string_view> after = { "a\n", "\n", "x\n", "\n", "b\n" };
    // Here the group ends with the blank line instead: [1, 3) would describe the same insertion,
    // but the first blank line stays matched with the old one.
    EXPECT_EQ(git::diff::diff_lines(before, after), (std::vector<LineChange> { { 2, 2, 2, 4 } }));
}
