#pragma once

// The pull request the page shows: the key its parts' answers and writes are matched to.

#include <cstdint>
#include <string>

namespace workspace::github_pr_details_page {

struct CurrentPrContext {
    std::string owner;
    std::string repo;
    std::uint64_t number = 0;
    bool operator==(const CurrentPrContext&) const = default;
};

// "owner/repo#number": the pull request's key among the composer's drafts, and how
// messages name it.
[[nodiscard]] inline std::string comment_draft_key(const CurrentPrContext& pr)
{
    return pr.owner + "/" + pr.repo + "#" + std::to_string(pr.number);
}

} // namespace workspace::github_pr_details_page
