/*
 * Gives a crash record its text form and its indented JSON form, and reads the JSON back. The key
 * table ties each JSON key to a member, and the written keys follow its order. For the text,
 * details_text gathers a list of lines in which an empty string stands for the blank line before a
 * section, then joins them with line breaks. The helpers decide whether an absent or blank value
 * yields a line, and bounded_backtrace keeps a long backtrace within its limit.
 */
#include "workspace/telemetry/startup_crash_report.h"

#include "workspace/core/unicode_text.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace workspace::crash_report {

// clang-format off
NORLA_JSON_RECORD(StartupCrashReport,
    { "crashId", &Self::crash_id },
    { "message", &Self::message },
    { "panicLocation", &Self::panic_location },
    { "backtrace", &Self::backtrace },
    { "threadName", &Self::thread_name },
    { "appVersion", &Self::app_version },
    { "release", &Self::release },
    { "os", &Self::os },
    { "arch", &Self::arch },
    { "appProfile", &Self::app_profile },
    { "happenedAt", &Self::happened_at },
    { "pathname", &Self::pathname },
    { "workspacePage", &Self::workspace_page },
    { "gitContext", &Self::git_context },
    { "githubPrContext", &Self::github_pr_context })
// clang-format on

namespace {

constexpr std::size_t kBacktraceLimit = 20000;

// The first `count` characters (Unicode scalar values) of `text`, whole when shorter.
std::string_view first_characters(std::string_view text, std::size_t count, std::size_t& total)
{
    total = 0;
    std::size_t cut = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        // Bytes of the form 10xxxxxx continue a UTF-8 character. Skipping them counts characters
        // rather than bytes and keeps the cut from falling inside one.
        if ((byte & 0xC0) == 0x80)
            continue;
        // True at the lead byte of the character just past the prefix. The scan still runs to the
        // end, because the caller needs the full total: "abcd" with count 3 gives cut 3 and total
        // 4.
        if (total == count)
            cut = std::min(cut, i);
        ++total;
    }
    return text.substr(0, cut);
}

std::string bounded_backtrace(std::string_view trimmed)
{
    std::size_t total = 0;
    first_characters(trimmed, kBacktraceLimit, total);
    if (total <= kBacktraceLimit)
        return std::string(trimmed);
    // The dots count toward the limit, so 20001 characters become 19997 plus three dots, while
    // exactly 20000 are returned whole above.
    return std::string(first_characters(trimmed, kBacktraceLimit - 3, total)) + "...";
}

// Drops a value that is only whitespace, whereas add_line writes any present value as it is, even
// an empty one.
void add_trimmed_line(std::vector<std::string>& lines, std::string_view label, const std::optional<std::string>& value)
{
    if (!value)
        return;
    std::string_view trimmed = trim_unicode_whitespace(*value);
    if (!trimmed.empty())
        lines.push_back(std::string(label) + std::string(trimmed));
}

void add_line(std::vector<std::string>& lines, std::string_view label, const std::optional<std::string>& value)
{
    if (value)
        lines.push_back(std::string(label) + *value);
}

} // namespace

std::string StartupCrashReport::details_text() const
{
    auto trimmed = [](std::string_view text) { return std::string(trim_unicode_whitespace(text)); };
    // These eight lines do not depend on which optionals are set. A missing release reads
    // "unknown", but one of only whitespace leaves its label with nothing after it.
    std::vector<std::string> lines {
        "Norla Desktop Crash Report",
        "Crash ID: " + crash_id,
        "Message: " + trimmed(message),
        "App version: " + app_version,
        "Release: " + (release ? trimmed(*release) : std::string("unknown")),
        "Profile: " + trimmed(app_profile),
        "Platform: " + trimmed(os) + "/" + trimmed(arch),
        "Happened at: " + trimmed(happened_at),
    };
    add_trimmed_line(lines, "Thread: ", thread_name);
    add_trimmed_line(lines, "Panic location: ", panic_location);
    // Trimming comes before the limit, so surrounding whitespace does not use up any of the
    // allowed characters.
    if (backtrace && !trim_unicode_whitespace(*backtrace).empty()) {
        lines.insert(lines.end(), { "", "Backtrace:", bounded_backtrace(trim_unicode_whitespace(*backtrace)) });
    }
    // The pathname is written only within this section, so a report with a pathname but no page
    // shows neither.
    if (workspace_page) {
        lines.insert(lines.end(), { "", "UI Context:", "Workspace page: " + *workspace_page });
        add_line(lines, "Pathname: ", pathname);
    }
    if (git_context) {
        lines.insert(lines.end(), { "", "Git Context:" });
        add_line(lines, "Repo: ", git_context->repo_name);
        add_line(lines, "Repo hash: ", git_context->repo_hash);
        add_line(lines, "Branch: ", git_context->branch);
        add_line(lines, "Selected file: ", git_context->selected_file);
        // These two are plain strings, so they appear even when the four optional fields above are
        // all absent.
        lines.push_back("Sidebar mode: " + git_context->sidebar_mode);
        lines.push_back("Diff view: " + git_context->diff_view);
    }
    if (github_pr_context) {
        const auto& pr = *github_pr_context;
        lines.insert(lines.end(),
            { "", "GitHub PR Context:", "Repository: " + pr.owner + "/" + pr.repo,
                "PR number: " + std::to_string(pr.number) });
        add_line(lines, "Selected file: ", pr.selected_file);
        if (pr.active_tab)
            lines.push_back("Active tab: " + std::to_string(*pr.active_tab));
    }
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += lines[i];
    }
    return text;
}

std::string pretty_json(const StartupCrashReport& report)
{
    // The compact writer already made every text valid UTF-8, so this cannot throw.
    auto tree = nlohmann::ordered_json::parse(platform::json::write(report));
    // ordered_json keeps the keys as they were parsed, so the dump follows the key table; the
    // plain json type would sort them by name.
    return tree.dump(2);
}

Result<StartupCrashReport> read_startup_crash_report(std::string_view json)
{
    return platform::json::read<StartupCrashReport>(json);
}

} // namespace workspace::crash_report
