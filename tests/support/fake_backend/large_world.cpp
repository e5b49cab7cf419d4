// The generated large world: the same on every start, built in well under a second, with
// answers as big as a busy repository's. Texts say what they are ("line 12 of …"), so a
// page showing them can be checked by eye.

#include "tests/support/fake_backend/world.h"

#include <fmt/format.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace test_support::world {

namespace {

using large::kOwner;
using large::kRepo;

// Builds the in-memory data of a generated code host: one huge repository with a very large pull
// request, some small repositories, and the lists, notifications and filter options that refer to
// them. make_large_data has the big pull request made first, because the base tree and the commit
// layers take their texts from it, and then appends list items under one running age. Values
// follow from an item's index through remainders. Several helpers work out the same numbers
// separately, so a change to one numbering scheme has to be carried through to the others.
const std::string kAtlas = std::string(kOwner) + "/" + std::string(kRepo);
constexpr std::string_view kHeadRef = "feature/big-change";

// Times count back from the fixed world's "now", one step per item, so lists come out
// newest first in the order they are made.
std::string time_before(std::uint64_t steps)
{
    using namespace std::chrono;
    sys_seconds now = sys_days(year { 2025 } / March / 5) + hours(16) + minutes(40);
    // One step is one minute: 1000 steps give 2025-03-05T00:00:00Z, and step 1001 falls on the day
    // before, at 23:59. The argument is unsigned, so callers that subtract must not go below zero.
    sys_seconds then = now - minutes(steps);
    sys_days day = floor<days>(then);
    year_month_day date(day);
    hh_mm_ss time(then - day);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", int(date.year()), unsigned(date.month()),
        unsigned(date.day()), time.hours().count(), time.minutes().count(), time.seconds().count());
}

std::string sha(std::string_view what)
{
    return object_id(what);
}

std::string login(std::size_t i)
{
    // Indexes wrap at kNames and names count from 1, so index 0 and index kNames both give
    // user-0001. Callers can pass larger numbers without making a login that the filter options
    // lack.
    return fmt::format("user-{:04}", i % large::kNames + 1);
}

Json user(std::size_t i)
{
    return Json { { "login", login(i) },
        { "avatar_url", fmt::format("https://avatars.githubusercontent.com/u/{}?v=4", 2000000 + i % large::kNames) } };
}

std::string label_name(std::size_t i)
{
    return fmt::format("label-{:04}", i % large::kNames + 1);
}

Json label(std::size_t i)
{
    // The multiplication scatters neighbouring indexes over the colours and the mask keeps the low
    // 24 bits, padded to six hex digits: index 0 gives 000000 and index 1 gives 3779b1.
    return Json { { "name", label_name(i) }, { "color", fmt::format("{:06x}", (i * 2654435761u) & 0xFFFFFF) } };
}

Json repository_of(const std::string& full)
{
    auto slash = full.find('/');
    return Json { { "owner", full.substr(0, slash) }, { "repo", full.substr(slash + 1) } };
}

std::string repository_name(std::size_t r)
{
    // Index 0 has to stay the big repository: notification and repository_details treat r == 0
    // specially, and make_large_data starts its loop over the small ones at 1.
    return r == 0 ? kAtlas : fmt::format("{}/repo-{:02}", kOwner, r);
}

// ---- Pull request #1 ------------------------------------------------------------------

// One changed file: its texts at the base and head and the patch between them.
struct ChangedFile {
    std::string path;
    bool added = false;
    std::string base;
    std::string head;
    std::string patch;
    std::size_t additions = 0;
    std::size_t deletions = 0;
    // Head line numbers of the added lines, and the patch up to each (a comment's hunk).
    std::vector<std::size_t> added_lines;
    // Counts patch lines while the file is being built and is turned into byte lengths at the end
    // of changed_file. Entry j belongs to entry j of added_lines.
    std::vector<std::size_t> patch_prefix;
};

std::string tree_path(std::size_t i)
{
    // Index 12345 gives pkg-12/mod-3/file-045.rs. The parts hold five digits together, so paths
    // are distinct for 100,000 successive indexes and then repeat.
    return fmt::format("pkg-{:02}/mod-{}/file-{:03}.rs", i / 1000 % 100, i / 100 % 10, i % 100);
}

// File `i` of the pull request changes `changed` lines: every third of them replaces a
// line, the rest are added at the end; an added file is all new lines.
ChangedFile changed_file(std::size_t i, std::size_t changed)
{
    // The three lambdas append to the patch lines and to the base text, the head text or both, and
    // keep the line counts in step, so that texts, header and patch agree. For a modified file
    // with changed = 10, replaced is 3: three groups of context, removed and added, then four more
    // additions and three context lines. That makes 9 base lines and 13 head lines, under the
    // header @@ -1,9 +1,13 @@.
    ChangedFile file;
    file.added = i % 25 == 24;
    // The step of 333 scatters the changes over the packages. It shares no factor with 100,000, so
    // two files cannot land on one path before that many files. Added files go into a directory
    // that tree_path never produces, so they cannot clash with the base tree.
    file.path = file.added ? fmt::format("pkg-{:02}/new/added-{:03}.rs", i % 100, i) : tree_path(i * 333);
    std::vector<std::string> lines;
    std::size_t base_count = 0;
    std::size_t head_count = 0;
    auto context = [&](std::size_t k) {
        std::string text = fmt::format("// line {} of {}", k, file.path);
        lines.push_back(" " + text);
        file.base += text + "\n";
        file.head += text + "\n";
        ++base_count;
        ++head_count;
    };
    auto removed = [&](std::size_t k) {
        std::string text = fmt::format("let old_{} = {};", k, i);
        lines.push_back("-" + text);
        file.base += text + "\n";
        ++base_count;
        ++file.deletions;
    };
    auto added = [&](std::size_t k) {
        std::string text = fmt::format("let new_{} = {};", k, i);
        lines.push_back("+" + text);
        file.head += text + "\n";
        ++head_count;
        ++file.additions;
        file.added_lines.push_back(head_count);
        file.patch_prefix.push_back(lines.size());
    };
    if (file.added) {
        for (std::size_t k = 0; k < changed; ++k)
            added(k);
    } else {
        // Each replacement spends two changes, a removal and an addition, so the second loop stops
        // at changed - replaced to bring the total to exactly changed. Below 3 nothing is replaced
        // and there are only additions.
        std::size_t replaced = changed / 3;
        for (std::size_t k = 0; k < replaced; ++k) {
            context(k);
            removed(k);
            added(k);
        }
        for (std::size_t k = replaced; k < changed - replaced; ++k)
            added(k);
        for (std::size_t k = 0; k < 3; ++k)
            context(replaced + k);
    }
    std::string header = file.added ? fmt::format("@@ -0,0 +1,{} @@", head_count)
                                    : fmt::format("@@ -1,{} +1,{} @@", base_count, head_count);
    file.patch = header;
    std::vector<std::size_t> offsets; // length of the patch after each line
    for (const std::string& line : lines) {
        file.patch += "\n" + line;
        offsets.push_back(file.patch.size());
    }
    for (std::size_t& prefix : file.patch_prefix)
        prefix = offsets[prefix - 1];
    return file;
}

// Commit `k` of the pull request changes the files i with commit_of(i) == k.
std::size_t commit_of(std::size_t file)
{
    // Multiplying before dividing keeps the spread even. With 10 commits and 25 files, files 0 to
    // 2 go to commit 0, file 3 to commit 1 and file 24 to commit 9. The result stays below
    // kCommits for each file index below kFiles, so it can index commit_shas.
    return file * large::kCommits / large::kFiles;
}

struct BigPullRequest {
    PullRequestWorld world;
    std::vector<ChangedFile> files;
    std::vector<std::string> commit_shas;
};

BigPullRequest big_pull_request(const Json& repository, const std::string& merge_base, const std::string& base)
{
    BigPullRequest big;
    PullRequestWorld& pr = big.world;
    std::size_t additions = 0;
    std::size_t deletions = 0;
    for (std::size_t i = 0; i < large::kFiles; ++i) {
        // Spread kChangedLines over the files, the first ones taking the remainder.
        std::size_t changed = large::kChangedLines / large::kFiles + (i < large::kChangedLines % large::kFiles);
        // Ten lines over four files would give 3, 3, 2 and 2. Each file needs at least one changed
        // line, because the review comments below take a remainder by the number of its added
        // lines.
        ChangedFile file = changed_file(i, changed);
        additions += file.additions;
        deletions += file.deletions;
        pr.files.push_back(Json {
            { "filename", file.path }, { "status", file.added ? "added" : "modified" }, { "patch", file.patch } });
        big.files.push_back(std::move(file));
    }

    std::string parent = merge_base;
    for (std::size_t k = 0; k < large::kCommits; ++k) {
        std::string commit = sha(fmt::format("atlas commit {}", k));
        // Commits run oldest first, each a minute after its parent, in one straight line from the
        // merge base. The last one, which becomes the head, lies 61 minutes before now.
        std::string when = time_before(large::kCommits + 60 - k);
        pr.commits.push_back(Json { { "sha", commit },
            { "message", fmt::format("Change {} of the big change\n\nPart {} of {}.", k + 1, k + 1, large::kCommits) },
            { "authored_at", when }, { "committed_at", when }, { "parent_sha", parent }, { "author", user(k % 7) },
            { "committer", user(k % 7) } });
        big.commit_shas.push_back(commit);
        parent = commit;
    }
    for (std::size_t i = 0; i < big.files.size(); ++i)
        pr.commit_files[big.commit_shas[commit_of(i)]].insert(big.files[i].path);
    const std::string& head = big.commit_shas.back();

    // The conversation: issue comments, reviews and review comments (a third of them replies).
    for (std::size_t c = 0; c < large::kIssueComments; ++c) {
        // The steps go down as c goes up, so the comments run oldest first. The subtraction is
        // unsigned, so kTimeline must not be smaller than the largest c.
        std::string when = time_before(large::kTimeline - c);
        pr.issue_comments.push_back(Json { { "id", 100000 + c },
            { "body",
                fmt::format("Comment {} on the big change: see `pkg-{:02}`.\n\nSecond paragraph.", c + 1, c % 100) },
            { "created_at", when }, { "updated_at", when }, { "user", user(c % 50) } });
    }
    for (std::size_t r = 0; r < large::kReviews; ++r) {
        static constexpr const char* kStates[] = { "COMMENTED", "APPROVED", "CHANGES_REQUESTED", "COMMENTED" };
        std::uint64_t id = 200000 + r;
        pr.reviews.push_back(Json { { "id", id },
            { "body", r % 3 == 0 ? Json(nullptr) : Json(fmt::format("Review {} of the big change.", r + 1)) },
            { "state", kStates[r % 4] }, { "submitted_at", time_before(large::kReviews - r) }, { "commit_id", head },
            { "html_url", fmt::format("https://github.com/{}/pull/1#pullrequestreview-{}", kAtlas, id) },
            { "user", user(r % 50 + 1) } });
    }
    std::uint64_t root = 0;
    for (std::size_t c = 0; c < large::kReviewComments; ++c) {
        std::uint64_t id = 300000 + c;
        // Comments come in threads of three on one file and line: c / 3 is the thread, which picks
        // the file, and each full pass over the files moves on to the next added line. With 100
        // files, c = 301 is in thread 100: file 0, its second added line, a reply to the comment
        // with id 300300.
        const ChangedFile& file = big.files[(c / 3) % big.files.size()];
        std::size_t at = (c / 3 / big.files.size()) % file.added_lines.size();
        bool reply = c % 3 != 0;
        if (!reply)
            root = id;
        std::string when = time_before(large::kReviewComments - c);
        pr.review_comments.push_back(Json { { "id", id }, { "pull_request_review_id", 200000 + c % large::kReviews },
            { "diff_hunk", file.patch.substr(0, file.patch_prefix[at]) }, { "path", file.path }, { "commit_id", head },
            { "original_commit_id", head }, { "in_reply_to_id", reply ? Json(root) : Json(nullptr) },
            { "user", user(c % 50 + 2) },
            { "body", fmt::format("Review comment {} on line {}.", c + 1, file.added_lines[at]) },
            { "created_at", when }, { "updated_at", when }, { "line", file.added_lines[at] },
            { "original_line", file.added_lines[at] }, { "side", "RIGHT" } });
    }

    // The additions and deletions are sums over the patches and the other counts are the bounds of
    // the loops above, so the totals match the lists. The creation time lies an hour before the
    // first commit.
    pr.details = Json { { "node_id", "PR_kwDOAtlas00001" }, { "number", large::kPullRequest },
        { "title", "Rework every package at once" }, { "state", "open" }, { "draft", false },
        { "created_at", time_before(large::kCommits + 120) }, { "updated_at", time_before(0) },
        { "merged_at", nullptr }, { "merge_base_sha", merge_base }, { "base_sha", base }, { "head_sha", head },
        { "base_ref_name", "main" }, { "head_ref_name", kHeadRef },
        { "body",
            "A change as big as they come: every package is touched.\n\n- see [the first file](" + big.files[0].path
                + ")\n- refs #1001\n" },
        { "author", Json { { "login", kLogin }, { "is_bot", false } } },
        { "assignees", Json::array({ Json { { "login", kLogin } } }) },
        { "requested_reviewers", Json::array({ user(1), user(2), user(3) }) }, { "comments", large::kIssueComments },
        { "review_comments", large::kReviewComments }, { "commits", large::kCommits }, { "additions", additions },
        { "deletions", deletions }, { "changed_files", large::kFiles },
        { "labels", Json::array({ label(0), label(1), label(2) }) }, { "repository", repository },
        { "head_repository", repository } };
    pr.checks = empty_checks(head);
    pr.readiness = readiness(head, "ready", "This pull request can be merged.", true);
    return big;
}

// ---- Lists ---------------------------------------------------------------------------

// Pull request `n` of `repository` as a list item, with details of a small one.
std::pair<Json, PullRequestWorld> small_pull_request(const std::string& repository, std::uint64_t n, std::size_t age)
{
    // Merged implies closed, and a closed pull request is never a draft. So 20 is merged, 25 is
    // closed without merging, 28 is an open draft, and 35 is no draft although it divides by 7.
    bool merged = n % 10 == 0;
    bool closed = merged || n % 10 == 5;
    std::string updated = time_before(age);
    Json author = user(n % 97);
    Json labels = Json::array({ label(n * 7), label(n * 13) });
    Json item { { "number", n }, { "title", fmt::format("Pull request {} of {}", n, repository) },
        { "state", closed ? "closed" : "open" }, { "created_at", time_before(age + 600) },
        { "closed_at", closed ? Json(updated) : Json(nullptr) },
        { "merged_at", merged ? Json(updated) : Json(nullptr) }, { "draft", !closed && n % 7 == 0 },
        { "updated_at", updated }, { "comments_count", n % 5 }, { "author", author }, { "labels", labels },
        { "repository", repository_of(repository) } };

    PullRequestWorld pr;
    std::string head = sha(fmt::format("{} pull request {}", repository, n));
    std::string base = sha(fmt::format("{} main", repository));
    pr.details = Json { { "node_id", fmt::format("PR_small_{}", n) }, { "number", n }, { "title", item["title"] },
        { "state", item["state"] }, { "draft", item["draft"] }, { "created_at", item["created_at"] },
        { "updated_at", updated }, { "merged_at", item["merged_at"] }, { "merge_base_sha", base }, { "base_sha", base },
        { "head_sha", head }, { "base_ref_name", "main" }, { "head_ref_name", fmt::format("topic/pr-{}", n) },
        { "body", fmt::format("Small change number {}.", n) }, { "author", author }, { "comments", 0 },
        { "review_comments", 0 }, { "commits", 0 }, { "additions", 0 }, { "deletions", 0 }, { "changed_files", 0 },
        { "labels", labels }, { "repository", item["repository"] } };
    pr.checks = empty_checks(head);
    pr.readiness = merged ? readiness(head, "merged", "This pull request has been merged.", false)
        : closed          ? readiness(head, "closed", "This pull request is closed.", false)
                          : readiness(head, "ready", "This pull request can be merged.", true);
    return { std::move(item), std::move(pr) };
}

void add_issue(Data& d, const std::string& repository, std::uint64_t n, std::size_t age)
{
    bool closed = n % 3 == 0;
    std::string updated = time_before(age);
    d.issue_items.push_back(
        Json { { "id", 3000000 + n }, { "number", n }, { "title", fmt::format("Issue {} of {}", n, repository) },
            { "state", closed ? "closed" : "open" }, { "state_reason", closed ? Json("completed") : Json(nullptr) },
            { "created_at", time_before(age + 900) }, { "updated_at", updated },
            { "closed_at", closed ? Json(updated) : Json(nullptr) }, { "labels", Json::array({ label(n * 11) }) },
            { "comments_count", 2 }, { "user", user(n % 89) }, { "repository", repository_of(repository) } });
    Number key { repository, n };
    d.issue_bodies[key] = fmt::format("Issue number {}.\n\nSee #{}.", n, large::kPullRequest);
    Json comments = Json::array();
    // Must make as many comments as comments_count says above. Two ids per issue keep them apart
    // within a repository: issue 7 gets 4000014 and 4000015, issue 8 starts at 4000016.
    for (std::uint64_t c = 0; c < 2; ++c)
        comments.push_back(
            Json { { "id", 4000000 + n * 2 + c }, { "body", fmt::format("Comment {} on #{}.", c + 1, n) },
                { "created_at", updated }, { "updated_at", updated }, { "user", user(n + c) } });
    d.issue_comments[key] = std::move(comments);
}

Json notification(std::size_t i)
{
    // Goes round the repositories, with round counting the finished turns. With 40 repositories, i
    // = 83 is repo-03 in round 2, and being odd it is about issue 6 + 2 = 8.
    std::size_t r = i % large::kRepositories;
    std::string repository = repository_name(r);
    auto slash = repository.find('/');
    std::string name = repository.substr(slash + 1);
    // Atlas has pull requests 1–1000 and issues 1001–2000; the others 1–5 and 6–10.
    std::size_t round = i / large::kRepositories;
    bool issue = i % 2 == 1;
    // These ranges repeat the numbering of make_large_data, where atlas's issues start at kListed
    // + 1 and each other repository has ten numbers. Change them together, or notifications would
    // point at items that do not exist.
    std::uint64_t n = r == 0 ? (issue ? 1001 + round : 1 + round) : (issue ? 6 + round % 5 : 1 + round % 5);
    std::string kind = i % 20 == 19 ? "Release" : issue ? "Issue" : "PullRequest";
    std::string url = kind == "Release"
        ? fmt::format("https://api.github.com/repos/{}/releases/{}", repository, i)
        : fmt::format("https://api.github.com/repos/{}/{}/{}", repository, issue ? "issues" : "pulls", n);
    std::string id = fmt::format("{}", 9200000000 + i);
    // A notification with i divisible by 4 is read, and its read time is i / 2 steps back, so
    // never before its update: i = 8 was updated 8 minutes before now and read 4 minutes before.
    return Json { { "id", id },
        { "repository",
            Json { { "name", name }, { "full_name", repository },
                { "owner", Json { { "login", std::string(kOwner) } } } } },
        { "subject",
            Json { { "title", fmt::format("{} {} in {}", kind == "Release" ? "Release" : "Update to", n, repository) },
                { "type", kind }, { "url", url } } },
        { "reason", i % 3 == 0 ? "mention" : "subscribed" }, { "unread", i % 4 != 0 }, { "updated_at", time_before(i) },
        { "last_read_at", i % 4 == 0 ? Json(time_before(i / 2)) : Json(nullptr) },
        { "url", "https://api.github.com/notifications/threads/" + id },
        { "subscription_url", "https://api.github.com/notifications/threads/" + id + "/subscription" } };
}

Json repository_details(const std::string& repository, std::size_t r)
{
    auto slash = repository.find('/');
    // The open issue counts follow from add_issue, which closes numbers divisible by 3: of 1001 to
    // 2000 that is 333, leaving 667, and of 6 to 10 it is 6 and 9, leaving 3. The star count is an
    // unsigned subtraction, so r must not exceed 1000.
    return Json { { "name", repository.substr(slash + 1) }, { "full_name", repository },
        { "description", fmt::format("Generated repository {}.", r) }, { "language", "Rust" },
        { "default_branch", "main" }, { "stargazers_count", 1000 - r }, { "forks_count", r },
        { "subscribers_count", 10 + r }, { "open_issues_count", r == 0 ? 667 : 3 }, { "size", r == 0 ? 512000 : 64 },
        { "pushed_at", time_before(r) }, { "html_url", "https://github.com/" + repository },
        { "owner", Json { { "login", std::string(kOwner) } } }, { "license", nullptr } };
}

Json branch(const std::string& repository, const std::string& name, const std::string& commit, bool protect)
{
    return Json { { "name", name }, { "protected", protect },
        { "commit",
            Json { { "sha", commit },
                { "url", fmt::format("https://api.github.com/repos/{}/commits/{}", repository, commit) } } } };
}

} // namespace

std::unique_ptr<Data> make_large_data()
{
    auto d = std::make_unique<Data>();
    d->user = Json { { "id", "usr_01HV3K9Z6Q" }, { "name", "Mira Devlin" }, { "email", "mira@example.com" },
        { "emailVerified", true }, { "image", "https://avatars.githubusercontent.com/u/1000002?v=4" },
        { "githubLogin", kLogin }, { "role", "user" } };

    // Atlas at main: kTreeFiles files, the big pull request's base texts among them.
    std::string merge_base = sha("atlas merge base");
    std::string main_tip = sha("atlas main");
    Json atlas_repository = repository_of(kAtlas);
    BigPullRequest big = big_pull_request(atlas_repository, merge_base, main_tip);
    static constexpr std::string_view kReadme = "# atlas\n\nA generated repository of a hundred thousand files.\n";
    // One snapshot object is shared by main, both base commits and the topic branches, so the
    // large tree is held once.
    auto base = std::make_shared<Snapshot>();
    base->tree_sha = sha("atlas tree");
    base->files.emplace("README.md", FileVersion { std::string(kReadme) });
    // Stops on the number of files, not on i, and README.md takes one place. Since emplace ignores
    // a path already there and tree_path repeats after 100,000, kTreeFiles must not exceed
    // 100,001, or the loop would never end.
    for (std::size_t i = 0; base->files.size() < large::kTreeFiles; ++i) {
        std::string path = tree_path(i);
        base->files.emplace(path, FileVersion { fmt::format("// {}\npub fn item_{}() {{}}\n", path, i) });
    }
    for (const ChangedFile& file : big.files) {
        // An added file must be absent here, or it would exist before the pull request. The others
        // are assigned through [] because emplace would keep the generated text.
        if (!file.added)
            base->files[file.path] = FileVersion { file.base };
    }
    Repository& atlas = d->repositories[kAtlas];
    atlas.details = repository_details(kAtlas, 0);
    atlas.readme = std::string(kReadme);
    for (const std::string& ref : { std::string("main"), merge_base, main_tip })
        atlas.refs[ref] = base;
    // Each commit of the pull request is a layer with the head texts of the files it changed.
    std::shared_ptr<const Snapshot> layer = base;
    for (std::size_t k = 0; k < big.commit_shas.size(); ++k) {
        auto next = std::make_shared<Snapshot>();
        next->tree_sha = sha(fmt::format("atlas tree {}", k));
        next->parent = layer;
        for (std::size_t i = 0; i < big.files.size(); ++i) {
            // The same commit_of filled pr.commit_files, so the files listed for a commit are just
            // those whose texts its layer holds.
            if (commit_of(i) == k)
                next->files.emplace(big.files[i].path, FileVersion { big.files[i].head });
        }
        layer = next;
        atlas.refs[big.commit_shas[k]] = layer;
    }
    atlas.refs[std::string(kHeadRef)] = layer;
    atlas.branches.push_back(branch(kAtlas, "main", main_tip, true));
    atlas.branches.push_back(branch(kAtlas, std::string(kHeadRef), big.commit_shas.back(), false));
    // Starts at 2 because main and the head branch are already in the list, which brings it to
    // kNames entries. These branches stand at main's tip.
    for (std::size_t b = 2; b < large::kNames; ++b) {
        std::string name = fmt::format("topic/branch-{:04}", b);
        atlas.branches.push_back(branch(kAtlas, name, main_tip, false));
        atlas.refs[name] = base;
    }
    d->pull_requests[{ kAtlas, large::kPullRequest }] = std::move(big.world);

    // Pull requests and issues, newest first: atlas's, then a few of each other repository.
    std::size_t age = 0;
    const PullRequestWorld& big_pr = d->pull_requests[{ kAtlas, large::kPullRequest }];
    Json big_item = big_pr.details;
    // The erase call returns the iterator after the removed entry, so the loop has no increment of
    // its own. The details hold the comment count under another key, so it is added afterwards
    // under the list's key.
    for (auto it = big_item.begin(); it != big_item.end();) {
        static const std::set<std::string> kItemKeys = { "number", "title", "state", "created_at", "merged_at", "draft",
            "updated_at", "author", "labels", "repository" };
        it = kItemKeys.contains(it.key()) ? std::next(it) : big_item.erase(it);
    }
    big_item["comments_count"] = large::kIssueComments;
    d->pull_request_items.push_back(std::move(big_item));
    // Number 1 is the big pull request, so kListed includes it. The age runs on through the loops
    // below: number 2 gets 1, the first issue gets kListed, and the small repositories follow,
    // which keeps both lists newest first.
    for (std::uint64_t n = 2; n <= large::kListed; ++n) {
        auto [item, pr] = small_pull_request(kAtlas, n, ++age);
        d->pull_request_items.push_back(std::move(item));
        d->pull_requests[{ kAtlas, n }] = std::move(pr);
    }
    for (std::uint64_t n = large::kListed + 1; n <= 2 * large::kListed; ++n)
        add_issue(*d, kAtlas, n, ++age);
    for (std::size_t r = 1; r < large::kRepositories; ++r) {
        std::string name = repository_name(r);
        auto snapshot = std::make_shared<Snapshot>();
        snapshot->tree_sha = sha(name + " tree");
        snapshot->files.emplace("src/lib.rs", FileVersion { fmt::format("// {}\n", name) });
        Repository& repository = d->repositories[name];
        repository.details = repository_details(name, r);
        repository.refs["main"] = snapshot;
        // small_pull_request derives the same id for its base and merge base, so main's snapshot
        // is entered under this commit as well as under its name.
        repository.refs[sha(name + " main")] = snapshot;
        repository.branches.push_back(branch(name, "main", sha(name + " main"), false));
        for (std::uint64_t n = 1; n <= 5; ++n) {
            auto [item, pr] = small_pull_request(name, n, ++age);
            d->pull_request_items.push_back(std::move(item));
            d->pull_requests[{ name, n }] = std::move(pr);
        }
        for (std::uint64_t n = 6; n <= 10; ++n)
            add_issue(*d, name, n, ++age);
    }

    for (std::size_t r = 0; r < large::kRepositories; ++r) {
        std::string name = repository_name(r);
        auto slash = name.find('/');
        d->user_repositories.push_back(Json { { "owner", name.substr(0, slash) }, { "repo", name.substr(slash + 1) },
            { "full_name", name }, { "description", fmt::format("Generated repository {}.", r) },
            { "private", r % 2 == 1 }, { "updated_at", time_before(r) } });
    }
    for (std::size_t i = 0; i < large::kNotifications; ++i)
        d->notifications.push_back(notification(i));

    Json labels = Json::array();
    Json users = Json::array();
    // label_name and login wrap at kNames, so these entries cover the labels and users made above
    // from an index.
    for (std::size_t i = 0; i < large::kNames; ++i) {
        labels.push_back(Json { { "name", label_name(i) } });
        users.push_back(user(i));
    }
    d->filter_options = Json { { "labels", labels }, { "authors", users }, { "assignees", users } };
    return d;
}

} // namespace test_support::world
