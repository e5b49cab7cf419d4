#pragma once

// STAND-INS for the pages that later work builds (Git, GitHub home, repository,
// pull request, About). Each is one entity with a focus handle that shows the
// page's name and installs the page's handle, so that routing, refresh and focus work
// before the real pages exist. Refreshing shows as busy until `kRefreshTime` has passed.
//
// The Git page stand-in also registers the sign-in hooks: sign-in is not built, so it
// decides the sign-in state as signed out once the window has drawn its first frame.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "gui/app.h"
#include "gui/element.h"
#include "gui/task.h"
#include "gui/window.h"
#include "workspace/navigation/page_handles.h"

namespace workspace {

enum class PlaceholderKind { Git, GithubHome, GithubRepo, GithubPr, About };

class PlaceholderPage {
public:
    static constexpr std::chrono::milliseconds kRefreshTime { 300 };

    // Creates the page and installs its handle (and, for the Git page, the sign-in hooks).
    static gui::Entity<PlaceholderPage> create(PlaceholderKind kind, gui::Window& window, gui::App& app);

    gui::AnyElement render(gui::Window& window, gui::Context<PlaceholderPage>& cx);
    [[nodiscard]] const gui::FocusHandle& focus_handle() const { return focus_; }
    [[nodiscard]] PlaceholderKind kind() const { return kind_; }
    // The page's name as the stand-in shows it.
    [[nodiscard]] std::string title() const;

    [[nodiscard]] bool is_refreshing() const { return refresh_task_.is_active(); }
    [[nodiscard]] int refresh_count() const { return refresh_count_; }
    void refresh(gui::Context<PlaceholderPage>& cx);

    // The repository or pull request last handed to the page.
    [[nodiscard]] const std::string& shown() const { return shown_; }

private:
    PlaceholderPage(PlaceholderKind kind, gui::FocusHandle focus)
        : kind_(kind)
        , focus_(std::move(focus))
    {
    }
    void install_handle(gui::Context<PlaceholderPage>& cx);

    PlaceholderKind kind_;
    gui::FocusHandle focus_;
    gui::Task<void> refresh_task_;
    int refresh_count_ = 0;
    std::string shown_;
};

} // namespace workspace
