#pragma once

// Fetch, pull, push, force push and publishing a branch for a pull request, with the state
// they keep between the page's status snapshots: what is in flight and whether the branch's
// history was rewritten since its last push (which decides whether force push is offered).
// Each is queued behind the repository's other git operations and always reports its
// outcome, so its in-flight flag is always released. UI thread only.

#include "git/branch.h"
#include "gui/app.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace workspace::git_page {

class GitPage;

enum class PushKind : std::uint8_t { Push, ForcePush };

class RemoteOperations {
public:
    // Fetch and pull take the repository from their caller and are ignored while their
    // own fetch, or any pull or push, runs.
    void fetch(GitPage& page, std::filesystem::path repo, gui::Context<GitPage>& cx);
    void pull(GitPage& page, std::filesystem::path repo, gui::Context<GitPage>& cx);
    // Acts on the selected repository while the last status offers it.
    void push(GitPage& page, PushKind kind, gui::Context<GitPage>& cx);
    // "Publish and Create PR": pushes a branch that has commits but no upstream, then
    // opens the create-pull-request dialog.
    void publish_and_create_pull_request(GitPage& page, gui::Context<GitPage>& cx);

    bool fetch_in_flight() const { return fetch_in_flight_; }
    // A pull, push or publish runs on the selected repository.
    bool sync_in_flight() const { return sync_in_flight_; }
    bool publish_in_flight() const { return publish_in_flight_; }
    bool rebased_since_push() const { return rebased_since_push_; }

    // A rebase rewrote the branch, or an abort put it back.
    void history_rewritten() { rebased_since_push_ = true; }
    void history_restored() { rebased_since_push_ = false; }
    // Before a snapshot is applied: a branch that changed or is no longer ahead has nothing
    // rewritten to force.
    void follow_branch(bool branch_changed, const std::optional<git::branch::BranchStatus>& branch);
    // Another repository is selected or none can be read: a sync still running there
    // releases nothing here any more.
    void forget_repository();

private:
    bool fetch_in_flight_ = false;
    bool sync_in_flight_ = false;
    bool publish_in_flight_ = false;
    bool rebased_since_push_ = false;
};

} // namespace workspace::git_page
