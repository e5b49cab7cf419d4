// What a user waits for when searching a file and staging one change: the find search
// over a 100,000-line C++ file (beside grep on the same file) and a change-group stage on
// a 10,000-line file (beside `git apply --cached` of the same hunk), both the work before
// the index write and the whole job until the view shows the group staged.
// Run: build/…/bench/editor/editor_find_stage_bench

#include "editor/editor.h"
#include "gui/test/test_app.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string source(int lines, int changed_every, bool with_changes)
{
    std::string out;
    for (int i = 0; i < lines; ++i) {
        bool changed = with_changes && i % changed_every == 2;
        switch (i % 6) {
        case 0:
            out += "static int function_" + std::to_string(i) + "(int value)\n";
            break;
        case 1:
            out += "{\n";
            break;
        case 2:
            out += changed ? "    int total = value + " + std::to_string(i) + "; // adjusted\n"
                           : "    int total = value * " + std::to_string(i) + ";\n";
            break;
        case 3:
            out += "    return helper(total, \"label " + std::to_string(i) + "\");\n";
            break;
        case 4:
            out += "}\n";
            break;
        default:
            out += "\n";
        }
    }
    return out;
}

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

int run(const std::string& command)
{
    return std::system(command.c_str());
}

// Collects the command's standard output by appending exactly the bytes each read returned. If the
// pipe cannot be opened the result is empty, the same as for a command that prints nothing.
std::string read_command(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Keeps the fastest run, since interruptions by other processes can only add time. The body
// returns nothing, so callers pass results out through captured references.
double best_of(int runs, const auto& body)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        body();
        best = std::min(best, ms_since(start));
    }
    return best;
}

struct Repo {
    std::string path;
    std::string git;
    explicit Repo(int lines, int changed_every)
    {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a string literal.
        char folder[] = "/tmp/norla-editor-bench-XXXXXX";
        path = mkdtemp(folder) ? folder : "/tmp";
        // The identity is given on the command line so that the commit does not depend on the
        // user's git configuration, and -C lets the commands work from any current folder.
        git = "git -C " + path + " -c user.name=bench -c user.email=bench@example.com ";
        write_file(path + "/big.cpp", source(lines, changed_every, false));
        run(git + "init -q >/dev/null 2>&1");
        run(git + "add big.cpp >/dev/null 2>&1");
        run(git + "commit -qm base >/dev/null 2>&1");
        // Overwriting after the commit leaves the changes in the working file alone. HEAD and the
        // index still hold the base text, so all changes start out unstaged.
        write_file(path + "/big.cpp", source(lines, changed_every, true));
    }
    ~Repo() { run("rm -rf " + path); }
    std::string file() const { return path + "/big.cpp"; }
};

// The first run lets pending work finish and set its timers, the clock step makes delays of up to
// 400 ms due, and the second run carries out what they release. The clock is the test
// application's own, so the delay is not spent in real time.
void settle(gui::test::TestApp& t)
{
    t.run_until_parked();
    t.advance_clock(400ms);
    t.run_until_parked();
}

// Returns 0 while there is no projection, so a missing diff looks the same as nothing staged.
size_t staged_groups(const editor::Editor& e)
{
    size_t n = 0;
    if (e.projection())
        for (const auto& [id, group] : e.projection()->groups)
            n += group.unstaged ? 0 : 1;
    return n;
}

} // namespace

int main()
{
    // The last argument 0 keeps a platform the user has already set. This has to come before
    // TestApp is created, because Qt reads the variable when the application starts.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::test::TestApp t;

    // Find over 100,000 lines.
    {
        Repo repo(100000, 50);
        auto editor = editor::Editor::new_with_paths(repo.path, repo.file(), t);
        settle(t);
        size_t found = 0;
        double find_ms = best_of(5, [&] { found = editor.read(t).collect_find_matches("helper(total").size(); });
        double rare_ms = best_of(5, [&] { (void)editor.read(t).collect_find_matches("function_99998").size(); });
        double grep_ms = best_of(5, [&] { run("grep -n -F 'helper(total' " + repo.file() + " >/dev/null"); });
        std::printf("Find in a 100,000-line file (%zu matches)\n", found);
        std::printf("  %-32s %8.1f ms   grep -n -F %7.1f ms   ratio %.2fx\n", "literal, many matches", find_ms, grep_ms,
            find_ms / grep_ms);
        std::printf("  %-32s %8.1f ms\n", "literal, one match", rare_ms);
        // Without a diff every line is a row (with one, folded lines are not searched).
        std::string whole = source(100000, 50, true);
        auto plain = editor::Editor::new_snapshot(whole, std::string("cpp"), std::nullopt, t);
        settle(t);
        size_t all = 0;
        double plain_ms = best_of(5, [&] { all = plain.read(t).collect_find_matches("helper(total").size(); });
        std::printf("  %-32s %8.1f ms   grep -n -F %7.1f ms   ratio %.2fx   (%zu matches)\n",
            "literal, no diff (every line)", plain_ms, grep_ms, plain_ms / grep_ms, all);
    }

    // Stage one group of a 10,000-line file with 200 changed lines.
    {
        Repo repo(10000, 50);
        std::string diff = read_command(repo.git + "diff -U3 -- big.cpp");
        // The anchor stages the first hunk alone: the header and the first @@ block.
        size_t first = diff.find("\n@@");
        // This finds the newline that ends the first hunk. Cutting one character after it keeps
        // that newline, so the patch ends with a complete line.
        size_t second = diff.find("\n@@", first + 1);
        std::string patch = diff.substr(0, second + 1);
        write_file(repo.path + "/one.patch", patch);
        double git_ms = 1e30;
        for (int i = 0; i < 5; ++i) {
            // Each round has to start from an unstaged index, as the same patch would not apply a
            // second time. The reset runs before the clock starts and is not counted.
            run(repo.git + "reset -q -- big.cpp >/dev/null 2>&1");
            auto start = Clock::now();
            if (run(repo.git + "apply --cached one.patch >/dev/null 2>&1") != 0)
                std::printf("  (git apply --cached failed)\n");
            git_ms = std::min(git_ms, ms_since(start));
        }
        // Undoes the last apply, so the editor opens with nothing staged and its first round
        // stages the same topmost change as the patch.
        run(repo.git + "reset -q -- big.cpp >/dev/null 2>&1");

        auto editor = editor::Editor::new_with_paths(repo.path, repo.file(), t);
        settle(t);
        std::vector<double> queue_ms, job_ms;
        for (int i = 0; i < 10; ++i) {
            // Read again in every round, so that a group staged in the round before is no longer a
            // candidate.
            const auto& projection = editor.read(t).projection();
            if (!projection)
                break;
            std::optional<editor::SharedText> target;
            uint64_t best_line = UINT64_MAX;
            // Picks the unstaged group nearest the top of the file by comparing start lines,
            // without relying on the order in which the groups are stored. The id is kept in
            // target for use in the update below.
            for (const auto& [id, group] : projection->groups)
                if (group.unstaged && group.hunk.new_start < best_line) {
                    best_line = group.hunk.new_start;
                    target = group.id;
                }
            if (!target)
                break;
            size_t before = staged_groups(editor.read(t));
            auto start = Clock::now();
            editor.update(t.app(), [&](editor::Editor& e, gui::Context<editor::Editor>&) {
                e.enqueue_group_action(*target, editor::Editor::GitJobAction::Stage);
            });
            // Both samples count from the same start, so the job time includes the time to
            // enqueue.
            queue_ms.push_back(ms_since(start));
            settle(t);
            job_ms.push_back(ms_since(start));
            // Exactly one more group has to show as staged. A mismatch is reported, but its sample
            // stays in the figures.
            if (staged_groups(editor.read(t)) != before + 1)
                std::printf("  (the group did not show as staged)\n");
        }
        std::sort(queue_ms.begin(), queue_ms.end());
        std::sort(job_ms.begin(), job_ms.end());
        // Both vectors get one sample per round, so this check covers the two medians. With ten
        // samples, index 5 is the upper of the two middle values.
        if (!job_ms.empty()) {
            std::printf("Stage one change group of a 10,000-line file (200 groups)\n");
            std::printf("  %-32s %8.2f ms\n", "index text ready (median)", queue_ms[queue_ms.size() / 2]);
            std::printf("  %-32s %8.1f ms   git apply --cached %6.1f ms   ratio %.2fx\n",
                "whole job until shown (median)", job_ms[job_ms.size() / 2], git_ms,
                job_ms[job_ms.size() / 2] / git_ms);
        }
    }
    return 0;
}
