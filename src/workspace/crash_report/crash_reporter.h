#pragma once

// The crash reporter: when the program fails for good — a `norla::panic`, an exception
// nobody caught, or a fatal signal — it writes the crash to `<crashId>.log` (text form)
// and `pending.json` (JSON form) in the crash report folder, before the failure goes on.
// At the next start the pending report is taken and offered for sending; once sent or
// dismissed it is cleared. The .log files stay.
//
// Files are written to a temporary file, flushed and renamed, so a crash while writing
// never leaves a damaged report in place of an earlier one; the folder is readable by the
// user alone (0700), the files too (0600). Message and backtrace are redacted like every
// telemetry event before they are written.

#include "platform/base/error.h"
#include "platform/base/panic.h"
#include "workspace/telemetry/startup_crash_report.h"

#include <filesystem>
#include <optional>
#include <string>

namespace workspace::crash_report {

// Installs the reporter once per process (later calls do nothing): a panic hook that runs
// before the hook it replaces, a terminate handler that runs before the previous one, and
// handlers of SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT that record what is safe to
// gather inside a signal handler (no crash context, raw return addresses) and then let
// the signal take its course. Call it early at start-up, after error reporting is set up.
void install_crash_reporter();

// "<data dir>/crash-reports"; none when there is no data directory. Creates nothing.
[[nodiscard]] std::optional<std::filesystem::path> crash_reports_dir();

// The report the panic hook builds for `info` now, on this thread, with the current crash
// context when its lock is free.
[[nodiscard]] StartupCrashReport build_crash_report(const norla::PanicInfo& info);

// Writes `<crashId>.log`, then `pending.json`; a failed .log leaves `pending.json` as it
// was. Nothing is written, successfully, without a crash report folder.
[[nodiscard]] Result<void> persist_crash_report(const StartupCrashReport& report);

// The pending report, if one is stored and readable; it stays stored. An unparsable one
// is reported on standard error ("Failed to parse pending crash report <path>: <error>")
// and removed. Main thread, at start-up.
[[nodiscard]] std::optional<StartupCrashReport> take_pending_startup_crash_report();

// Removes `pending.json` when it exists; success without a folder or file.
[[nodiscard]] Result<void> clear_pending_startup_crash_report();

// The crash ids whose report is being sent. Each operation holds the set's lock for itself
// only; with the lock poisoned, the test answers false and the changes do nothing.
[[nodiscard]] bool is_crash_report_submitting(const std::string& crash_id);
// Inserts the id unless present; true when it was absent (the caller may start a send).
[[nodiscard]] bool mark_crash_report_submitting(const std::string& crash_id);
void clear_crash_report_submitting(const std::string& crash_id);

} // namespace workspace::crash_report
