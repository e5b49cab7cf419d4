#include "git/interactive_rebase.h"

#include "git/git_program.h"
#include "git/quote.h"
#include "git/repository.h"
#include "git/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <unistd.h>

namespace git::interactive_rebase {
namespace {

namespace fs = std::filesystem;

Error os_error(int code, std::string context)
{
    return Error(std::strerror(code)).context(std::move(context));
}

std::string full_reference_name(const BranchRef& branch)
{
    return (branch.is_remote ? "refs/remotes/" : "refs/heads/") + branch.name;
}

Result<CommitPtr> head_commit(git_repository* repo)
{
    CommitPtr head = find_head_commit(repo);
    if (!head)
        return platform::fail("read HEAD commit");
    return head;
}

// The commit at which the walk stops; it is not listed itself. For a count of 3 the loop takes
// three first parents and ends at HEAD~3, leaving HEAD~2, HEAD~1 and HEAD on that line. For both
// branch targets it is the branch tip: hiding a commit hides its ancestors too, so the merge base
// need not be worked out here.
Result<git_oid> base_to_hide(git_repository* repo, const InteractiveRebaseTarget& target)
{
    if (const auto* last = std::get_if<LastCommits>(&target)) {
        if (last->count < 2)
            return platform::fail("interactive rebase HEAD~n requires n >= 2");
        CommitPtr commit = TRY(head_commit(repo));
        // The base has to exist as well: in a straight history of four commits a count of 3 works,
        // while 4 fails on asking for the root's parent.
        for (uint64_t step = 0; step < last->count; ++step) {
            commit = TRY_CONTEXT(take(git_commit_parent, commit.get(), 0u),
                fmt::format("HEAD~{} is outside of commit history", last->count));
        }
        return *git_commit_id(commit.get());
    }
    const BranchRef& branch = std::holds_alternative<OntoBranch>(target) ? std::get<OntoBranch>(target).branch
                                                                         : std::get<EditBranchCommits>(target).branch;
    return resolve_branch_oid(repo, branch);
}

std::string one_line_summary(git_commit* commit)
{
    std::string text;
    if (const char* summary = git_commit_summary(commit); summary && is_valid_utf8(summary))
        text = trim_unicode(summary);
    if (text.empty())
        if (const char* message = git_commit_message(commit); message && is_valid_utf8(message))
            text = trim_unicode(message);
    if (text.empty())
        text = "No commit message";
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

Result<std::vector<InteractiveRebaseCommit>> list_commits(git_repository* repo, const InteractiveRebaseTarget& target)
{
    git_oid base = TRY(base_to_hide(repo, target));
    CommitPtr head = TRY(head_commit(repo));

    RevwalkPtr walk = TRY_CONTEXT(take(git_revwalk_new, repo), "open revwalk");
    TRY_CONTEXT(
        check(git_revwalk_sorting(walk.get(), GIT_SORT_TOPOLOGICAL | GIT_SORT_REVERSE)), "configure revwalk sort");
    TRY_CONTEXT(check(git_revwalk_push(walk.get(), git_commit_id(head.get()))), "push HEAD onto revwalk");
    TRY_CONTEXT(check(git_revwalk_hide(walk.get(), &base)), "hide base commit " + oid_text(base) + " from revwalk");

    std::vector<InteractiveRebaseCommit> commits;
    git_oid oid;
    while (true) {
        int code = git_revwalk_next(&oid, walk.get());
        if (code == GIT_ITEROVER)
            break;
        TRY_CONTEXT(check(code), "read revwalk entry");
        CommitPtr commit = TRY_CONTEXT(take(git_commit_lookup, repo, &oid), "read commit");
        // Only merges inside the walked range are refused; one at or below the base is hidden and
        // does not get here. A root commit has no parents and passes.
        if (git_commit_parentcount(commit.get()) > 1)
            return platform::fail("interactive rebase does not support merge commits in this range");
        std::string id = oid_text(oid);
        commits.push_back({ id, id.substr(0, 7), one_line_summary(commit.get()) });
    }
    return commits;
}

// Equal sizes, known ids and no id twice together prove that the plan is a reordering of the
// commits, so no separate search for missing ones is needed. With commits A, B and C, the plan A,
// B, B passes the first two tests and fails on the second B.
Result<void> check_plan(
    const std::vector<InteractiveRebaseTodoEntry>& plan, const std::vector<InteractiveRebaseCommit>& commits)
{
    if (commits.empty())
        return platform::fail("no commits to rebase");
    if (plan.size() != commits.size())
        return platform::fail("interactive rebase todo does not match selected commits");
    std::set<std::string_view> seen;
    for (const auto& entry : plan) {
        bool known = std::ranges::any_of(commits, [&](const auto& commit) { return commit.id == entry.id; });
        if (!known)
            return platform::fail("interactive rebase todo contains unknown commit");
        if (!seen.insert(entry.id).second)
            return platform::fail("interactive rebase todo contains duplicate commits");
    }
    auto kept
        = std::ranges::find_if(plan, [](const auto& entry) { return entry.action != InteractiveRebaseAction::Drop; });
    if (kept == plan.end())
        return platform::fail("interactive rebase todo cannot drop all commits");
    // Squash and fixup fold into the kept commit before them, and the first kept one has none:
    // drop, squash, pick is refused at the squash.
    if (kept->action != InteractiveRebaseAction::Pick)
        return platform::fail("the first non-dropped commit must use pick");
    return {};
}

std::string_view action_word(InteractiveRebaseAction action)
{
    switch (action) {
    case InteractiveRebaseAction::Pick:
        return "pick";
    case InteractiveRebaseAction::Squash:
        return "squash";
    case InteractiveRebaseAction::Fixup:
        return "fixup";
    case InteractiveRebaseAction::Drop:
        return "drop";
    }
    // Reached only by a value outside the enumerators. With no default label, compilers can warn
    // when a new action is left out of the switch.
    return "pick";
}

// A folder only this user can enter, holding the todo file and the script for one run;
// it goes away with everything in it whatever the outcome.
class PrivateTempDir {
public:
    static Result<PrivateTempDir> create()
    {
        std::error_code error;
        fs::path base = fs::temp_directory_path(error);
        if (error)
            base = "/tmp";
        std::string pattern = (base / "norla-interactive-rebase-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so the string must be writable and
        // afterwards holds the real path. The folder is created with mode 0700.
        if (::mkdtemp(pattern.data()) == nullptr)
            return std::unexpected(os_error(errno, "create temporary folder " + quote(pattern)));
        return PrivateTempDir(std::move(pattern));
    }
    // The source is left with an empty path, which its destructor takes as nothing to remove;
    // otherwise the folder would vanish while the new owner still uses it.
    PrivateTempDir(PrivateTempDir&& other) noexcept
        : path_(std::exchange(other.path_, {}))
    {
    }
    PrivateTempDir(const PrivateTempDir&) = delete;
    PrivateTempDir& operator=(const PrivateTempDir&) = delete;
    ~PrivateTempDir()
    {
        if (path_.empty())
            return;
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    explicit PrivateTempDir(std::string path)
        : path_(std::move(path))
    {
    }
    std::string path_;
};

// Writes a new file in `dir`; refuses to reuse an existing one.
Result<std::string> write_temp_file(
    const std::string& dir, std::string_view tag, std::string_view extension, std::string_view bytes, mode_t mode)
{
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0)
        return platform::fail("system clock before unix epoch");
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    std::string path = fmt::format("{}/norla-{}-{}-{}{}", dir, tag, ::getpid(), nanos, extension);
    std::string context = "write temporary file " + quote(path);

    // The process id and time make a clash unlikely, and O_EXCL turns one into an error instead of
    // an overwrite. O_CLOEXEC keeps the descriptor out of child processes.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        return std::unexpected(os_error(errno, context));
    size_t written = 0;
    // A write may take fewer bytes than asked, so each round goes on from `written`; one
    // interrupted by a signal is tried again. Empty text makes an empty file.
    while (written < bytes.size()) {
        ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            // Saved first, because close may change errno.
            int code = errno;
            ::close(fd);
            return std::unexpected(os_error(code, context));
        }
        written += static_cast<size_t>(count);
    }
    // Some file systems report a failed write only on close, so its result counts too.
    if (::close(fd) != 0)
        return std::unexpected(os_error(errno, context));
    return path;
}

} // namespace

Result<git_oid> resolve_branch_oid(git_repository* repo, const BranchRef& branch)
{
    git_oid oid;
    TRY_CONTEXT(check(git_reference_name_to_id(&oid, repo, full_reference_name(branch).c_str())),
        "resolve branch " + quote(branch.name));
    return oid;
}

Result<std::string> resolve_merge_base(std::string_view repo_path, const BranchRef& branch)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    git_oid branch_oid = TRY(resolve_branch_oid(repo.get(), branch));
    CommitPtr head = TRY(head_commit(repo.get()));
    git_oid base;
    TRY_CONTEXT(check(git_merge_base(&base, repo.get(), git_commit_id(head.get()), &branch_oid)),
        "find merge base between HEAD and branch");
    return oid_text(base);
}

std::string target_command_arg(const InteractiveRebaseTarget& target)
{
    if (const auto* onto = std::get_if<OntoBranch>(&target))
        return full_reference_name(onto->branch);
    if (const auto* edit = std::get_if<EditBranchCommits>(&target))
        return full_reference_name(edit->branch);
    // Relies on the two branch kinds being ruled out above; a fourth kind of target would make
    // std::get throw here.
    return fmt::format("HEAD~{}", std::get<LastCommits>(target).count);
}

std::string todo_text(
    const std::vector<InteractiveRebaseTodoEntry>& plan, const std::vector<InteractiveRebaseCommit>& commits)
{
    std::string text;
    for (const auto& entry : plan) {
        auto commit = std::ranges::find_if(commits, [&](const auto& c) { return c.id == entry.id; });
        std::string summary = commit == commits.end() ? std::string() : commit->summary;
        std::erase_if(summary, [](char c) { return c == '\r' || c == '\n'; });
        text += fmt::format("{} {} {}\n", action_word(entry.action), entry.id, summary);
    }
    return text;
}

// The shell takes everything between single quotes literally except the quote itself, so each one
// closes the string, adds a double-quoted quote and opens it again.
std::string shell_single_quote(std::string_view text)
{
    std::string quoted = "'";
    for (char c : decode_lossy(text)) {
        if (c == '\'')
            quoted += "'\"'\"'";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string editor_script(std::string_view todo_path)
{
    return "#!/bin/sh\ncat " + shell_single_quote(todo_path) + " > \"$1\"\n";
}

Result<std::vector<InteractiveRebaseCommit>> list_interactive_rebase_commits(
    std::string_view repo_path, const InteractiveRebaseTarget& target)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    return list_commits(repo.get(), target);
}

Result<void> start_interactive_rebase(std::string_view repo_path, const InteractiveRebaseTarget& target,
    const std::vector<InteractiveRebaseTodoEntry>& plan)
{
    // Listing again catches a HEAD that moved since the plan was made, as a wrong size or an
    // unknown id. Both checks come before any file is written or git is run.
    auto commits = TRY(list_interactive_rebase_commits(repo_path, target));
    TRY(check_plan(plan, commits));

    std::vector<std::string> args { "rebase", "-i" };
    if (const auto* edit = std::get_if<EditBranchCommits>(&target)) {
        // The upstream argument picks the commits, and --onto says where they go. Without it they
        // would land on the branch's tip, taking in commits made there since the fork.
        args.push_back("--onto");
        args.push_back(TRY(resolve_merge_base(repo_path, edit->branch)));
    }
    args.push_back(target_command_arg(target));

    PrivateTempDir dir = TRY(PrivateTempDir::create());
    std::string todo_path
        = TRY(write_temp_file(dir.path(), "interactive-rebase-todo", ".txt", todo_text(plan, commits), 0600));
    std::string script_path
        = TRY(write_temp_file(dir.path(), "interactive-rebase-editor", ".sh", editor_script(todo_path), 0700));

    // Run through `sh` so a temporary folder mounted noexec still works; git runs the
    // editor through the shell, hence the quoting.
    std::vector<EnvironmentVariable> env {
        { "GIT_SEQUENCE_EDITOR", "sh " + shell_single_quote(script_path) },
        { "GIT_EDITOR", ":" },
    };
    // GIT_EDITOR is `:`, a command that does nothing and succeeds, so git keeps the message it
    // proposes for a squash and does not wait for a user.
    CommandOutput output = TRY_CONTEXT(run_git(repo_path, args, env), "run interactive rebase");
    if (output.success())
        return {};
    std::string details = commit::command_output_details(output);
    if (details.empty())
        return platform::fail("interactive rebase failed");
    return platform::fail("interactive rebase failed: " + details);
}

} // namespace git::interactive_rebase
