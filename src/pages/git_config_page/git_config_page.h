#pragma once

// The git configuration page: the user's global git configuration file in an editor,
// with Save and Close. The workspace creates the page once at start-up; creating it is
// what creates a missing configuration file (and its folder). An existing file is never
// rewritten by that: it is created only with an exclusive create, so a file that another
// program wrote meanwhile, or one whose metadata could not be read, stays as it was.
// Saving is the editor's atomic write (temporary file renamed over the target).
//
// When the file cannot be prepared the page shows the reason instead of an editor and
// stays that way until the program quits.

#include "editor/editor.h"
#include "gui/app.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/subscription.h"
#include "gui/window.h"

#include <optional>
#include <string>

namespace workspace::git_config_page {

// libgit2's global configuration file, else ".gitconfig" in the home directory, else the
// relative ".gitconfig" (resolved against the working directory).
std::string resolve_git_config_path();

// Creates `path` empty (and its missing folders) when nothing is there; an existing file,
// link or anything else at the path is left alone. Returns the failure's text for the
// page, none on success.
std::optional<std::string> prepare_git_config_file(const std::string& path);

class GitConfigPage {
public:
    // Resolves the path, prepares the file and opens it.
    static gui::Entity<GitConfigPage> create(gui::Window& window, gui::App& app);
    // The same for a given path.
    static gui::Entity<GitConfigPage> create_for_path(std::string path, gui::App& app);

    gui::AnyElement render(gui::Window& window, gui::Context<GitConfigPage>& cx);
    // The editor's focus handle while there is an editor, so arriving on the page puts
    // the keyboard in the text.
    [[nodiscard]] const gui::FocusHandle& focus_handle() const { return focus_; }

    [[nodiscard]] const std::optional<gui::Entity<editor::Editor>>& editor() const { return editor_; }
    [[nodiscard]] const std::optional<std::string>& load_error() const { return load_error_; }

private:
    GitConfigPage(std::optional<gui::Entity<editor::Editor>> editor, std::optional<std::string> load_error,
        gui::FocusHandle focus)
        : editor_(std::move(editor))
        , load_error_(std::move(load_error))
        , focus_(std::move(focus))
    {
    }

    gui::AnyElement render_editor_header(const editor::Editor& editor, gui::Context<GitConfigPage>& cx) const;
    gui::AnyElement render_error(gui::Context<GitConfigPage>& cx) const;

    std::optional<gui::Entity<editor::Editor>> editor_;
    std::optional<std::string> load_error_;
    gui::FocusHandle focus_;
    // Redraws the header when the editor's unsaved state changes.
    gui::Subscription editor_events_;
};

} // namespace workspace::git_config_page
