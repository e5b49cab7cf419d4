#pragma once

// The process-wide history of router paths: every move between pages goes through it.
// It keeps signed-out users away from paths below "/github/", which need an account.

#include <string>
#include <string_view>
#include <vector>

#include "gui/app.h"

namespace workspace {

class NavigationHistory {
public:
    // Installs an empty history.
    static void install(gui::App& app);

    // Replaces the router's path and refreshes all windows; the history is not touched.
    static void set_pathname(gui::App& app, std::string_view path);
    // Goes to `path`, pushing the current path. Nothing happens when `path` is already
    // shown. A path below "/github/" while signed out leads to "/github" instead (pushing
    // only when "/github" is not already shown).
    static void navigate(gui::App& app, std::string_view path);
    // Pops the newest path ("/git" when the history is empty) and goes there, or to
    // "/github" when it needs an account and the user is signed out.
    static void navigate_back(gui::App& app);

    // Oldest first; empty when no history was installed.
    [[nodiscard]] static std::vector<std::string> entries(gui::App& app);

private:
    static NavigationHistory& ensure(gui::App& app);
    std::vector<std::string> entries_;
};

} // namespace workspace
