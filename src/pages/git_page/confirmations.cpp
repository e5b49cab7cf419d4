/*
 * Builds the texts for destructive Git actions and shows them in a dialog that runs the given
 * operation on confirmation. The builders only return a Confirmation; open_confirmation pairs it
 * with the caller's operation, so wording and action must be matched there.
 */
#include "pages/git_page/confirmations.h"

#include "pages/git_page/git_operations.h"
#include "pages/git_page/git_page.h"
#include "ui/confirm_dialog.h"

namespace workspace::git_page {

void open_confirmation(
    const gui::Entity<GitPage>& page, gui::Window& window, gui::App& app, Confirmation confirmation, ConfirmedRun run)
{
    // The closure owns the text and copies it into each element, so it can be called again
    // whenever the dialog is drawn.
    auto message = [text = std::move(confirmation.message)](gui::Window&, gui::App&) -> gui::AnyElement {
        return gui::div().id("git-confirmation-message").child(text);
    };
    ui::confirm_dialog::ConfirmDialog dialog(std::move(confirmation.title), std::move(message));
    dialog.confirm_label(std::move(confirmation.confirm_label))
        .cancel_label("Cancel")
        .confirm_style(kit::ConfirmStyle::Danger);
    // Captures the page by strong handle, which is why the update's result needs no check for a
    // page that is gone.
    dialog.on_confirm([page, run = std::move(run)](const gui::ClickEvent*, gui::Window& window, gui::App& app) {
        page.update(app, [&](GitPage& p, gui::Context<GitPage>& cx) { run(p, window, cx); });
        return true;
    });
    ui::confirm_dialog::open_confirm_dialog(window, app, std::move(dialog));
}

Confirmation delete_branch_confirmation(const git::branch::BranchRef& branch)
{
    const std::string name = display_path(branch.name);
    if (branch.is_remote)
        return { "Delete remote branch?", "Delete " + name + " on its remote? Its commits may be lost for everyone.",
            "Delete" };
    return { "Delete branch?", "Delete " + name + "? Commits only on this branch will be lost.", "Delete" };
}

Confirmation drop_stash_confirmation(std::uint64_t index, std::string_view message)
{
    std::string name = "stash@{" + std::to_string(index) + "}";
    const std::string shown = display_path(message);
    // Tests the text as displayed, not the raw message: index 0 with nothing to show gives
    // "stash@{0}" without empty parentheses.
    if (!shown.empty())
        name += " (" + shown + ")";
    return { "Drop stash?", "Drop " + name + "? Its changes will be lost.", "Drop" };
}

Confirmation abort_merge_confirmation()
{
    return { "Abort merge?", "Abort the merge and discard the changes it brought in?", "Abort merge" };
}

} // namespace workspace::git_page
