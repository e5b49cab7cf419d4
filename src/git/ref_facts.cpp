#include "git/ref_facts.h"

#include "git/repository.h"

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace git::branch {
namespace {

std::atomic<std::uint64_t> fact_reads { 0 };

// Bounds of the walk of `refs`, so that a damaged or hostile tree of references cannot make
// a poll endless.
constexpr std::size_t kMaxRefStamps = 20'000;
constexpr std::size_t kMaxRefDepth = 32;

// Stamps `root` and every folder and file under it, depth first, each folder's entries in
// the order of their names; false past the bounds. Walked with a stack, not recursion;
// links are stamped, never followed into.
bool stamp_tree(const std::string& root, std::vector<FileStamp>& out)
{
    struct Pending {
        std::string path;
        bool folder;
        std::size_t depth;
    };
    std::vector<Pending> stack { { root, true, 0 } };
    while (!stack.empty()) {
        Pending next = std::move(stack.back());
        stack.pop_back();
        out.push_back(stamp_file(next.path));
        if (!next.folder || !out.back().exists)
            continue;
        if (next.depth > kMaxRefDepth)
            return false;
        DIR* dir = ::opendir(next.path.c_str());
        if (!dir)
            continue;
        std::vector<std::pair<std::string, bool>> children;
        bool over = false;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            std::string child = next.path + "/" + std::string(name);
            bool is_folder = entry->d_type == DT_DIR;
            struct stat info { };
            if (entry->d_type == DT_UNKNOWN && ::lstat(child.c_str(), &info) == 0)
                is_folder = S_ISDIR(info.st_mode);
            children.emplace_back(std::move(child), is_folder);
            // Every entry waiting on the stack is stamped later.
            if (out.size() + stack.size() + children.size() > kMaxRefStamps) {
                over = true;
                break;
            }
        }
        ::closedir(dir);
        if (over)
            return false;
        std::sort(children.begin(), children.end(), std::greater<>());
        for (auto& [path, is_folder] : children)
            stack.push_back({ std::move(path), is_folder, next.depth + 1 });
    }
    return true;
}

// The readings kept, most recent last.
struct KeptFacts {
    std::string key;
    std::vector<FileStamp> stamps;
    RefFacts facts;
};

constexpr std::size_t kKeptFacts = 4;

struct KeptFactsList {
    std::mutex mutex;
    std::vector<KeptFacts> list;
};

KeptFactsList& kept_facts()
{
    // Never destroyed: a poll on the pool may still run while the process exits.
    static KeptFactsList* kept = new KeptFactsList;
    return *kept;
}

std::optional<RefFacts> find_facts(const std::string& key, const std::vector<FileStamp>& stamps)
{
    KeptFactsList& kept = kept_facts();
    std::lock_guard lock(kept.mutex);
    for (const KeptFacts& entry : kept.list)
        if (entry.key == key && entry.stamps == stamps)
            return entry.facts;
    return std::nullopt;
}

// The facts last kept for `key`, whatever their files' stamps.
std::optional<RefFacts> last_facts(const std::string& key)
{
    KeptFactsList& kept = kept_facts();
    std::lock_guard lock(kept.mutex);
    for (const KeptFacts& entry : kept.list)
        if (entry.key == key)
            return entry.facts;
    return std::nullopt;
}

void forget_facts(const std::string& key)
{
    KeptFactsList& kept = kept_facts();
    std::lock_guard lock(kept.mutex);
    std::erase_if(kept.list, [&](const KeptFacts& entry) { return entry.key == key; });
}

// Adds to the facts kept for `key` what a later reading asked for, keeping their stamps.
void keep_facts_unstamped(const std::string& key, RefFacts facts)
{
    KeptFactsList& kept = kept_facts();
    std::lock_guard lock(kept.mutex);
    for (KeptFacts& entry : kept.list)
        if (entry.key == key)
            entry.facts = std::move(facts);
}

void keep_facts(const std::string& key, std::vector<FileStamp> stamps, RefFacts facts)
{
    KeptFactsList& kept = kept_facts();
    std::lock_guard lock(kept.mutex);
    std::erase_if(kept.list, [&](const KeptFacts& entry) { return entry.key == key; });
    kept.list.push_back({ key, std::move(stamps), std::move(facts) });
    if (kept.list.size() > kKeptFacts)
        kept.list.erase(kept.list.begin());
}

Result<RefFacts> read_facts(git_repository* repo)
{
    fact_reads.fetch_add(1, std::memory_order_relaxed);
    RefFacts facts;
    if (auto branch = current_branch_status(repo))
        facts.branch_status = std::move(*branch);
    if (auto head = commit::head_commit_status(repo))
        facts.head_commit_status = *head;
    facts.has_unpublished_commits = TRY(branch_has_unpublished_commits(repo));
    if (auto head = current_head_sha(repo); head && *head)
        facts.head_sha = std::move(**head);
    if (auto stashes = list_stashes(repo))
        facts.stashes = std::move(*stashes);
    return facts;
}

} // namespace

std::optional<std::vector<FileStamp>> ref_fact_stamps(git_repository* repo)
{
    const std::string git_dir = git_directory(repo);
    const std::string common = common_directory(repo);
    std::vector<FileStamp> stamps;
    for (const char* name : { "/HEAD", "/config", "/config.worktree", "/MERGE_HEAD", "/rebase-merge", "/rebase-apply",
             "/CHERRY_PICK_HEAD", "/REVERT_HEAD" })
        stamps.push_back(stamp_file(git_dir + name));
    for (const char* name : { "/config", "/packed-refs", "/logs/refs/stash" })
        stamps.push_back(stamp_file(common + name));
    if (!stamp_tree(common + "/refs", stamps))
        return std::nullopt;
    return stamps;
}

RefFactsRead::RefFactsRead(git_repository* repo, std::string key, bool reuse, bool files_changed)
    : repo_(repo)
    , key_(std::move(key))
    , reuse_(reuse)
    , files_changed_(files_changed)
{
    if (files_changed_ || !reuse_)
        stamps_ = ref_fact_stamps(repo_);
}

Result<RefFacts> RefFactsRead::finish(bool in_progress, bool stash_message_wanted, bool revision_wanted)
{
    std::optional<RefFacts> facts;
    if (reuse_ && !in_progress)
        facts = files_changed_ ? (stamps_ ? find_facts(key_, *stamps_) : std::nullopt) : last_facts(key_);
    // None kept to reuse: stamped now, before the facts are read.
    if (!facts && !stamps_ && !in_progress)
        stamps_ = ref_fact_stamps(repo_);
    const bool keepable = stamps_ && !in_progress;
    const bool fresh = !facts;
    if (fresh)
        facts = TRY(read_facts(repo_));
    bool asked_more = false;
    if (stash_message_wanted && !facts->default_stash_message) {
        std::optional<std::string> message;
        if (auto read = default_stash_message(repo_))
            message = std::move(*read);
        facts->default_stash_message = std::move(message);
        asked_more = true;
    }
    if (revision_wanted && !facts->history_revision) {
        if (auto revision = history::current_history_revision(repo_))
            facts->history_revision = std::move(*revision);
        asked_more = true;
    }
    if (keepable && (fresh || asked_more))
        keep_facts(key_, *stamps_, *facts);
    else if (!keepable && files_changed_)
        forget_facts(key_); // what is kept no longer stands for the files, which changed
    else if (!stamps_ && asked_more)
        keep_facts_unstamped(key_, *facts);
    return std::move(*facts);
}

std::uint64_t ref_fact_reads()
{
    return fact_reads.load(std::memory_order_relaxed);
}

} // namespace git::branch
