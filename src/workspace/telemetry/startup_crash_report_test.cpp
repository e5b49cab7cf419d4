/*
 * Checks the text form, the backtrace limit, the written JSON and the rules for reading it back.
 * Each test starts from minimal_report or a common JSON fragment and adds only what it is about,
 * then compares whole strings, so a change of order, label or spacing shows up as a failure. The
 * table-driven tests name their cases so that a failure tells which one broke.
 */
#include "workspace/telemetry/startup_crash_report.h"

#include <gtest/gtest.h>

#include <string>

namespace workspace::crash_report {
namespace {

using sentry_context::CrashGitContext;
using sentry_context::CrashGithubPrContext;

// Sets only the fields that reading requires and leaves every optional empty. The message carries
// whitespace at both ends so that the text tests also show it being trimmed.
StartupCrashReport minimal_report()
{
    StartupCrashReport report;
    report.crash_id = "crash-1741190400000-4242";
    report.message = "  index out of bounds \n";
    report.app_version = "0.2.0";
    report.os = "linux";
    report.arch = "x86_64";
    report.app_profile = "prod";
    report.happened_at = "2025-03-05T16:00:00Z";
    return report;
}

TEST(StartupCrashReportText, ListsTheFactsThenEachContextPresent)
{
    StartupCrashReport full = minimal_report();
    full.thread_name = "main";
    full.panic_location = "src/git/status.cpp:10:5";
    // The leading line break and indentation and the final line break are trimmed, but the
    // indentation of the second frame is inside the text and stays.
    full.backtrace = "\n  0: frame one\n  1: frame two\n";
    full.workspace_page = "github_pr_details";
    full.pathname = "/github/acme/widgets/pull/42";
    // The values are positional: the selected file comes before the branch here, although the text
    // form prints the branch first.
    full.git_context = CrashGitContext { "widgets", "0123456789ab", "src/lib.rs", "main", "history", "inline" };
    full.github_pr_context = CrashGithubPrContext { "acme", "widgets", 42, "README.md", 2 };

    StartupCrashReport git_only = minimal_report();
    git_only.git_context = CrashGitContext { {}, {}, {}, {}, "changes", "split" };
    git_only.pathname = "/git"; // without a page, no UI section
    // Whitespace alone must give no "Thread: " line, unlike an absent release, which still gets a
    // line of its own.
    git_only.thread_name = "   ";
    git_only.release = " norla@0.2.0 ";

    struct Case {
        const char* name;
        StartupCrashReport report;
        std::string expected;
    };
    // The four lines shared by all cases; the expected strings go on from the release, which
    // differs between them.
    const std::string head = "Norla Desktop Crash Report\n"
                             "Crash ID: crash-1741190400000-4242\n"
                             "Message: index out of bounds\n"
                             "App version: 0.2.0\n";
    const Case cases[] = {
        { "minimal", minimal_report(),
            head + "Release: unknown\nProfile: prod\nPlatform: linux/x86_64\nHappened at: 2025-03-05T16:00:00Z" },
        { "full", full,
            head
                + "Release: unknown\nProfile: prod\nPlatform: linux/x86_64\nHappened at: 2025-03-05T16:00:00Z\n"
                  "Thread: main\nPanic location: src/git/status.cpp:10:5\n"
                  "\nBacktrace:\n0: frame one\n  1: frame two\n"
                  "\nUI Context:\nWorkspace page: github_pr_details\nPathname: /github/acme/widgets/pull/42\n"
                  "\nGit Context:\nRepo: widgets\nRepo hash: 0123456789ab\nBranch: main\nSelected file: src/lib.rs\n"
                  "Sidebar mode: history\nDiff view: inline\n"
                  "\nGitHub PR Context:\nRepository: acme/widgets\nPR number: 42\nSelected file: README.md\n"
                  "Active tab: 2" },
        { "git context with its two fixed fields", git_only,
            head
                + "Release: norla@0.2.0\nProfile: prod\nPlatform: linux/x86_64\nHappened at: 2025-03-05T16:00:00Z\n"
                  "\nGit Context:\nSidebar mode: changes\nDiff view: split" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.report.details_text(), c.expected) << c.name;
}

TEST(StartupCrashReportText, BacktraceIsCutAt20000CharactersNotBytes)
{
    // Returns what follows the heading, whose 10 characters and line break make the 11. Nothing
    // else trails the backtrace, because the minimal report has no context sections.
    auto backtrace_section = [](const std::string& backtrace) {
        StartupCrashReport report = minimal_report();
        report.backtrace = backtrace;
        std::string text = report.details_text();
        return text.substr(text.find("Backtrace:\n") + 11);
    };
    // "é" is two bytes: a cut by bytes would split it or keep too little.
    std::string exact;
    for (int i = 0; i < 20000; ++i)
        exact += "\xC3\xA9";
    // Exactly at the limit: 20000 characters in 40000 bytes must come back unchanged.
    EXPECT_EQ(backtrace_section(exact), exact);

    std::string expected;
    for (int i = 0; i < 19997; ++i)
        expected += "\xC3\xA9";
    // One character more makes 20001, so 19997 are kept and the three dots bring the result back
    // to 20000.
    EXPECT_EQ(backtrace_section(exact + "x"), expected + "...");
}

TEST(StartupCrashReportJson, WritesKeysInOrderLeavingOutAbsentOnesButNotInnerNulls)
{
    StartupCrashReport report = minimal_report();
    // Replaces the message that has a line break in it, so the expected JSON needs no escape for
    // it.
    report.message = "boom";
    // The four empty optionals must appear as null inside gitContext, while the report's own
    // absent optionals have no key at all.
    report.git_context = CrashGitContext { {}, {}, {}, {}, "changes", "split" };
    EXPECT_EQ(platform::json::write(report),
        R"({"crashId":"crash-1741190400000-4242","message":"boom","appVersion":"0.2.0","os":"linux",)"
        R"("arch":"x86_64","appProfile":"prod","happenedAt":"2025-03-05T16:00:00Z","gitContext":{"repoName":null,)"
        R"("repoHash":null,"selectedFile":null,"branch":null,"sidebarMode":"changes","diffView":"split"}})");
    EXPECT_EQ(pretty_json(report),
        "{\n"
        "  \"crashId\": \"crash-1741190400000-4242\",\n"
        "  \"message\": \"boom\",\n"
        "  \"appVersion\": \"0.2.0\",\n"
        "  \"os\": \"linux\",\n"
        "  \"arch\": \"x86_64\",\n"
        "  \"appProfile\": \"prod\",\n"
        "  \"happenedAt\": \"2025-03-05T16:00:00Z\",\n"
        "  \"gitContext\": {\n"
        "    \"repoName\": null,\n"
        "    \"repoHash\": null,\n"
        "    \"selectedFile\": null,\n"
        "    \"branch\": null,\n"
        "    \"sidebarMode\": \"changes\",\n"
        "    \"diffView\": \"split\"\n"
        "  }\n"
        "}");
    // The round trip goes through the indented form and compares every member, so it also shows
    // that inner nulls and left-out keys both read back as empty optionals.
    EXPECT_EQ(read_startup_crash_report(pretty_json(report)), report);
}

TEST(StartupCrashReportJson, ReadingRules)
{
    // Holds six of the seven required keys and no braces, so each case closes the object itself
    // and decides whether to add happenedAt.
    const std::string base = R"("crashId":"c","message":"m","appVersion":"0.2.0","os":"linux","arch":"x86_64",)"
                             R"("appProfile":"dev")";
    struct Case {
        const char* name;
        std::string json;
        bool readable;
    };
    // Apart from the one without happenedAt and the unclosed text, each case supplies that key, so
    // only its named peculiarity can decide the outcome. A null release is accepted, while a
    // repeated key is refused rather than letting the last value win.
    const Case cases[] = {
        { "complete", "{" + base + R"(,"happenedAt":"t"})", true },
        { "missing happenedAt", "{" + base + "}", false },
        { "unknown key", "{" + base + R"(,"happenedAt":"t","extra":[1,{"a":2}]})", true },
        { "release null", "{" + base + R"(,"happenedAt":"t","release":null})", true },
        { "key twice", "{" + base + R"(,"happenedAt":"t","message":"again"})", false },
        { "wrong type", "{" + base + R"(,"happenedAt":7})", false },
        { "git context without diffView", "{" + base + R"(,"happenedAt":"t","gitContext":{"sidebarMode":"x"}})",
            false },
        { "not JSON", "{" + base, false },
    };
    for (const auto& c : cases) {
        auto read = read_startup_crash_report(c.json);
        // The error is asked for only when reading failed, since a successful result has none to
        // print.
        EXPECT_EQ(read.has_value(), c.readable) << c.name << ": " << (read ? "" : read.error().to_string());
        if (read) {
            // No case gives release a value, so it must be empty in every readable one; for
            // "release null" this shows that null reads as absent.
            EXPECT_FALSE(read->release.has_value()) << c.name;
        }
    }
    auto missing = read_startup_crash_report("{" + base + "}");
    // The message must name the record type, so that a failed read can be traced to the kind of
    // data that was refused.
    EXPECT_NE(missing.error().to_string().find("StartupCrashReport"), std::string::npos) << missing.error().to_string();
}

} // namespace
} // namespace workspace::crash_report
