/*
 * Hands each of the workspace's action types to the gui framework's registry, one call per type.
 * The types come from the header's macro, which gives every one a name under "workspace::", so
 * OpenGitPage carries "workspace::OpenGitPage".
 */
#include "workspace/actions/actions.h"

namespace workspace {

// The list is kept by hand in the header's order. Declaring an action there does not register it,
// so a new one needs its own line here.
void register_actions()
{
    gui::register_action<OpenGitPage>();
    gui::register_action<OpenGithubPage>();
    gui::register_action<OpenGitConfigPage>();
    gui::register_action<OpenSettingsPage>();
    gui::register_action<OpenAboutPage>();
    gui::register_action<NavigateBack>();
    gui::register_action<RefreshCurrentPage>();
    gui::register_action<CloseWorkspacePage>();
    gui::register_action<PullChanges>();
    gui::register_action<PushChanges>();
    gui::register_action<ForcePushChanges>();
    gui::register_action<ShowBranchSwitcher>();
    gui::register_action<OpenGitHistorySidebar>();
    gui::register_action<OpenGitChangesSidebar>();
    gui::register_action<ToggleTerminalSidebar>();
    gui::register_action<OpenRepository>();
    gui::register_action<CommitChanges>();
    gui::register_action<SaveFile>();
    gui::register_action<ToggleDiffView>();
    gui::register_action<PreviousAnnotation>();
    gui::register_action<NextAnnotation>();
    gui::register_action<SwitchToPrBranch>();
    gui::register_action<PreviousPageTab>();
    gui::register_action<NextPageTab>();
    gui::register_action<ShowCommandPalette>();
    gui::register_action<ShowFileSearch>();
}

} // namespace workspace
