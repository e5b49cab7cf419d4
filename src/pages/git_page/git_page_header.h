#pragma once

// What the Git page's header shows for the current branch's pull request, decided from
// the page's state on every frame.

#include "git/branch.h"
#include "pages/git_page/branch_pr_lookup.h"

#include <cstdint>
#include <optional>
#include <string>

namespace workspace::git_page {

struct HeaderPrRef {
    std::string owner;
    std::string repo;
    std::uint64_t number = 0;
    bool operator==(const HeaderPrRef&) const = default;
};

struct HeaderPrFacts {
    bool has_github_context = false; // the branch as GitHub knows it (owner, repo, branch)
    bool signed_in = false;
    std::optional<git::branch::BranchStatus> branch;
    bool has_unpublished_commits = false;
    BranchPrView lookup; // the branch's pull-request lookup as it stands
};

enum class HeaderPrKind : std::uint8_t { None, Checking, PublishAndCreate, Open, Create };

struct HeaderPrStatus {
    HeaderPrKind kind = HeaderPrKind::None;
    std::optional<HeaderPrRef> pull_request; // with Open
    bool operator==(const HeaderPrStatus&) const = default;
};

// A published branch (with upstream, not "HEAD") shows the lookup: "Checking PR", the
// found pull request (open or merged), or "Create PR" when there is none, and nothing
// after a failure ("Create PR" would invite a duplicate); an unpublished branch with
// commits of its own offers "Publish and Create PR"; everything else shows nothing.
HeaderPrStatus header_pr_status(const HeaderPrFacts& facts);

} // namespace workspace::git_page
