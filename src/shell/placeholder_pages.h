#pragma once

// STAND-INS for the GitHub home, repository and pull-request pages until they are built.
// Each is one entity with a focus handle that shows the page's name and installs the
// page's handle, so that routing, refresh and focus work before the real page exists.
// Refreshing shows as busy until `kRefreshTime` has passed.

#include <chrono>
#include <string>
#include <string_view>

#include "gui/app.h"
#include "gui/element.h"
#include "gui/task.h"
#include "gui/window.h"

namespace workspace {

class PlaceholderPage {
public:
    static constexpr std::chrono::milliseconds kRefreshTime { 300 };

    // What tells one stand-in from another.
    struct Definition {
        // The id of the page's element.
        std::string_view element_id;
        // The page's name as the stand-in shows it.
        std::string_view title;
        // Installs the page's handle bound to the stand-in.
        void (*install_handle)(gui::WeakEntity<PlaceholderPage> page, gui::App& app);
    };

    // Creates the page and installs its handle.
    static gui::Entity<PlaceholderPage> create(const Definition& definition, gui::App& app);

    gui::AnyElement render(gui::Window& window, gui::Context<PlaceholderPage>& cx);
    [[nodiscard]] const gui::FocusHandle& focus_handle() const { return focus_; }

    [[nodiscard]] bool is_refreshing() const { return refresh_task_.is_active(); }
    [[nodiscard]] int refresh_count() const { return refresh_count_; }
    void refresh(gui::Context<PlaceholderPage>& cx);

    // The repository or pull request last handed to the page.
    [[nodiscard]] const std::string& shown() const { return shown_; }
    void set_shown(std::string shown, gui::Context<PlaceholderPage>& cx);

private:
    PlaceholderPage(const Definition& definition, gui::FocusHandle focus)
        : definition_(&definition)
        , focus_(std::move(focus))
    {
    }

    const Definition* definition_;
    gui::FocusHandle focus_;
    gui::Task<void> refresh_task_;
    int refresh_count_ = 0;
    std::string shown_;
};

// The stand-ins the page table creates.
extern const PlaceholderPage::Definition kGithubHomeStandIn;

} // namespace workspace
