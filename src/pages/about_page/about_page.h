#pragma once

// The About page: product name, client and build versions, "Check for updates" and one
// status line telling the outcome of the page's own check or, without one, the state of
// the process-wide update store. A check that offers an update shows the update
// notification, whose "Download" downloads and installs it (or restarts into an installed
// one).

#include "gui/app.h"
#include "gui/element.h"
#include "gui/task.h"
#include "gui/window.h"
#include "workspace/api/account.h"
#include "workspace/api/api_error.h"
#include "workspace/app_update/app_update_records.h"

#include <optional>
#include <string>
#include <variant>

namespace workspace::about_page {

struct UpdateCheckStatus {
    struct UpToDate {
        bool operator==(const UpToDate&) const = default;
    };
    struct Available {
        std::string version;
        bool operator==(const Available&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    std::variant<UpToDate, Available, Failed> value;
    bool operator==(const UpdateCheckStatus&) const = default;
};

class AboutPage {
public:
    static gui::Entity<AboutPage> create(gui::Window& window, gui::App& app);

    gui::AnyElement render(gui::Window& window, gui::Context<AboutPage>& cx);
    [[nodiscard]] const gui::FocusHandle& focus_handle() const { return focus_; }

    [[nodiscard]] const std::optional<UpdateCheckStatus>& update_check_status() const { return update_check_status_; }
    [[nodiscard]] bool is_checking_for_updates() const { return is_checking_for_updates_; }

    // "Check for updates": starts a check unless one runs.
    void check_for_updates_action(gui::Context<AboutPage>& cx);
    // Shows "New version available" with a "Download" button in the page's window.
    void show_update_notification(const app_update::AvailableAppUpdate& update, gui::App& app) const;
    // Downloads and installs the update on offer, or restarts into an installed one.
    void trigger_update_download(gui::Context<AboutPage>& cx);

private:
    AboutPage(gui::FocusHandle focus, gui::WindowId window_id)
        : focus_(std::move(focus))
        , window_id_(window_id)
    {
    }

    void apply_check_result(const api::ApiResult<api::DesktopUpdateCheckResponse>& result, gui::Context<AboutPage>& cx);

    std::optional<UpdateCheckStatus> update_check_status_;
    bool is_checking_for_updates_ = false;
    gui::Task<void> update_check_task_;
    gui::Task<void> update_download_task_;
    gui::FocusHandle focus_;
    gui::WindowId window_id_;
    gui::WeakEntity<AboutPage> self_;
};

} // namespace workspace::about_page
