/*
 * Checks the address reader from the outside, by comparing whole actions. A table of paths runs
 * under each accepted prefix, so a path must give the same action whichever prefix it has. Two
 * further tests cover trimming and the split into segments, and the hosts, schemes and names that
 * must give nothing. The helpers build expected actions for the fixed owner "o" and repository
 * "r", which the table's paths use as well.
 */
#include "ui/github_url.h"

#include <gtest/gtest.h>

namespace ui::github_url {
namespace {

using command_palette::CommandPaletteAction;
using command_palette::GithubUrlTarget;
using Repo = CommandPaletteAction::OpenGithubRepository;
using Pr = CommandPaletteAction::OpenGithubPullRequest;

struct UrlCase {
    std::string path; // after "github.com/"
    // Empty when the address must be refused.
    std::optional<CommandPaletteAction> expected;
};

Repo repo(GithubUrlTarget target, std::optional<std::uint64_t> number = std::nullopt,
    std::optional<std::uint64_t> comment = std::nullopt)
{
    return { "o", "r", target, number, comment };
}

// `files` is expected true whenever a review comment is given, even without a files segment in the
// path.
Pr pr(std::uint64_t number, bool files, std::optional<std::uint64_t> comment = std::nullopt)
{
    return { "o", "r", number, files, comment };
}

TEST(GithubUrl, ReadsEachKindOfAddressUnderEveryAcceptedPrefix)
{
    // The number cases mark the limits of parsing: "+42" and "0042" both read as 42, while "-1"
    // and 18446744073709551616, one more than 64 bits can hold, leave only the repository view. An
    // oversized review id, or an issue comment's fragment on a pull request, loses the comment but
    // keeps the pull request. "Pull" and "Issues" show that segment names are case-sensitive.
    const UrlCase cases[] = {
        { "o/r", repo(GithubUrlTarget::Repository) },
        { "o", std::nullopt },
        { "o//r/", repo(GithubUrlTarget::Repository) },
        { "o/r/pull/42", pr(42, false) },
        { "o/r/pull/42/files", pr(42, true) },
        { "o/r/pull/42/changes?w=1", pr(42, true) },
        { "o/r/pull/42#discussion_r1234", pr(42, true, 1234) },
        { "o/r/pull/42/files#r77", pr(42, true, 77) },
        { "o/r/pull/42#r77abc", pr(42, true, 77) },
        { "o/r/pull/42#issuecomment-5", pr(42, false) },
        { "o/r/pull/42#r99999999999999999999", pr(42, false) },
        { "o/r/pull/42/commits", repo(GithubUrlTarget::Repository) },
        { "o/r/pull/+42", pr(42, false) },
        { "o/r/pull/0042", pr(42, false) },
        { "o/r/pull/-1", repo(GithubUrlTarget::Repository) },
        { "o/r/pull/18446744073709551616", repo(GithubUrlTarget::Repository) },
        { "o/r/pulls", repo(GithubUrlTarget::PullRequests) },
        { "o/r/issues", repo(GithubUrlTarget::Issues) },
        { "o/r/issues/7", repo(GithubUrlTarget::Issues, 7) },
        { "o/r/issues/7#issuecomment-99", repo(GithubUrlTarget::Issues, 7, 99) },
        { "o/r/issues/7#issuecomment-99x", repo(GithubUrlTarget::Issues, 7) },
        { "o/r/issues/7#issuecomment-", repo(GithubUrlTarget::Issues, 7) },
        { "o/r/issues/new", repo(GithubUrlTarget::Issues) },
        { "o/r/tree/main/src", repo(GithubUrlTarget::Repository) },
        { "o/r/Pull/42", repo(GithubUrlTarget::Repository) },
        { "o/r/Issues/7", repo(GithubUrlTarget::Repository) },
    };
    for (std::string_view prefix : { "https://github.com/", "http://github.com/", "github.com/" }) {
        for (const auto& c : cases) {
            std::string url = std::string(prefix) + c.path;
            EXPECT_EQ(parse_github_url_action(url), c.expected) << url;
        }
    }
}

TEST(GithubUrl, TrimsAroundTheAddressAndInsideSegments)
{
    EXPECT_EQ(parse_github_url_action("  https://github.com/o/r/pull/42\n"), CommandPaletteAction(pr(42, false)));
    // Each segment is trimmed on its own, so " o " becomes "o" before the name check, which would
    // refuse a space.
    EXPECT_EQ(parse_github_url_action("https://github.com/ o /r / pull/ 42"), CommandPaletteAction(pr(42, false)));
    // The slash before "?" leaves an empty last segment once the query is cut; it must not show up
    // in `rest`.
    auto parts = parse_github_repository_parts("https://github.com/acme/widgets/tree/main/src/?x=1#top");
    ASSERT_TRUE(parts);
    EXPECT_EQ(*parts, (GithubRepositoryParts { "acme", "widgets", { "tree", "main", "src" } }));
}

TEST(GithubUrl, RefusesOtherHostsSchemesAndUnsafeNames)
{
    // The first group fails at the prefix, "github.com" for want of its closing slash. The second
    // group passes the prefix and fails on a name: percent signs are not decoded but refused as
    // they stand.
    for (std::string_view text : {
             "HTTPS://github.com/o/r",
             "https://GitHub.com/o/r",
             "https://www.github.com/o/r",
             "https://gitlab.com/o/r",
             "git@github.com:o/r.git",
             "ssh://git@github.com/o/r",
             "ftp://github.com/o/r",
             "https://github.com.evil.example/o/r",
             "github.com",
             "",
             // Names a backend path must never carry.
             "https://github.com/../r",
             "https://github.com/o/..",
             "https://github.com/./r",
             "https://github.com/o/r%2F..",
             "https://github.com/o%20x/r",
             "https://github.com/o/r\\..",
             "https://github.com/ow\xc3\xa9/r",
         }) {
        EXPECT_FALSE(parse_github_url_action(text)) << text;
    }
    // Uses a dot, a hyphen and an underscore, the three punctuation marks a name may hold.
    EXPECT_TRUE(parse_github_url_action("https://github.com/my.org-1/repo_2.js"));
}

} // namespace
} // namespace ui::github_url
