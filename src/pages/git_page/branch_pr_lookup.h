#pragma once

// The pull request of the current branch: while a published branch of a GitHub
// repository is checked out and someone is signed in, the page asks the backend whether
// the branch already has a pull request, so the header can offer it or "Create PR". Each
// lookup carries the generation it was started in; an answer arriving after a newer
// refresh, a clear or a created pull request is dropped.

#include "gui/task.h"
#include "pages/github_shared/create_pull_request_dialog.h"
#include "workspace/api/github_pull_request.h"
#include "workspace/core/active_local_repo.h"

#include <cstdint>
#include <optional>
#include <string>

namespace workspace::git_page {

using github_shared::GithubBranchContext;

// The context of the open repository: its GitHub remote and current branch, each trimmed;
// none when one is missing or blank, or the branch is "HEAD".
[[nodiscard]] std::optional<GithubBranchContext> github_branch_context_of(const std::optional<ActiveLocalRepo>& repo);

// What the header shows for the branch's pull request.
enum class BranchPrState : std::uint8_t {
    None, // no lookup: signed out, no GitHub remote, detached HEAD, unpublished branch
    Loading,
    OpenPr, // a pull request that is not merged (open, or closed without merging)
    MergedPr,
    NoPr, // the branch has none: "Create PR"
    Failed, // the lookup failed: no button, so no duplicate is invited
};

struct BranchPrView {
    BranchPrState state = BranchPrState::None;
    std::optional<api::GithubPullRequest> pull_request; // with OpenPr and MergedPr
    std::optional<GithubBranchContext> context; // the branch looked up (all but None)
};

// The page's lookup state.
struct BranchPrLookup {
    std::optional<GithubBranchContext> context; // of the lookup last started or applied
    std::optional<api::GithubPullRequest> pull_request;
    bool loading = false;
    bool failed = false;
    gui::Task<void> task;
    std::uint64_t generation = 0;

    [[nodiscard]] BranchPrView view() const;
};

} // namespace workspace::git_page
