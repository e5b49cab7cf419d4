#pragma once

// The workspace actions: unit commands by which key bindings, menus, the global bar and
// the pages ask for workspace-level work. What each does depends on the element that
// listens for it (the workspace root, the Git page, the pull-request page, ...); where no
// element listens, dispatching one does nothing.

#include <string_view>

#include "gui/action.h"

namespace workspace {

#define WORKSPACE_ACTION(Type)                                                                                         \
    struct Type : gui::ActionBase<Type> {                                                                              \
        static constexpr std::string_view kName = "workspace::" #Type;                                                 \
    }

// Navigation and pages (the workspace root listens).
WORKSPACE_ACTION(OpenGitPage);
WORKSPACE_ACTION(OpenGithubPage);
WORKSPACE_ACTION(OpenGitConfigPage);
WORKSPACE_ACTION(OpenSettingsPage);
WORKSPACE_ACTION(OpenAboutPage);
WORKSPACE_ACTION(NavigateBack);
WORKSPACE_ACTION(RefreshCurrentPage);
// Secondary pages (settings, git configuration, About) go back.
WORKSPACE_ACTION(CloseWorkspacePage);

// Local repository work (the Git page listens).
WORKSPACE_ACTION(PullChanges);
WORKSPACE_ACTION(PushChanges);
WORKSPACE_ACTION(ForcePushChanges);
WORKSPACE_ACTION(ShowBranchSwitcher);
WORKSPACE_ACTION(OpenGitHistorySidebar);
WORKSPACE_ACTION(OpenGitChangesSidebar);
WORKSPACE_ACTION(ToggleTerminalSidebar);
WORKSPACE_ACTION(OpenRepository);
WORKSPACE_ACTION(CommitChanges);
WORKSPACE_ACTION(SaveFile);

// Review work (Git page and pull-request page).
WORKSPACE_ACTION(ToggleDiffView);
WORKSPACE_ACTION(PreviousAnnotation);
WORKSPACE_ACTION(NextAnnotation);
WORKSPACE_ACTION(SwitchToPrBranch);
WORKSPACE_ACTION(PreviousPageTab);
WORKSPACE_ACTION(NextPageTab);

// Palettes (every page opens its own).
WORKSPACE_ACTION(ShowCommandPalette);
WORKSPACE_ACTION(ShowFileSearch);

#undef WORKSPACE_ACTION

// Adds every action above to the framework's registry. Idempotent.
void register_actions();

} // namespace workspace
