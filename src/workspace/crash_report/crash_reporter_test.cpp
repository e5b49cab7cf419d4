/*
 * Drives the crash reporter in a scratch data folder and checks what lands on disk. The first
 * group of tests builds, persists, takes and clears reports inside the test process, including the
 * awkward cases: a malformed record, a FIFO or link in its place, an oversized message, a blocked
 * log and no data directory. The death tests install the reporter in a child process that dies
 * there, then the parent reads the child's files through the folder they share. The set of ids
 * being sent lives in memory and is tested without the fixture.
 */
#include "workspace/crash_report/crash_reporter.h"

#include "tests/support/scratch_dir.h"
#include "workspace/telemetry/crash_context.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <pthread.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

namespace workspace::crash_report {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Keeps the permission bits and drops the file type, so a regular 0600 file gives 0600 and not
// 0100600. The zeroed struct turns a failed stat into 0, which fails the comparisons instead of
// reading stray memory.
unsigned mode_of(const fs::path& path)
{
    struct stat info { };
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Points the reporter at a fresh folder through XDG_DATA_HOME. A child forked by a death test
// inherits that variable, which is how parent and child come to use the same files.
class CrashReporterTest : public ::testing::Test {
protected:
    CrashReporterTest()
    {
        ::setenv("XDG_DATA_HOME", scratch.c_str(), 1);
        ::unsetenv("NORLA_PROFILE");
        // The snapshot outlives a single test: without the reset, a route set by one test could
        // turn up in the reports of the next.
        sentry_context::reset_crash_context_snapshot_for_testing();
    }
    ~CrashReporterTest() override { ::unsetenv("XDG_DATA_HOME"); }

    fs::path dir() const { return fs::path(scratch) / "norla" / "crash-reports"; }
    fs::path pending() const { return dir() / "pending.json"; }
    // The existence check comes first because the iterator throws on a missing folder; an empty
    // result means no folder or no logs.
    std::vector<fs::path> logs() const
    {
        std::vector<fs::path> found;
        if (fs::exists(dir()))
            for (const auto& entry : fs::directory_iterator(dir()))
                if (entry.path().extension() == ".log")
                    found.push_back(entry.path());
        return found;
    }

    test_support::ScratchDir scratch_dir;
    // Must stay below `scratch_dir`: members are initialised in declaration order, and this one
    // reads the other.
    std::string scratch = scratch_dir.string();
};

// A built id ends in the process id, so a test cannot spell it out beforehand. A fixed id lets it
// name the log file, and two different ids give two logs from one process.
StartupCrashReport report_with_id(std::string id)
{
    norla::PanicInfo info { "boom", std::nullopt };
    StartupCrashReport report = build_crash_report(info);
    report.crash_id = std::move(id);
    return report;
}

TEST_F(CrashReporterTest, BuildsTheReportFromThePanicAndTheCrashContext)
{
    sentry_context::set_snapshot_route("/github/acme/widgets/pull/42", "github_pr_details");
    sentry_context::set_snapshot_github_pr_context(sentry_context::CrashGithubPrContext { "acme", "widgets", 42 });
    // Captured once and used for both the panic and the expected "file:line:column" text, so edits
    // that move this line do not break the test.
    auto location = std::source_location::current();
    StartupCrashReport report = build_crash_report({ "sign-in failed with token=nrl_secret_1", location });

    EXPECT_TRUE(report.crash_id.starts_with("crash-")) << report.crash_id;
    EXPECT_TRUE(report.crash_id.ends_with("-" + std::to_string(::getpid()))) << report.crash_id;
    EXPECT_EQ(report.message, "sign-in failed with token=[REDACTED]");
    EXPECT_EQ(report.panic_location,
        std::string(location.file_name()) + ":" + std::to_string(location.line()) + ":"
            + std::to_string(location.column()));
    ASSERT_TRUE(report.backtrace.has_value());
    EXPECT_FALSE(report.backtrace->empty());
    EXPECT_EQ(report.app_version, "0.2.0");
    EXPECT_EQ(report.os, "linux");
    // The fixture unset NORLA_PROFILE, and "prod" is what the report carries then; the end of this
    // test sets it to "dev".
    EXPECT_EQ(report.app_profile, "prod");
    EXPECT_FALSE(report.release.has_value());
    EXPECT_EQ(report.pathname, "/github/acme/widgets/pull/42");
    EXPECT_EQ(report.workspace_page, "github_pr_details");
    EXPECT_EQ(report.github_pr_context->number, 42u);
    EXPECT_FALSE(report.git_context.has_value());

    // A panic without a message still gets a text, the same one a thrown non-string value gets in
    // the death test below.
    EXPECT_EQ(build_crash_report({ std::nullopt, std::nullopt }).message, "panic payload was not a string");
    ::setenv("NORLA_PROFILE", "dev", 1);
    EXPECT_EQ(build_crash_report({ "x", std::nullopt }).app_profile, "dev");
    ::unsetenv("NORLA_PROFILE");
}

TEST_F(CrashReporterTest, PendingReportIsTakenUntilClearedAndLogsStay)
{
    EXPECT_FALSE(take_pending_startup_crash_report().has_value());
    EXPECT_TRUE(clear_pending_startup_crash_report().has_value()); // nothing to clear

    StartupCrashReport written = report_with_id("crash-1-1");
    ASSERT_TRUE(persist_crash_report(written).has_value());
    EXPECT_EQ(mode_of(dir()), 0700u);
    EXPECT_EQ(mode_of(pending()), 0600u);
    EXPECT_EQ(mode_of(dir() / "crash-1-1.log"), 0600u);
    EXPECT_EQ(read_file(dir() / "crash-1-1.log"), written.details_text());
    EXPECT_EQ(read_file(pending()), pretty_json(written));

    auto first = take_pending_startup_crash_report();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->crash_id, "crash-1-1");
    // Compares the whole optional report, not just the id: taking must neither remove nor alter
    // the record.
    EXPECT_EQ(take_pending_startup_crash_report(), first); // still pending

    // A later crash replaces the pending report but not the earlier log.
    ASSERT_TRUE(persist_crash_report(report_with_id("crash-2-1")).has_value());
    EXPECT_EQ(take_pending_startup_crash_report()->crash_id, "crash-2-1");
    EXPECT_EQ(logs().size(), 2u);

    ASSERT_TRUE(clear_pending_startup_crash_report().has_value());
    EXPECT_FALSE(fs::exists(pending()));
    EXPECT_EQ(logs().size(), 2u);
    EXPECT_FALSE(take_pending_startup_crash_report().has_value());
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 2);
}

// The stored text is well-formed JSON, so the refusal has to come from reading it as a report and
// not from its syntax.
TEST_F(CrashReporterTest, AnUnreadablePendingReportIsReportedAndRemoved)
{
    fs::create_directories(dir());
    std::ofstream(pending()) << R"({"crashId":"c","message":"m","appVersion":"0.2.0","os":"linux","arch":"x86_64",)"
                                R"("appProfile":"dev"})";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(take_pending_startup_crash_report().has_value());
    std::string printed = testing::internal::GetCapturedStderr();
    // Only the prefix is compared, since the parser's own error text follows the path.
    EXPECT_TRUE(printed.starts_with("Failed to parse pending crash report " + pending().string() + ": ")) << printed;
    EXPECT_FALSE(fs::exists(pending()));
}

// What sits under the pending record's name is hostile: a FIFO must not hold up the start,
// a link is not followed, and a record too large to read back is never written.
TEST_F(CrashReporterTest, APendingNameThatIsNoRegularFileIsDroppedWithoutWaiting)
{
    fs::create_directories(dir());
    ASSERT_EQ(::mkfifo(pending().c_str(), 0600), 0);
    // Runs on a thread of its own because opening a FIFO for reading normally blocks until a
    // writer appears; the test thread can then give up after ten seconds.
    auto taken = std::async(std::launch::async, [] {
        testing::internal::CaptureStderr();
        auto report = take_pending_startup_crash_report();
        testing::internal::GetCapturedStderr();
        return report.has_value();
    });
    if (taken.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Release the reader blocked on the pipe so the test can end.
        int fd = ::open(pending().c_str(), O_WRONLY | O_NONBLOCK);
        // A non-blocking open for writing fails when no reader holds the pipe, hence the check.
        // The release is needed because the future's destructor waits for the task, so a stuck
        // reader would hang the test even after it failed.
        if (fd >= 0)
            ::close(fd);
        FAIL() << "reading a FIFO named pending.json waited for a writer";
    }
    EXPECT_FALSE(taken.get());
    // `symlink_status` looks at the name itself. A plain `exists` on the path would follow a link,
    // and a dangling one would pass as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(pending())));

    const fs::path elsewhere = fs::path(scratch) / "elsewhere.json";
    ASSERT_TRUE(persist_crash_report(report_with_id("crash-2-2")).has_value());
    // The link's target is a valid report, so a refusal can only be due to the link.
    fs::rename(pending(), elsewhere);
    fs::create_symlink(elsewhere, pending());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(take_pending_startup_crash_report().has_value()) << "a link is not followed";
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::exists(elsewhere)) << "only the link goes";
}

TEST_F(CrashReporterTest, AHugeMessageIsCutToWhatTheNextStartReads)
{
    StartupCrashReport written = report_with_id("crash-3-3");
    written.message = "start " + std::string(5u << 20, '\x01') + " end"; // escaped six times over in JSON
    ASSERT_TRUE(persist_crash_report(written).has_value());
    EXPECT_LE(fs::file_size(pending()), 4u << 20);
    auto taken = take_pending_startup_crash_report();
    ASSERT_TRUE(taken.has_value());
    EXPECT_TRUE(taken->message.starts_with("start ")) << taken->message.substr(0, 20);
    EXPECT_TRUE(taken->message.ends_with("...")) << "the cut is marked";
}

TEST_F(CrashReporterTest, AFailedLogLeavesTheEarlierPendingReport)
{
    ASSERT_TRUE(persist_crash_report(report_with_id("crash-1-1")).has_value());
    // A file cannot be renamed over a folder, so the log write fails. The log goes first, which is
    // why `pending.json` must still hold crash-1-1.
    fs::create_directories(dir() / "crash-2-1.log"); // a folder where the log must go
    auto persisted = persist_crash_report(report_with_id("crash-2-1"));
    ASSERT_FALSE(persisted.has_value());
    EXPECT_EQ(take_pending_startup_crash_report()->crash_id, "crash-1-1");
}

TEST_F(CrashReporterTest, WithoutADataDirectoryNothingIsWrittenOrRead)
{
    ::unsetenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // Copied before the variable is unset, because the pointer from `getenv` may not stay valid
    // afterwards. From there on `home` serves only as a null test for whether there is a value to
    // restore.
    std::string saved = home ? home : "";
    ::unsetenv("HOME");
    EXPECT_FALSE(crash_reports_dir().has_value());
    // Having nowhere to write counts as success, so a caller cannot tell from the result that a
    // report was stored.
    EXPECT_TRUE(persist_crash_report(report_with_id("crash-1-1")).has_value());
    EXPECT_FALSE(take_pending_startup_crash_report().has_value());
    EXPECT_TRUE(clear_pending_startup_crash_report().has_value());
    if (home)
        ::setenv("HOME", saved.c_str(), 1);
}

// The set is shared by the whole process, so the test uses an id of its own and leaves it cleared.
TEST(CrashReportSubmissions, AnIdIsMarkedOnceUntilCleared)
{
    EXPECT_FALSE(is_crash_report_submitting("crash-9-9"));
    EXPECT_TRUE(mark_crash_report_submitting("crash-9-9"));
    EXPECT_FALSE(mark_crash_report_submitting("crash-9-9"));
    EXPECT_TRUE(is_crash_report_submitting("crash-9-9"));
    clear_crash_report_submitting("crash-9-9");
    // Clearing an id that was never marked must be harmless: dismissing an offer that was never
    // sent does just that.
    clear_crash_report_submitting("crash-unknown");
    EXPECT_FALSE(is_crash_report_submitting("crash-9-9"));
}

// ---- each way the program can die leaves a pending report ----

// A fault the sanitizers do not catch first (they only check null pointers).
void fault()
{
    // Address 8 is not null but lies in the first page, which is normally unmapped, so the write
    // raises SIGSEGV. `volatile` keeps the compiler from seeing the constant and dropping or
    // rewriting the store.
    volatile std::uintptr_t address = 8;
    *reinterpret_cast<volatile int*>(address) = 1;
}

using CrashReporterDeathTest = CrashReporterTest;

// The panic happens on a second thread, so the name in the report shows that the hook ran on the
// thread that failed. Installing inside the death statement keeps the hooks out of the test
// process.
TEST_F(CrashReporterDeathTest, APanicOnANamedThread)
{
    EXPECT_DEATH(
        {
            install_crash_reporter();
            std::thread worker([] {
                ::pthread_setname_np(::pthread_self(), "sync-worker");
                norla::panic("push failed: Authorization: Bearer nrl_live_abc");
            });
            worker.join();
        },
        "panicked at .*crash_reporter_test.cpp");
    auto report = take_pending_startup_crash_report();
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->message, "push failed: Authorization: Bearer [REDACTED]");
    EXPECT_EQ(report->thread_name, "sync-worker");
    EXPECT_NE(report->panic_location->find("crash_reporter_test.cpp:"), std::string::npos);
    // The log is named after the id inside the pending record, which ties the two files of one
    // crash together.
    std::string log = read_file(dir() / (report->crash_id + ".log"));
    EXPECT_NE(log.find("Thread: sync-worker"), std::string::npos);
    // Finding nothing is the pass here: the token must be missing from the text form and from the
    // JSON form.
    EXPECT_EQ(log.find("nrl_live_abc"), std::string::npos);
    EXPECT_EQ(read_file(pending()).find("nrl_live_abc"), std::string::npos);
}

TEST_F(CrashReporterDeathTest, AnUncaughtException)
{
    EXPECT_DEATH(
        {
            install_crash_reporter();
            // Thrown on a thread of its own: nothing catches it there.
            std::thread([] { throw std::runtime_error("config store vanished"); }).join();
        },
        "config store vanished");
    auto report = take_pending_startup_crash_report();
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->message, "config store vanished");
    // An exception does not carry the place it was thrown from, so the location stays empty while
    // the backtrace is still there.
    EXPECT_FALSE(report->panic_location.has_value());
    EXPECT_TRUE(report->backtrace.has_value());

    // No clearing is needed in between: this second crash replaces the pending record of the
    // first.
    EXPECT_DEATH(
        {
            install_crash_reporter();
            std::thread([] { throw 42; }).join();
        },
        "");
    EXPECT_EQ(take_pending_startup_crash_report()->message, "panic payload was not a string");
}

TEST_F(CrashReporterDeathTest, AFatalSignal)
{
    EXPECT_DEATH(
        {
            install_crash_reporter();
            fault();
        },
        "");
    auto report = take_pending_startup_crash_report();
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->message, "fatal signal SIGSEGV");
    EXPECT_TRUE(report->crash_id.starts_with("crash-"));
    EXPECT_EQ(report->os, "linux");
    // `value_or` makes a missing backtrace fail in the same way as an empty one.
    EXPECT_FALSE(report->backtrace.value_or("").empty());
    EXPECT_EQ(logs().size(), 1u);
    EXPECT_EQ(mode_of(pending()), 0600u);
}

// The earlier hook must be set before the install, since the reporter chains to the hook it
// replaces. It appends to a file because the child's memory is lost; a second run would leave
// "xx".
TEST_F(CrashReporterDeathTest, InstallingTwiceReportsOnceAndRunsThePreviousHookOnce)
{
    fs::path counter = fs::path(scratch) / "previous-hook-runs";
    EXPECT_DEATH(
        {
            norla::set_panic_hook([counter](const norla::PanicInfo&) { std::ofstream(counter, std::ios::app) << "x"; });
            install_crash_reporter();
            install_crash_reporter();
            norla::panic("once");
        },
        "");
    EXPECT_EQ(read_file(counter), "x");
    EXPECT_EQ(logs().size(), 1u);
    EXPECT_EQ(take_pending_startup_crash_report()->message, "once");
}

} // namespace
} // namespace workspace::crash_report
