/*
 * Turns the four loaded lists of a pull request into one sorted timeline, and derives the texts
 * and keys that go with its entries. Commits are taken over as they are, while conversation
 * comments, reviews and review-comment threads are first converted to a common item type, with
 * some reviews dropped on the way. Review comments are indexed by id, grouped under the root their
 * reply chain leads to, and folded into one item per group. The merged entries are sorted last, by
 * keys that borrow their text from the entries themselves.
 */
#include "pages/github_pr_details_page/overview_timeline.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "pages/github_shared/text_helpers.h"
#include "workspace/core/unicode_text.h"

namespace workspace::github_pr_details_page {
namespace {

using Kind = GithubPrOverviewConversationKind;
constexpr std::string_view kNoBody = "No comment body.";
constexpr int kMaxThreadLinks = 64;

// Blank text becomes the placeholder. Reviews do not go through here, because for them a blank
// text decides whether they are listed at all.
std::string trimmed_body(std::string_view body)
{
    std::string_view trimmed = trim_unicode_whitespace(body);
    return std::string(trimmed.empty() ? kNoBody : trimmed);
}

// The view points into `commit` and must not outlive it. With neither time it is empty, which
// sorts ahead of every dated entry.
std::string_view commit_time(const api::GithubPullRequestCommit& commit)
{
    if (commit.committed_at)
        return *commit.committed_at;
    if (commit.authored_at)
        return *commit.authored_at;
    return {};
}

GithubPrOverviewConversationItem issue_comment_item(const api::GithubPullRequestIssueComment& comment)
{
    return GithubPrOverviewConversationItem {
        .occurred_at = comment.created_at,
        .author_login = comment.user ? comment.user->login : "unknown",
        .author_avatar_url = comment.user ? comment.user->avatar_url : std::nullopt,
        .body = trimmed_body(comment.body),
        .id = comment.id,
        .kind = Kind::IssueComment,
    };
}

// Gives nothing for a review not yet submitted, which has no time to sort by, and for a
// `Commented` review without text. An approval whose body is only spaces is still listed, with its
// state and no body.
std::optional<GithubPrOverviewConversationItem> review_item(const api::GithubPullRequestReview& review)
{
    using State = api::GithubPullRequestReviewState;
    if (!review.submitted_at)
        return std::nullopt;
    GithubPrOverviewConversationItem item {
        .occurred_at = *review.submitted_at,
        .author_login = review.user ? review.user->login : "unknown",
        .author_avatar_url = review.user ? review.user->avatar_url : std::nullopt,
        .id = review.id,
        .kind = Kind::Review,
    };
    const std::string_view body = review.body ? trim_unicode_whitespace(*review.body) : std::string_view();
    if (!body.empty()) {
        item.body = std::string(body);
        // A commented review with text leaves `review_state` empty, so a set state is one other
        // than `Commented`.
        if (review.state != State::Commented)
            item.review_state = review.state;
        return item;
    }
    if (review.state == State::Commented)
        return std::nullopt;
    item.review_state = review.state;
    return item;
}

// Review comments grouped into threads, each in thread order.
std::vector<GithubPrOverviewConversationItem> thread_items(
    std::span<const api::GithubPullRequestReviewComment> comments)
{
    // The pointers refer to the caller's comments, which must stay in place while the threads are
    // built. If an id occurs twice, the later comment is the one found.
    std::unordered_map<std::uint64_t, const api::GithubPullRequestReviewComment*> by_id;
    for (const auto& comment : comments)
        by_id.insert_or_assign(comment.id, &comment);
    std::map<std::uint64_t, std::vector<const api::GithubPullRequestReviewComment*>> groups;
    for (const auto& comment : comments)
        groups[resolve_review_comment_thread_root_id(comment, by_id)].push_back(&comment);

    std::vector<GithubPrOverviewConversationItem> items;
    items.reserve(groups.size());
    for (auto& [root_id, group] : groups) {
        // Equal times fall back to the id, so the order of replies does not depend on the order
        // they were loaded in.
        std::ranges::stable_sort(group, [](const auto* a, const auto* b) {
            return std::tie(a->created_at, a->id) < std::tie(b->created_at, b->id);
        });
        // A group can lack a comment that answers nothing, for example when a comment answers
        // itself or its parent is not loaded; its earliest comment then serves as root. A group is
        // created together with its first comment, so `begin()` can be dereferenced.
        auto root_it = std::ranges::find_if(group, [](const auto* c) { return !c->in_reply_to_id; });
        const api::GithubPullRequestReviewComment& root = **(root_it == group.end() ? group.begin() : root_it);
        GithubPrOverviewConversationItem item {
            .occurred_at = root.created_at,
            .author_login = root.user.login,
            .author_avatar_url = root.user.avatar_url,
            .body = trimmed_body(root.body),
            .id = root.id,
            .kind = Kind::ReviewThread,
        };
        for (const auto* comment : group) {
            item.thread_comment_ids.push_back(comment->id);
            // The root is already the item's own body, so it is kept among the ids but not
            // repeated as a reply.
            if (comment->id != root.id)
                item.replies.push_back(GithubPrOverviewConversationReply {
                    .created_at = comment->created_at,
                    .author_login = comment->user.login,
                    .body = trimmed_body(comment->body),
                    .author_avatar_url = comment->user.avatar_url,
                    .id = comment->id,
                });
        }
        items.push_back(std::move(item));
    }
    return items;
}

// Holds views into an entry, so a key is valid only until that entry moves. The sort therefore
// builds keys afresh for each comparison instead of storing them.
struct SortKey {
    std::string_view time;
    int rank;
    std::uint64_t id;
    std::string_view sha;
};

SortKey sort_key(const GithubPrOverviewTimelineItem& entry)
{
    if (const auto* commit = std::get_if<api::GithubPullRequestCommit>(&entry))
        return { commit_time(*commit), 0, 0, commit->sha };
    const auto& item = std::get<GithubPrOverviewConversationItem>(entry);
    // Rank 0 belongs to commits, so the kinds shift up by one: comment 1, review 2, thread 3.
    // Renumbering the enum would change the order of entries with equal times.
    return { item.occurred_at, int(item.kind) + 1, item.id, {} };
}

} // namespace

std::uint64_t resolve_review_comment_thread_root_id(const api::GithubPullRequestReviewComment& comment,
    const std::unordered_map<std::uint64_t, const api::GithubPullRequestReviewComment*>& by_id)
{
    if (by_id.empty())
        return comment.id;
    const api::GithubPullRequestReviewComment* current = &comment;
    // The limit is what ends a cycle of replies. With 40 and 41 answering each other, 64 steps
    // from 41 lead back to 41, so each of the two becomes its own root.
    for (int step = 0; step < kMaxThreadLinks; ++step) {
        if (!current->in_reply_to_id || *current->in_reply_to_id == current->id)
            break;
        auto parent = by_id.find(*current->in_reply_to_id);
        // Falls back to the starting comment, not to the last one reached: if 21 answers 20 and 20
        // answers a comment not loaded, 21 gets 21.
        if (parent == by_id.end())
            return comment.id;
        current = parent->second;
    }
    return current->id;
}

std::vector<GithubPrOverviewTimelineItem> build_overview_timeline_items(
    std::span<const api::GithubPullRequestCommit> commits,
    std::span<const api::GithubPullRequestIssueComment> issue_comments,
    std::span<const api::GithubPullRequestReview> reviews,
    std::span<const api::GithubPullRequestReviewComment> review_comments)
{
    std::vector<GithubPrOverviewTimelineItem> entries;
    // An upper bound, since reviews may be dropped and several review comments may share a thread.
    entries.reserve(commits.size() + issue_comments.size() + reviews.size() + review_comments.size());
    for (const auto& commit : commits)
        entries.emplace_back(commit);
    for (const auto& comment : issue_comments)
        entries.emplace_back(issue_comment_item(comment));
    for (const auto& review : reviews)
        if (auto item = review_item(review))
            entries.emplace_back(std::move(*item));
    for (auto& item : thread_items(review_comments))
        entries.emplace_back(std::move(item));

    std::ranges::stable_sort(entries, [](const auto& a, const auto& b) {
        const SortKey ka = sort_key(a), kb = sort_key(b);
        if (ka.time != kb.time)
            return ka.time < kb.time;
        if (ka.rank != kb.rank)
            return ka.rank < kb.rank;
        // Commits all carry id 0 in their key, so the SHA has to break the tie.
        if (ka.rank == 0)
            return ka.sha < kb.sha;
        return ka.id < kb.id;
    });
    return entries;
}

std::string commit_subject(std::string_view message)
{
    // A message may be of any length and is read at every frame that shows its commit: a
    // subject is looked for in its start only, and shown as a title is.
    message = message.substr(0, 4 * github_shared::kShownTitleMaxBytes);
    while (!message.empty()) {
        const std::size_t end = message.find('\n');
        std::string_view line = message.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        line = trim_unicode_whitespace(line);
        if (!line.empty())
            return github_shared::shown_title(line);
        // The last line has no newline to skip. Going on would compute `npos + 1`, which wraps to
        // 0, and the loop would never advance.
        if (end == std::string_view::npos)
            break;
        message.remove_prefix(end + 1);
    }
    return "No commit message";
}

CommitEntryTexts commit_entry_texts(const api::GithubPullRequestCommit& commit)
{
    CommitEntryTexts texts { .subject = commit_subject(commit.message), .short_sha = commit.sha.substr(0, 7) };
    // Name and avatar come from the same user: an author without an avatar does not borrow the
    // committer's.
    const auto& user = commit.author ? commit.author : commit.committer;
    texts.author = user ? user->login : "unknown";
    if (user)
        texts.avatar_url = user->avatar_url;
    if (commit.committed_at)
        texts.time = commit.committed_at;
    else if (commit.authored_at)
        texts.time = commit.authored_at;
    return texts;
}

std::uint64_t description_markdown_key(std::uint64_t number)
{
    return number * 1000003u + 1u;
}

std::uint64_t conversation_markdown_key(std::uint64_t number, const GithubPrOverviewConversationItem& item)
{
    // Adding one to the kind gives even kind 0 an offset of its own. Number 2 with a review of id
    // 5 gives 2000006 + 20014 + 5 = 2020025.
    return number * 1000003u + (std::uint64_t(item.kind) + 1u) * 10007u + item.id;
}

std::uint64_t reply_markdown_key(std::uint64_t item_key, std::uint64_t reply_id)
{
    // Starts from the key of the enclosing item, so a reply's key changes whenever that item's key
    // does.
    return item_key * 1000003u + reply_id;
}

} // namespace workspace::github_pr_details_page
