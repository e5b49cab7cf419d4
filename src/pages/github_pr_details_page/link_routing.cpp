/*
 * Sorts a clicked link by trying the most specific destination first: a loaded commit of the shown
 * pull request, then whatever repository or pull request the general GitHub parser finds, and last
 * the browser. Holding the secondary modifier skips the first two steps. A link that ends at the
 * browser step is still refused unless its scheme is one the viewer may open.
 */
#include "pages/github_pr_details_page/link_routing.h"

#include <array>
#include <vector>

#include "ui/github_url.h"
#include "workspace/core/unicode_text.h"

namespace workspace::github_pr_details_page {
namespace {

using ui::command_palette::CommandPaletteAction;
using ui::command_palette::GithubUrlTarget;

constexpr std::array<std::string_view, 3> kWebPrefixes = { "https://github.com/", "http://github.com/", "github.com/" };

// The trimmed, non-empty path pieces after a GitHub web prefix; none for other URLs.
std::optional<std::vector<std::string_view>> github_path_pieces(std::string_view url)
{
    // The pieces are views into the caller's text and must not outlive it.
    std::string_view rest = trim_unicode_whitespace(url);
    bool prefixed = false;
    for (std::string_view prefix : kWebPrefixes)
        if (rest.starts_with(prefix)) {
            rest.remove_prefix(prefix.size());
            prefixed = true;
            break;
        }
    if (!prefixed)
        return std::nullopt;
    // Cuts the fragment, then the query: "o/r/commit/abc?x=1#y" becomes "o/r/commit/abc". When the
    // mark is absent, find gives npos and the whole text stays.
    rest = rest.substr(0, rest.find('#'));
    rest = rest.substr(0, rest.find('?'));
    std::vector<std::string_view> pieces;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        std::string_view piece = trim_unicode_whitespace(rest.substr(0, slash));
        // Doubled and trailing slashes leave no piece, so "o//r/" gives "o" and "r".
        if (!piece.empty())
            pieces.push_back(piece);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    return pieces;
}

// The loaded commit a link's SHA names: an exact match (ASCII case ignored), else the one
// commit it abbreviates.
const api::GithubPullRequestCommit* find_commit(
    std::span<const api::GithubPullRequestCommit> commits, std::string_view sha)
{
    for (const auto& commit : commits)
        if (equal_ignoring_ascii_case(commit.sha, sha))
            return &commit;
    const std::string prefix = ascii_lowercase(sha);
    const api::GithubPullRequestCommit* found = nullptr;
    for (const auto& commit : commits)
        if (ascii_lowercase(commit.sha).starts_with(prefix)) {
            // A second match makes the abbreviation ambiguous, and no commit is chosen. With
            // commits "abc1" and "abc2", "abc" finds nothing and "abc1" finds the first.
            if (found)
                return nullptr;
            found = &commit;
        }
    return found;
}

std::optional<LinkToCommit> commit_of_shown_pull_request(std::string_view url, const LinkSource& source)
{
    auto pieces = github_path_pieces(url);
    // Four pieces is the shortest form: owner, repository, "commit" and the SHA.
    if (!pieces || pieces->size() < 4 || !source.current_pr)
        return std::nullopt;
    const auto& p = *pieces;
    std::string_view sha;
    // In "o/r/pull/42/commits/abc" the SHA is the sixth piece. The number plays no part; what
    // counts is whether the SHA names a loaded commit.
    if (p[2] == "pull" && p.size() >= 6 && p[4] == "commits")
        sha = p[5];
    else if (p[2] == "commit")
        sha = p[3];
    else
        return std::nullopt;
    if (!equal_ignoring_ascii_case(p[0], source.current_pr->owner)
        || !equal_ignoring_ascii_case(p[1], source.current_pr->repo))
        return std::nullopt;
    if (const auto* commit = find_commit(source.commits, sha))
        return LinkToCommit { commit->sha };
    return std::nullopt;
}

GithubRepoTargetKind repo_target_kind(GithubUrlTarget target)
{
    switch (target) {
    case GithubUrlTarget::PullRequests:
        return GithubRepoTargetKind::PullRequestList;
    case GithubUrlTarget::Issues:
        return GithubRepoTargetKind::IssueList;
    case GithubUrlTarget::Repository:
        // Leaves the switch for the overview below, which also serves as the result for a value
        // outside the listed ones.
        break;
    }
    return GithubRepoTargetKind::RepositoryOverview;
}

GfmLinkRoute browser_or_refused(std::string_view url)
{
    if (is_openable_link(url))
        return LinkToBrowser {};
    return LinkRefused {};
}

} // namespace

bool is_openable_link(std::string_view url)
{
    const std::string lower = ascii_lowercase(trim_unicode_whitespace(url));
    return lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("mailto:");
}

bool is_web_link(std::string_view url)
{
    const std::string lower = ascii_lowercase(trim_unicode_whitespace(url));
    return lower.starts_with("http://") || lower.starts_with("https://");
}

GfmLinkRoute route_gfm_link(std::string_view url, const LinkSource& source)
{
    // Even here the scheme is required: "github.com/o/r" without one is refused.
    if (source.secondary_held)
        return browser_or_refused(url);
    // Tried before the general parser, so a link to a loaded commit goes to that commit whatever
    // the parser would make of the URL.
    if (auto commit = commit_of_shown_pull_request(url, source))
        return *commit;
    const std::optional<CommandPaletteAction> action = ui::github_url::parse_github_url_action(url);
    if (!action)
        return browser_or_refused(url);
    if (const auto* repo = std::get_if<CommandPaletteAction::OpenGithubRepository>(&action->value))
        return LinkToRepository {
            .owner = repo->owner,
            .repo = repo->repo,
            .kind = repo_target_kind(repo->target),
            .issue_number = repo->number,
            .comment_id = repo->comment_id,
        };
    if (const auto* pr = std::get_if<CommandPaletteAction::OpenGithubPullRequest>(&action->value)) {
        const auto& shown = source.current_pr;
        // All three must agree: the same number in another repository is another pull request.
        if (shown && shown->number == pr->number && equal_ignoring_ascii_case(shown->owner, pr->owner)
            && equal_ignoring_ascii_case(shown->repo, pr->repo))
            return LinkToShownPullRequest { pr->review_comment_id };
        return LinkToOtherPullRequest {
            .owner = pr->owner, .repo = pr->repo, .number = pr->number, .review_comment_id = pr->review_comment_id
        };
    }
    // Reached when the parser returns an action of some other kind, which has no place to lead to
    // on this page.
    return browser_or_refused(url);
}

} // namespace workspace::github_pr_details_page
