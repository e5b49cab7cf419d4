// The shared steps of the Git page's operations: reporting outcomes and the error
// notification, and the open editor's refresh after an operation.

#include "pages/git_page/git_operations.h"

#include "kit/root.h"
#include "pages/git_page/git_page.h"
#include "platform/unicode/utf8.h"

#include <algorithm>

namespace workspace::git_page {

// Text for display only: a path "a\nb.txt" comes out as "ab.txt", so it stays on one line but may
// no longer name the file on disk. Git calls and comparisons need the original path.
std::string display_path(std::string_view path)
{
    std::string text = platform::unicode::to_utf8_lossy(path);
    std::erase_if(text, [](char c) { return c == '\n' || c == '\r'; });
    return text;
}

std::string display_text(const Error& error)
{
    // The outermost message alone ("checkout target tree for …") does not say what went
    // wrong: the root cause follows it.
    return error.chain().empty() ? std::string("unknown error") : error.summary();
}

void GitPage::push_git_error_notification_with_id(std::string title, std::string message, gui::App& app) const
{
    // Without a window there is nowhere to show the notification, so it is dropped and not kept
    // for later.
    gui::Window* w = window(app);
    if (!w)
        return;
    kit::push_notification(*w, app,
        kit::Notification {
            .type = kit::NotificationType::Error,
            .title = std::move(title),
            .message = std::move(message),
            .identity = std::string(kGitErrorNotificationId),
        });
}

void GitPage::add_operation_breadcrumb(std::string_view message, sentry_context::Data data) const
{
    add_git_breadcrumb(telemetry_facts(), message, std::move(data));
}

void GitPage::report_operation_started(const OperationTexts& texts, sentry_context::Data data) const
{
    // An operation with an empty key drops its data here, so callers can pass data without
    // checking the key first.
    if (!texts.key.empty())
        add_operation_breadcrumb(texts.name + " started", std::move(data));
}

void GitPage::report_operation_failure(
    const OperationTexts& texts, const std::string& message, sentry_context::Data data, gui::App& app) const
{
    if (!texts.key.empty()) {
        // The message joins the data before both reports. The breadcrumb gets a copy because the
        // telemetry report after it moves the same data; swapping the two calls would leave the
        // breadcrumb with moved-from data.
        data["error"] = message;
        add_operation_breadcrumb(texts.name + " failed", data);
        record_git_unexpected_error(telemetry_facts(), texts.key, message, std::move(data));
    }
    push_git_error_notification_with_id(texts.failure_title, message, app);
}

void GitPage::report_operation_result(const OperationTexts& texts, const Result<void>& result,
    sentry_context::Data failure_data, sentry_context::Data success_data, gui::App& app) const
{
    // Only one of the two data sets is used, so the caller prepares both before the result is
    // known.
    if (result) {
        if (!texts.key.empty())
            add_operation_breadcrumb(texts.name + " succeeded", std::move(success_data));
        return;
    }
    report_operation_failure(texts, display_text(result.error()), std::move(failure_data), app);
}

std::optional<gui::Entity<editor::Editor>> GitPage::open_editor(gui::App& app) const
{
    return diff_area_.read(app).editor();
}

void GitPage::refresh_editor(const std::optional<gui::Entity<editor::Editor>>& editor, gui::App& app)
{
    if (editor)
        editor->update(app, [](editor::Editor& e, auto&) { e.refresh_git_state(); });
}

void GitPage::refresh_editor_for_path(const std::string& path, gui::App& app)
{
    // Comparing as filesystem paths works element by element, so "src//a.cpp" equals "src/a.cpp",
    // while "src/./a.cpp" does not. An operation on another file leaves the open editor alone.
    if (selected_file_ && std::filesystem::path(*selected_file_) == std::filesystem::path(path))
        refresh_editor(open_editor(app), app);
}

bool GitPage::is_selected_repo(const std::filesystem::path& repo) const
{
    // False while no repository is selected, so a late result for a repository that was closed
    // does not match.
    return selected_repo_ && same_path(*selected_repo_, repo);
}

} // namespace workspace::git_page
