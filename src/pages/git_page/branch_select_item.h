#pragma once

// The entries of the Git page's branch dropdown and the background read behind them.
// Entries are local branches first, then remote-tracking ones, each newest tip first, as
// the git layer lists them; a detached HEAD gets an entry of its own at the front.

#include "git/branch.h"
#include "gui/element.h"
#include "gui/window.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace workspace::git_page {

// The local branch name that stands for a detached HEAD. Only the detached entry carries
// it, and choosing that entry switches nothing.
inline constexpr std::string_view kDetachedHeadBranch = "__norla_detached_head__";

struct BranchSelectItem {
    // Shared so that handing thousands of entries to the dropdown on every frame copies
    // pointers, not texts.
    std::shared_ptr<const std::string> label;
    std::shared_ptr<const std::string> label_lower; // what the search compares against
    git::branch::BranchRef branch;
    bool selected = false;

    BranchSelectItem(std::string label, git::branch::BranchRef branch, bool selected);

    // ---- the dropdown's item ----
    using Value = git::branch::BranchRef;
    const git::branch::BranchRef& value() const { return branch; }
    bool is_selected() const { return selected; }
    // The trimmed query as a plain substring of the label, ignoring ASCII case; a blank
    // query matches everything.
    bool matches(std::string_view query) const;
    gui::AnyElement render_item(gui::Window& window, gui::App& app) const;
    gui::AnyElement render_selected(gui::Window& window, gui::App& app) const;
};

// One entry per branch in the listed order, the one equal to `current` (name and remote
// flag) selected; when `current` is the detached stand-in, a selected "HEAD (<label>)"
// entry ("HEAD (detached)" without a label) goes first.
std::vector<BranchSelectItem> branch_select_items(std::vector<git::branch::BranchRef> branches,
    const std::optional<git::branch::BranchRef>& current, const std::optional<std::string>& detached_label);

// What a branch refresh reads on the blocking pool. `branches` is none when listing
// failed; the status and the detached label are none when they could not be read.
struct BranchRefreshResult {
    std::optional<std::vector<git::branch::BranchRef>> branches;
    std::optional<git::branch::BranchStatus> status;
    std::optional<std::string> detached_label;
};

// Blocking.
BranchRefreshResult read_branch_refresh(const std::filesystem::path& repo);

// What a successful refresh listed, kept for the palette.
struct BranchListing {
    std::vector<git::branch::BranchRef> branches;
    std::optional<git::branch::BranchStatus> status;
};

// The dropdown's entries for a refresh result whose listing succeeded (the selection is
// HEAD's local branch, or the detached stand-in).
std::vector<BranchSelectItem> branch_select_items_for(BranchRefreshResult result);

} // namespace workspace::git_page
