#pragma once

// The confirmations the Git page's palette asks before it throws work away: deleting a
// branch (a local one is force-deleted, a remote one goes for everyone), dropping a stash
// and aborting a merge. Only a confirmation runs the operation; cancelling runs nothing.
// The confirm button is in the destructive style. The operation is handed in by the
// opener. A confirmation keeps the page alive until its dialog closes. UI thread only.

#include "git/branch.h"
#include "gui/app.h"
#include "gui/window.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace workspace::git_page {

class GitPage;

using ConfirmedRun = std::function<void(GitPage&, gui::Window&, gui::Context<GitPage>&)>;

struct Confirmation {
    std::string title;
    std::string message;
    std::string confirm_label;
    bool operator==(const Confirmation&) const = default;
};

// Opens `confirmation` over `page`'s window, with the cancel label "Cancel"; confirming
// runs `run` inside an update of the page and closes the dialog.
void open_confirmation(
    const gui::Entity<GitPage>& page, gui::Window& window, gui::App& app, Confirmation confirmation, ConfirmedRun run);

[[nodiscard]] Confirmation delete_branch_confirmation(const git::branch::BranchRef& branch);
[[nodiscard]] Confirmation drop_stash_confirmation(std::uint64_t index, std::string_view message);
[[nodiscard]] Confirmation abort_merge_confirmation();

} // namespace workspace::git_page
