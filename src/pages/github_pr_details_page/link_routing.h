#pragma once

// Where a link clicked in the pull-request page's Markdown leads: a commit of the shown
// pull request (the Changes tab filtered to it), the shown pull request (a tab, or one of
// its review comments), another pull request (loaded in place), a repository page, or the
// browser. A pure function of the URL and what the page shows; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "pages/github_pr_details_page/pr_state.h"
#include "workspace/navigation/github_navigation.h"

namespace workspace::github_pr_details_page {

struct LinkToCommit {
    std::string sha; // the loaded commit's own text
    bool operator==(const LinkToCommit&) const = default;
};
struct LinkToRepository {
    std::string owner, repo;
    GithubRepoTargetKind kind = GithubRepoTargetKind::RepositoryOverview;
    std::optional<std::uint64_t> issue_number;
    std::optional<std::uint64_t> comment_id;
    bool operator==(const LinkToRepository&) const = default;
};
// The pull request the page shows: its review comment, else the Overview.
struct LinkToShownPullRequest {
    std::optional<std::uint64_t> review_comment_id;
    bool operator==(const LinkToShownPullRequest&) const = default;
};
struct LinkToOtherPullRequest {
    std::string owner, repo;
    std::uint64_t number = 0;
    std::optional<std::uint64_t> review_comment_id;
    bool operator==(const LinkToOtherPullRequest&) const = default;
};
// For the viewer to open (it opens only http, https and mailto).
struct LinkToBrowser {
    bool operator==(const LinkToBrowser&) const = default;
};
// A scheme that is never opened (`norla:`, `file:`, `javascript:`, …): nothing happens.
struct LinkRefused {
    bool operator==(const LinkRefused&) const = default;
};

using GfmLinkRoute = std::variant<LinkToCommit, LinkToRepository, LinkToShownPullRequest, LinkToOtherPullRequest,
    LinkToBrowser, LinkRefused>;

struct LinkSource {
    std::optional<CurrentPrContext> current_pr;
    std::span<const api::GithubPullRequestCommit> commits; // in loaded order
    bool secondary_held = false; // Ctrl on Linux: the browser opens every link
};

[[nodiscard]] GfmLinkRoute route_gfm_link(std::string_view url, const LinkSource& source);

// Whether the viewer may open `url` at all: http, https or mailto, letter case ignored.
[[nodiscard]] bool is_openable_link(std::string_view url);
// A web address from a third party: http or https only.
[[nodiscard]] bool is_web_link(std::string_view url);

} // namespace workspace::github_pr_details_page
