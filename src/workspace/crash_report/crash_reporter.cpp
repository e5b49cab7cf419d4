#include "workspace/crash_report/crash_reporter.h"

#include "workspace/core/app_data_dir.h"
#include "workspace/core/app_profile.h"
#include "workspace/core/build_target.h"
#include "workspace/core/build_version.h"
#include "workspace/core/guarded.h"
#include "workspace/crash_report/crash_clock.h"
#include "workspace/telemetry/crash_context.h"
#include "workspace/telemetry/redaction.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <set>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace workspace::crash_report {
namespace {

constexpr std::string_view kPendingName = "pending.json";
constexpr std::string_view kNotTextMessage = "panic payload was not a string";
// A pending report is a few kilobytes; a bigger file is not one of ours.
constexpr std::uintmax_t kPendingSizeLimit = std::uintmax_t { 4 } << 20;
constexpr int kMaxFrames = 64;

// One report per process: the first failure writes it; a later one on another thread (or
// the SIGABRT that ends a reported panic) must not replace it with less.
std::atomic<bool> g_reported { false };

std::string profile_text()
{
    return app_profile::current() == app_profile::AppProfile::Dev ? "dev" : "prod";
}

std::string app_version()
{
    return app_update::resolved_build_version(app_update::kPackageVersion);
}

// ---- files ----------------------------------------------------------------------------

Result<void> write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return platform::fail(std::strerror(errno));
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// Writes `contents` to a private temporary file beside `path`, flushes it and renames it
// over `path`.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view contents)
{
    std::filesystem::path temporary = path;
    temporary += ".tmp-" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return platform::fail("create " + temporary.string() + ": " + std::strerror(errno));
    auto written = write_all(fd, contents);
    if (written && ::fsync(fd) != 0)
        written = platform::fail(std::strerror(errno));
    ::close(fd);
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0)
        written = platform::fail(std::strerror(errno));
    if (!written) {
        ::unlink(temporary.c_str());
        return std::unexpected(std::move(written).error().context("write " + path.string()));
    }
    return {};
}

// ---- the panic report -----------------------------------------------------------------

std::string demangled_frame(const char* symbol)
{
    std::string_view line(symbol);
    std::size_t open = line.find('(');
    std::size_t plus = line.find('+', open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || plus == std::string_view::npos || plus == open + 1)
        return std::string(line);
    std::string mangled(line.substr(open + 1, plus - open - 1));
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    if (status != 0 || !name)
        return std::string(line);
    return std::string(line.substr(0, open + 1)) + name.get() + std::string(line.substr(plus));
}

std::string capture_backtrace()
{
    void* frames[kMaxFrames];
    int count = ::backtrace(frames, kMaxFrames);
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (!text.empty())
            text += '\n';
        text += symbols ? demangled_frame(symbols.get()[i])
                        : std::to_string(reinterpret_cast<std::uintptr_t>(frames[i]));
    }
    return text;
}

std::optional<std::string> current_thread_name()
{
    char name[64] = {};
    if (::pthread_getname_np(::pthread_self(), name, sizeof name) != 0 || name[0] == '\0')
        return std::nullopt;
    return std::string(name);
}

void report_crash(const norla::PanicInfo& info)
{
    if (g_reported.exchange(true))
        return;
    StartupCrashReport report = build_crash_report(info);
    if (auto persisted = persist_crash_report(report); !persisted) {
        std::fprintf(stderr, "Failed to persist crash report: %s\n", persisted.error().to_string().c_str());
        std::fflush(stderr);
    }
}

// ---- uncaught exceptions --------------------------------------------------------------

std::terminate_handler g_previous_terminate = nullptr;

[[noreturn]] void on_terminate()
{
    std::optional<std::string> message;
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            message = error.what();
        } catch (...) {
        }
    } else {
        message = "terminate called without an active exception";
    }
    report_crash(norla::PanicInfo { message, std::nullopt });
    if (g_previous_terminate)
        g_previous_terminate();
    std::abort();
}

// ---- fatal signals ----------------------------------------------------------------------
// Everything below runs inside a signal handler: no allocation, no locks, no stdio. What
// it needs from the environment is prepared when the reporter is installed.

constexpr int kFatalSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };
struct sigaction g_previous_actions[NSIG];

char g_dir[4096];
char g_version[32];
char g_profile[8];

// A fixed buffer that text is appended to; what does not fit is dropped.
template<std::size_t N> struct SignalBuffer {
    char data[N];
    std::size_t size = 0;

    void add(std::string_view text) noexcept
    {
        for (char c : text)
            if (size < N)
                data[size++] = c;
    }
    void add_u64(std::uint64_t value) noexcept
    {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0);
        while (count > 0)
            add(std::string_view(&digits[--count], 1));
    }
    void add_hex(std::uintptr_t value) noexcept
    {
        add("0x");
        char digits[2 * sizeof value];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value & 0xF];
            value >>= 4;
        } while (value > 0);
        while (count > 0)
            add(std::string_view(&digits[--count], 1));
    }
    // A JSON string of `text`, whose bytes are ASCII (others were replaced before).
    void add_json_string(std::string_view text) noexcept
    {
        add("\"");
        for (char c : text) {
            if (c == '"' || c == '\\') {
                add("\\");
                add(std::string_view(&c, 1));
            } else if (c == '\n') {
                add("\\n");
            } else if (static_cast<unsigned char>(c) < 0x20) {
                add("?");
            } else {
                add(std::string_view(&c, 1));
            }
        }
        add("\"");
    }
    const char* c_str() noexcept
    {
        data[size < N ? size : N - 1] = '\0';
        return data;
    }
};

std::string_view signal_name(int signal) noexcept
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "unknown signal";
    }
}

void make_directories_for_signal(const char* dir) noexcept
{
    SignalBuffer<sizeof g_dir> partial;
    for (const char* at = dir; *at; ++at) {
        if (*at == '/' && at != dir) {
            ::mkdir(partial.c_str(), 0700);
        }
        partial.add(std::string_view(at, 1));
    }
    ::mkdir(partial.c_str(), 0700);
}

void write_file_for_signal(const char* path, const char* data, std::size_t size) noexcept
{
    SignalBuffer<sizeof g_dir + 32> temporary;
    temporary.add(path);
    temporary.add(".tmp-");
    temporary.add_u64(static_cast<std::uint64_t>(::getpid()));
    ::unlink(temporary.c_str());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    bool ok = true;
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            ok = false;
            break;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temporary.c_str(), path) != 0)
        ::unlink(temporary.c_str());
}

SignalBuffer<16384> g_json;
SignalBuffer<16384> g_log;

void write_signal_report(int signal) noexcept
{
    if (g_dir[0] == '\0')
        return;
    CrashClock clock = read_crash_clock();
    SignalBuffer<64> crash_id;
    crash_id.add("crash-");
    crash_id.add_u64(clock.millis);
    crash_id.add("-");
    crash_id.add_u64(static_cast<std::uint64_t>(::getpid()));
    SignalBuffer<64> message;
    message.add("fatal signal ");
    message.add(signal_name(signal));

    char thread[32] = {};
    ::prctl(PR_GET_NAME, thread, 0, 0, 0);
    for (char& c : thread)
        if (static_cast<unsigned char>(c) >= 0x80)
            c = '?';
    std::string_view thread_name(thread);

    void* frames[kMaxFrames];
    int count = ::backtrace(frames, kMaxFrames);
    SignalBuffer<kMaxFrames * 24> backtrace;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            backtrace.add("\n");
        backtrace.add_hex(reinterpret_cast<std::uintptr_t>(frames[i]));
    }
    std::string_view frames_text(backtrace.data, backtrace.size);
    std::string_view crash_id_text(crash_id.data, crash_id.size);
    std::string_view message_text(message.data, message.size);

    g_json.size = 0;
    auto member = [](std::string_view key, std::string_view value, bool last = false) noexcept {
        g_json.add("  \"");
        g_json.add(key);
        g_json.add("\": ");
        g_json.add_json_string(value);
        g_json.add(last ? "\n" : ",\n");
    };
    g_json.add("{\n");
    member("crashId", crash_id_text);
    member("message", message_text);
    member("backtrace", frames_text);
    if (!thread_name.empty())
        member("threadName", thread_name);
    member("appVersion", g_version);
    member("os", kBuildTargetOs);
    member("arch", kBuildTargetArch);
    member("appProfile", g_profile);
    member("happenedAt", clock.happened_at, true);
    g_json.add("}");

    g_log.size = 0;
    g_log.add("Norla Desktop Crash Report\nCrash ID: ");
    g_log.add(crash_id_text);
    g_log.add("\nMessage: ");
    g_log.add(message_text);
    g_log.add("\nApp version: ");
    g_log.add(g_version);
    g_log.add("\nRelease: unknown\nProfile: ");
    g_log.add(g_profile);
    g_log.add("\nPlatform: ");
    g_log.add(kBuildTargetOs);
    g_log.add("/");
    g_log.add(kBuildTargetArch);
    g_log.add("\nHappened at: ");
    g_log.add(clock.happened_at);
    if (!thread_name.empty()) {
        g_log.add("\nThread: ");
        g_log.add(thread_name);
    }
    g_log.add("\n\nBacktrace:\n");
    g_log.add(frames_text);

    make_directories_for_signal(g_dir);
    SignalBuffer<sizeof g_dir + 96> path;
    path.add(g_dir);
    path.add("/");
    path.add(crash_id_text);
    path.add(".log");
    write_file_for_signal(path.c_str(), g_log.data, g_log.size);
    path.size = 0;
    path.add(g_dir);
    path.add("/");
    path.add(kPendingName);
    write_file_for_signal(path.c_str(), g_json.data, g_json.size);
}

void on_fatal_signal(int signal, siginfo_t* info, void*)
{
    if (!g_reported.exchange(true))
        write_signal_report(signal);
    // Hand the signal on: a fault the kernel raised happens again when the handler returns,
    // now reaching the previous handler with its real details; a sent one is sent again.
    ::sigaction(signal, &g_previous_actions[signal], nullptr);
    if (info == nullptr || info->si_code <= 0)
        ::raise(signal);
}

void copy_into(char* buffer, std::size_t size, std::string_view text)
{
    if (text.size() >= size) {
        buffer[0] = '\0';
        return;
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
}

void install_signal_handlers()
{
    if (auto dir = crash_reports_dir())
        copy_into(g_dir, sizeof g_dir, dir->string());
    copy_into(g_version, sizeof g_version, app_version());
    copy_into(g_profile, sizeof g_profile, profile_text());
    // The first backtrace loads the unwinder; do it now rather than inside a handler.
    void* warm[2];
    (void)::backtrace(warm, 2);

    // A stack of its own, so that a stack overflow can still be reported.
    static auto* alternate = static_cast<char*>(std::malloc(64 * 1024));
    if (alternate) {
        stack_t stack {};
        stack.ss_sp = alternate;
        stack.ss_size = 64 * 1024;
        ::sigaltstack(&stack, nullptr);
    }
    struct sigaction action { };
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals)
        ::sigaction(signal, &action, &g_previous_actions[signal]);
}

// ---- submission set ------------------------------------------------------------------

Guarded<std::set<std::string>>& submissions()
{
    static auto* set = new Guarded<std::set<std::string>>();
    return *set;
}

} // namespace

void install_crash_reporter()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        norla::PanicHook previous = norla::panic_hook();
        norla::set_panic_hook([previous = std::move(previous)](const norla::PanicInfo& info) {
            report_crash(info);
            if (previous)
                previous(info);
        });
        g_previous_terminate = std::set_terminate(on_terminate);
        install_signal_handlers();
    });
}

std::optional<std::filesystem::path> crash_reports_dir()
{
    auto data = app_data_dir(app_profile::current());
    if (!data)
        return std::nullopt;
    return *data / "crash-reports";
}

StartupCrashReport build_crash_report(const norla::PanicInfo& info)
{
    sentry_context::CrashContextSnapshot context = sentry_context::try_current_crash_context_snapshot();
    CrashClock clock = read_crash_clock();
    StartupCrashReport report;
    report.crash_id = "crash-" + std::to_string(clock.millis) + "-" + std::to_string(::getpid());
    report.message = info.message ? sentry_context::redact_sensitive_text(*info.message) : std::string(kNotTextMessage);
    if (info.location)
        report.panic_location = std::string(info.location->file_name()) + ":" + std::to_string(info.location->line())
            + ":" + std::to_string(info.location->column());
    report.backtrace = sentry_context::redact_sensitive_text(capture_backtrace());
    report.thread_name = current_thread_name();
    report.app_version = app_version();
    report.os = std::string(kBuildTargetOs);
    report.arch = std::string(kBuildTargetArch);
    report.app_profile = profile_text();
    report.happened_at = clock.happened_at;
    report.pathname = std::move(context.pathname);
    report.workspace_page = std::move(context.workspace_page);
    report.git_context = std::move(context.git_context);
    report.github_pr_context = std::move(context.github_pr_context);
    return report;
}

namespace {

// Cuts `text` to at most `limit` bytes on a character boundary, marking the cut.
void cut_text(std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return;
    std::size_t end = limit > 3 ? limit - 3 : 0;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    text += "...";
}

// Reads the pending record: a regular file of at most the limit, opened without
// following a link or waiting on a pipe (a FIFO under that name must not hold up the
// start).
Result<std::string> read_pending_file(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return platform::fail(std::strerror(errno));
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return platform::fail("not a regular file");
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            int error = errno;
            ::close(fd);
            return platform::fail(std::strerror(error));
        }
        if (got == 0)
            break;
        text.append(buffer, std::size_t(got));
        if (text.size() > kPendingSizeLimit) {
            ::close(fd);
            return platform::fail("the file is larger than 4 MiB");
        }
    }
    ::close(fd);
    return text;
}

} // namespace

Result<void> persist_crash_report(const StartupCrashReport& report)
{
    auto dir = crash_reports_dir();
    if (!dir)
        return {};
    TRY_CONTEXT(create_private_directories(*dir), "create " + dir->string());
    // The next start reads at most the limit back: a record it would refuse as too large
    // is cut here instead, message and backtrace first, so the report is not lost.
    StartupCrashReport bounded = report;
    std::string json = pretty_json(bounded);
    for (std::size_t limit = kPendingSizeLimit / 8; json.size() > kPendingSizeLimit && limit >= 64; limit /= 2) {
        cut_text(bounded.message, limit);
        if (bounded.backtrace)
            cut_text(*bounded.backtrace, limit);
        json = pretty_json(bounded);
    }
    if (json.size() > kPendingSizeLimit)
        return platform::fail("the crash report is larger than 4 MiB");
    TRY(write_file_atomically(*dir / (bounded.crash_id + ".log"), bounded.details_text()));
    TRY(write_file_atomically(*dir / kPendingName, json));
    return {};
}

std::optional<StartupCrashReport> take_pending_startup_crash_report()
{
    auto dir = crash_reports_dir();
    if (!dir)
        return std::nullopt;
    std::filesystem::path path = *dir / kPendingName;
    std::error_code exists_error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, exists_error)))
        return std::nullopt;
    Result<std::string> text = read_pending_file(path);
    Result<StartupCrashReport> report
        = text ? read_startup_crash_report(*text) : Result<StartupCrashReport>(std::unexpected(text.error()));
    if (!report) {
        std::fprintf(
            stderr, "Failed to parse pending crash report %s: %s\n", path.c_str(), report.error().to_string().c_str());
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return std::nullopt;
    }
    return std::move(*report);
}

Result<void> clear_pending_startup_crash_report()
{
    auto dir = crash_reports_dir();
    if (!dir)
        return {};
    std::filesystem::path path = *dir / kPendingName;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error)))
        return {};
    if (!std::filesystem::remove(path, error) && error)
        return platform::fail("remove " + path.string() + ": " + error.message());
    return {};
}

bool is_crash_report_submitting(const std::string& crash_id)
{
    return submissions().with_lock([&](std::set<std::string>& ids) { return ids.contains(crash_id); }).value_or(false);
}

bool mark_crash_report_submitting(const std::string& crash_id)
{
    return submissions()
        .with_lock([&](std::set<std::string>& ids) { return ids.insert(crash_id).second; })
        .value_or(false);
}

void clear_crash_report_submitting(const std::string& crash_id)
{
    submissions().with_lock([&](std::set<std::string>& ids) { ids.erase(crash_id); });
}

} // namespace workspace::crash_report
