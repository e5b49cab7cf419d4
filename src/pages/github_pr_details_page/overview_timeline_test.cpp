/*
 * Checks the timeline functions on small hand-built lists, without a page or a window. Factory
 * helpers fill in the fields the timeline reads, and `describe` reduces a built timeline to short
 * strings, so that a whole order can be compared at once. The tests cover the sort order, which
 * reviews are listed, how reply chains become threads, and the texts of a commit entry. Threads
 * and reviews are tested through `build_overview_timeline_items`, so grouping, conversion and
 * sorting are exercised together.
 */
#include "pages/github_pr_details_page/overview_timeline.h"

#include <gtest/gtest.h>

#include "pages/github_shared/text_helpers.h"

namespace workspace::github_pr_details_page {
namespace {

using api::GithubPullRequestReviewState;

// Author and committer stay unset, so a test that needs a name must add the user itself.
api::GithubPullRequestCommit commit(std::string sha, std::optional<std::string> committed,
    std::optional<std::string> authored = std::nullopt, std::string message = "subject")
{
    api::GithubPullRequestCommit c;
    c.sha = std::move(sha);
    c.committed_at = std::move(committed);
    c.authored_at = std::move(authored);
    c.message = std::move(message);
    return c;
}

api::GithubPullRequestIssueComment issue_comment(std::uint64_t id, std::string at, std::string body = "hi")
{
    api::GithubPullRequestIssueComment c;
    c.id = id;
    c.created_at = std::move(at);
    c.body = std::move(body);
    c.user = api::GithubPullRequestIssueCommentUser { .login = "ann" };
    return c;
}

// Leaves the user unset, which is why the review cases expect the author "unknown".
api::GithubPullRequestReview review(std::uint64_t id, std::optional<std::string> at, GithubPullRequestReviewState state,
    std::optional<std::string> body)
{
    api::GithubPullRequestReview r;
    r.id = id;
    r.submitted_at = std::move(at);
    r.state = state;
    r.body = std::move(body);
    return r;
}

// The body is padded with spaces on purpose, so that an expected "body 10" also proves the
// trimming.
api::GithubPullRequestReviewComment review_comment(
    std::uint64_t id, std::string at, std::optional<std::uint64_t> reply_to = std::nullopt)
{
    api::GithubPullRequestReviewComment c;
    c.id = id;
    c.created_at = std::move(at);
    c.in_reply_to_id = reply_to;
    c.user.login = "bo";
    c.body = "  body " + std::to_string(id) + " ";
    return c;
}

// "c:<sha>" for a commit, "<kind>:<id>" for an item (i comment, r review, t thread).
std::vector<std::string> describe(const std::vector<GithubPrOverviewTimelineItem>& entries)
{
    std::vector<std::string> out;
    for (const auto& entry : entries) {
        if (const auto* c = std::get_if<api::GithubPullRequestCommit>(&entry)) {
            out.push_back("c:" + c->sha);
            continue;
        }
        const auto& item = std::get<GithubPrOverviewConversationItem>(entry);
        const char* kind = item.kind == GithubPrOverviewConversationKind::IssueComment ? "i"
            : item.kind == GithubPrOverviewConversationKind::Review                    ? "r"
                                                                                       : "t";
        out.push_back(std::string(kind) + ":" + std::to_string(item.id));
    }
    return out;
}

TEST(OverviewTimeline, OrdersByTimeTextThenRankThenId)
{
    // The SHAs at the shared time are given in reverse order, so the expected result cannot come
    // from input order alone.
    const std::vector commits = {
        commit("bbb", "2024-01-02T00:00:00Z"),
        commit("aaa", "2024-01-02T00:00:00Z"),
        commit("none", std::nullopt), // no time sorts first
        commit("authored", std::nullopt, "2024-01-01T00:00:00Z"),
    };
    // Ids 9 and 3 are likewise reversed. Comment 5 is at 04:00 UTC on 2 January as an instant,
    // after the entries at midnight, yet its text begins with 2024-01-01 and so it sorts before
    // them.
    const std::vector comments = { issue_comment(9, "2024-01-02T00:00:00Z"), issue_comment(3, "2024-01-02T00:00:00Z"),
        // Offsets are compared as text, not as instants.
        issue_comment(5, "2024-01-01T23:00:00-05:00") };
    const std::vector reviews = { review(4, "2024-01-02T00:00:00Z", GithubPullRequestReviewState::Approved, "ok") };
    const std::vector threads = { review_comment(1, "2024-01-02T00:00:00Z") };
    // Six entries share the midnight text: the commits come first by SHA, then the comments by id,
    // then the review and the thread, whose low id 1 does not help it because rank is compared
    // before id.
    EXPECT_EQ(describe(build_overview_timeline_items(commits, comments, reviews, threads)),
        (std::vector<std::string> { "c:none", "c:authored", "i:5", "c:aaa", "c:bbb", "i:3", "i:9", "r:4", "t:1" }));
    EXPECT_TRUE(build_overview_timeline_items({}, {}, {}, {}).empty());
}

TEST(OverviewTimeline, ListsReviewsByTheirStateAndText)
{
    using S = GithubPullRequestReviewState;
    struct Case {
        const char* name;
        api::GithubPullRequestReview review;
        bool listed;
        std::optional<S> state;
        std::optional<std::string> body;
    };
    // The time "t" is enough here, since times are compared as text and not parsed. Cases two and
    // four differ in state: without text a comment is dropped, while an approval stays and keeps
    // an empty body.
    const Case cases[] = {
        { "not submitted", review(1, std::nullopt, S::Approved, "x"), false, {}, {} },
        { "comment without text", review(2, "t", S::Commented, "  "), false, {}, {} },
        { "comment with text has no state", review(3, "t", S::Commented, " note "), true, std::nullopt, "note" },
        { "approval without text", review(4, "t", S::Approved, std::nullopt), true, S::Approved, std::nullopt },
        { "changes requested", review(5, "t", S::ChangesRequested, "fix"), true, S::ChangesRequested, "fix" },
    };
    for (const Case& c : cases) {
        // One review per call, so a dropped review shows up as an empty timeline.
        const auto entries = build_overview_timeline_items({}, {}, std::span(&c.review, 1), {});
        ASSERT_EQ(entries.size(), c.listed ? 1u : 0u) << c.name;
        // An unlisted review has no entry, so reading `entries[0]` below would be out of range.
        if (!c.listed)
            continue;
        const auto& item = std::get<GithubPrOverviewConversationItem>(entries[0]);
        EXPECT_EQ(item.review_state, c.state) << c.name;
        EXPECT_EQ(item.body, c.body) << c.name;
        EXPECT_EQ(item.author_login, "unknown") << c.name;
    }
}

TEST(OverviewTimeline, GroupsReviewCommentsIntoThreads)
{
    // The replies are partly out of time order, and 41 comes before 40, so the expected threads
    // depend on sorting and not on the order given here.
    std::vector<api::GithubPullRequestReviewComment> comments = {
        review_comment(10, "2024-01-01T00:00:00Z"),
        review_comment(12, "2024-01-01T00:02:00Z", 10),
        review_comment(11, "2024-01-01T00:02:00Z", 12), // same time as 12: ordered by id
        review_comment(20, "2024-01-01T00:05:00Z", 99), // answers a comment not loaded
        review_comment(21, "2024-01-01T00:06:00Z", 20), // reaches the missing one through 20
        review_comment(30, "2024-01-01T00:07:00Z", 30), // answers itself
        review_comment(41, "2024-01-01T00:09:00Z", 40), // every comment a reply: a cycle
        review_comment(40, "2024-01-01T00:08:00Z", 41),
    };
    const auto entries = build_overview_timeline_items({}, {}, {}, comments);
    std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> threads;
    for (const auto& entry : entries) {
        const auto& item = std::get<GithubPrOverviewConversationItem>(entry);
        threads.emplace_back(item.id, item.thread_comment_ids);
        // Every comment but the root is a reply, so the ids outnumber the replies by one. This
        // relies on the ids in the list being distinct.
        EXPECT_EQ(item.replies.size() + 1, item.thread_comment_ids.size());
    }
    // Eight comments make six threads: 10, 11 and 12 share one, and the other five stand alone.
    // They come in the order of their roots' times.
    ASSERT_EQ(threads.size(), 6u);
    EXPECT_EQ(threads[0], (std::pair<std::uint64_t, std::vector<std::uint64_t>> { 10, { 10, 11, 12 } }));
    EXPECT_EQ(threads[1].first, 20u);
    // 21 does not join 20, because a chain that runs into a missing comment resolves to the
    // comment it started from.
    EXPECT_EQ(threads[2].first, 21u);
    EXPECT_EQ(threads[3].first, 30u);
    // A cycle is cut at the link limit: each comment of it ends on itself.
    EXPECT_EQ(threads[4], (std::pair<std::uint64_t, std::vector<std::uint64_t>> { 40, { 40 } }));
    EXPECT_EQ(threads[5], (std::pair<std::uint64_t, std::vector<std::uint64_t>> { 41, { 41 } }));
    EXPECT_EQ(std::get<GithubPrOverviewConversationItem>(entries[0]).body, "body 10");

    // A long chain resolves to its top within the link limit.
    std::vector<api::GithubPullRequestReviewComment> chain;
    // Each comment answers the one before it, so comment 60 needs 59 links to reach comment 1,
    // below the limit of 64. Equal times leave the order within the thread to the ids.
    for (std::uint64_t id = 1; id <= 60; ++id)
        chain.push_back(review_comment(id, "2024-01-01T00:00:00Z", id == 1 ? std::nullopt : std::optional(id - 1)));
    EXPECT_EQ(build_overview_timeline_items({}, {}, {}, chain).size(), 1u);
}

TEST(OverviewTimeline, CommitTexts)
{
    struct Case {
        std::string message;
        std::string subject;
    };
    // The long title is cut to the maximum less 3 bytes, which leaves room for the ellipsis, 3
    // bytes long in UTF-8. In the last case the text lies far beyond the part that is searched, so
    // it counts as having no subject.
    const Case cases[] = {
        { "Add budget\n\nbody", "Add budget" },
        { "\n   \n  Fix it  \r\nmore", "Fix it" },
        { "Title\r\n", "Title" },
        { "", "No commit message" },
        { " \n\t\n", "No commit message" },
        { std::string(10'000'000, 'x'), std::string(github_shared::kShownTitleMaxBytes - 3, 'x') + "\u2026" },
        { std::string(10'000'000, '\n') + "Late", "No commit message" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(commit_subject(c.message), c.subject) << c.message.substr(0, 40);

    // With no commit time and no author, both fallbacks are taken at once: the authored time and
    // the committer's name and avatar.
    auto c = commit("0123456789abcdef", std::nullopt, "2024-01-01T00:00:00Z");
    c.committer = api::GithubPullRequestCommitUser { .login = "cat", .avatar_url = "https://a/cat.png" };
    const auto texts = commit_entry_texts(c);
    EXPECT_EQ(texts.short_sha, "0123456");
    EXPECT_EQ(texts.author, "cat");
    EXPECT_EQ(texts.avatar_url, "https://a/cat.png");
    EXPECT_EQ(texts.time, "2024-01-01T00:00:00Z");
    // A SHA shorter than seven characters is accepted too, since `substr` stops at the end of the
    // string.
    EXPECT_EQ(commit_entry_texts(commit("ab", std::nullopt)).author, "unknown");
}

} // namespace
} // namespace workspace::github_pr_details_page
