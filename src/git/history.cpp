#include "git/history.h"

#include "git/commit_graph.h"
#include "git/commit_graph_cache.h"
#include "git/quote.h"
#include "git/repository.h"
#include "git/text.h"

#include <git2/sys/odb_backend.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <queue>
#include <unordered_map>

namespace git::history {
namespace {

void sort_unique(std::vector<std::string>& texts)
{
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

Result<void> add_branch_labels(git_repository* repo, git_branch_t kind, LabelMap& map)
{
    for (BranchHandle& branch : TRY(list_branch_handles(repo, kind))) {
        if (branch.name.empty() || !is_valid_utf8(branch.name))
            continue;
        if (kind == GIT_BRANCH_REMOTE && is_remote_head_alias(branch.name))
            continue;
        const git_oid* target = git_reference_target(branch.ref.get());
        if (!target)
            continue;
        insert_ref_label(map, oid_text(*target), std::move(branch.name));
    }
    return {};
}

HistoryCommitNode make_node(const git_commit* commit, std::vector<std::string> labels)
{
    HistoryCommitNode node;
    node.id = oid_text(*git_commit_id(commit));
    node.short_id = node.id.substr(0, 7);
    const char* summary = git_commit_summary(const_cast<git_commit*>(commit));
    if (summary && is_valid_utf8(summary)) {
        for (const char* c = summary; *c; ++c) {
            if (*c != '\r' && *c != '\n')
                node.summary += *c;
        }
    } else {
        node.summary = "No commit message";
    }
    const git_signature* author = git_commit_author(commit);
    node.author = author && author->name && is_valid_utf8(author->name) ? author->name : "Unknown";
    for (unsigned i = 0; i < git_commit_parentcount(commit); ++i)
        node.parent_ids.push_back(oid_text(*git_commit_parent_id(commit, i)));
    sort_unique(labels);
    node.labels = std::move(labels);
    return node;
}

struct CommitDiff {
    CommitPtr commit;
    TreePtr tree;
    DiffPtr diff;
};

Result<CommitDiff> commit_diff(git_repository* repo, std::string_view commit_id)
{
    std::string id(commit_id);
    git_oid oid;
    TRY_CONTEXT(check(git_oid_fromstr(&oid, id.c_str())), "invalid oid " + id);
    CommitDiff out;
    out.commit = TRY_CONTEXT(take(git_commit_lookup, repo, &oid), "find commit " + id);
    out.tree = TRY_CONTEXT(take(git_commit_tree, out.commit.get()), "read commit tree");

    TreePtr old_tree;
    if (git_commit_parentcount(out.commit.get()) > 0) {
        if (CommitPtr parent = take_or_null(git_commit_parent, out.commit.get(), 0u))
            old_tree = take_or_null(git_commit_tree, parent.get());
    }
    out.diff = TRY_CONTEXT(
        take(git_diff_tree_to_tree, repo, old_tree.get(), out.tree.get(), nullptr), "compute commit diff");
    git_diff_find_options find;
    git_diff_find_options_init(&find, GIT_DIFF_FIND_OPTIONS_VERSION);
    find.flags = GIT_DIFF_FIND_RENAMES | GIT_DIFF_FIND_COPIES;
    (void)git_diff_find_similar(out.diff.get(), &find);
    return out;
}

Result<std::pair<std::string, std::optional<std::string>>> load_commit_file_content(
    git_repository* repo, git_tree* tree, const std::string& path)
{
    TreeEntryPtr entry = find_tree_entry(tree, path);
    if (!entry)
        return std::pair<std::string, std::optional<std::string>> {};
    BlobPtr blob = TRY_CONTEXT(take(git_blob_lookup, repo, git_tree_entry_id(entry.get())), "load blob from commit");
    std::string bytes(static_cast<const char*>(git_blob_rawcontent(blob.get())), git_blob_rawsize(blob.get()));
    if (is_valid_utf8(bytes))
        return std::pair<std::string, std::optional<std::string>> { std::move(bytes), std::nullopt };
    return std::pair<std::string, std::optional<std::string>> { std::string(), std::move(bytes) };
}

struct OidHash {
    size_t operator()(const git_oid& oid) const
    {
        size_t out;
        std::memcpy(&out, oid.id, sizeof out);
        return out;
    }
};

struct OidEqual {
    bool operator()(const git_oid& a, const git_oid& b) const { return git_oid_equal(&a, &b); }
};

// The parents of commits read straight from the object store's backends, past libgit2's
// object cache and its hash check (git reads its objects the same way): a walk over the
// whole history reads every commit once, and caching them all costs more than reading.
// Whatever a backend cannot give as a plain commit goes through libgit2's own lookup,
// with its refresh of new packs and its errors.
class CommitParentReader {
public:
    explicit CommitParentReader(git_repository* repo)
        : repo_(repo)
    {
        odb_ = take_or_null(git_repository_odb, repo);
    }

    Result<void> read(const git_oid& id, std::vector<git_oid>& parents)
    {
        parents.clear();
        if (read_from_backends(id, parents))
            return {};
        parents.clear();
        CommitPtr commit = TRY(take(git_commit_lookup, repo_, &id));
        for (unsigned i = 0; i < git_commit_parentcount(commit.get()); ++i)
            parents.push_back(*git_commit_parent_id(commit.get(), i));
        return {};
    }

private:
    bool read_from_backends(const git_oid& id, std::vector<git_oid>& parents)
    {
        if (!odb_)
            return false;
        for (size_t i = 0; i < git_odb_num_backends(odb_.get()); ++i) {
            git_odb_backend* backend = nullptr;
            if (git_odb_get_backend(&backend, odb_.get(), i) < 0 || !backend->read)
                continue;
            void* data = nullptr;
            size_t size = 0;
            git_object_t type = GIT_OBJECT_INVALID;
            if (backend->read(&data, &size, &type, backend, &id) < 0)
                continue;
            const bool parsed = type == GIT_OBJECT_COMMIT
                && parse_parents(std::string_view(static_cast<const char*>(data), size), parents);
            git_odb_backend_data_free(backend, data);
            return parsed;
        }
        return false;
    }

    // A commit starts with its tree and then its parents, one line each.
    static bool parse_parents(std::string_view commit, std::vector<git_oid>& parents)
    {
        auto take_line = [&](std::string_view key, git_oid* oid) {
            const size_t length = key.size() + GIT_OID_HEXSZ + 1;
            if (commit.size() < length || !commit.starts_with(key) || commit[length - 1] != '\n')
                return false;
            git_oid parsed;
            if (git_oid_fromstrn(&parsed, commit.data() + key.size(), GIT_OID_HEXSZ) < 0)
                return false;
            if (oid)
                *oid = parsed;
            commit.remove_prefix(length);
            return true;
        };
        if (!take_line("tree ", nullptr))
            return false;
        git_oid parent;
        while (take_line("parent ", &parent))
            parents.push_back(parent);
        return !commit.starts_with("parent ");
    }

    git_repository* repo_;
    OdbPtr odb_;
};

// `git rev-list --topo-order`'s order, read lazily. Like git, the walk keeps a stack of
// released commits: a commit is released once its last child has been emitted, and the
// parents of an emitted commit are pushed in order. Every child of a commit lies above it
// in the commit-graph's levels, so once each commit at or above a commit's level has had
// its parents read, all of that commit's children are counted. Commits missing from the
// graph (made since it was written), and every commit when there is no graph, count as
// above all of it: they are all read before any commit of the graph is released. A graph
// that contradicts itself stops the walk.
class TopoWalk {
public:
    TopoWalk(git_repository* repo, const commit_graph::CommitGraph* graph)
        : parents_reader_(repo)
        , graph_(graph)
    {
    }

    Result<void> start(const git_oid& head)
    {
        entry_for(head).released = true;
        ready_.push_back(head);
        return {};
    }

    // The next commit, or none at the end of the history (or once contradicted()).
    Result<std::optional<git_oid>> next()
    {
        if (ready_.empty() || contradicted_)
            return std::optional<git_oid> {};
        const git_oid id = ready_.back();
        ready_.pop_back();
        const Entry& entry = entries_.at(id); // map nodes stay where they are
        TRY(expand_down_to(entry.generation));
        for (const git_oid& parent_id : entry.parents) {
            TRY(expand_down_to(entries_.at(parent_id).generation));
            Entry& parent = entries_.at(parent_id);
            if (parent.unemitted_children == 0) {
                contradicted_ = true;
                break;
            }
            if (--parent.unemitted_children == 0) {
                parent.released = true;
                ready_.push_back(parent_id);
            }
        }
        return std::optional<git_oid> { id };
    }

    // The graph's levels or parents disagree with each other: the order is not to be used.
    bool contradicted() const { return contradicted_; }

    // The parents the walk read for an emitted commit.
    const std::vector<git_oid>& parents_of(const git_oid& id) const { return entries_.at(id).parents; }

private:
    static constexpr std::uint64_t kAboveGraph = UINT64_MAX;

    struct Entry {
        std::uint64_t generation = kAboveGraph;
        std::optional<std::uint32_t> position;
        std::vector<std::uint32_t> graph_parents; // as the graph records them
        std::vector<git_oid> parents;
        std::uint32_t unemitted_children = 0; // among the children read so far
        bool released = false;
    };

    struct Unexpanded {
        std::uint64_t generation;
        git_oid id;
        bool operator<(const Unexpanded& other) const { return generation < other.generation; }
    };

    // The entry of a commit known by its id (HEAD, a parent read from the objects).
    Entry& entry_for(const git_oid& id)
    {
        auto found = entries_.find(id);
        if (found != entries_.end())
            return found->second;
        Entry entry;
        if (graph_) {
            auto position = graph_->find(id.id);
            if (!position)
                contradicted_ = true;
            else if (*position)
                take_from_graph(entry, **position);
        }
        return add(id, std::move(entry));
    }

    // The entry of the commit at `position` of the graph, whose id the graph tells; none
    // when the graph cannot be read there or holds that id at another position too.
    Entry* entry_at(std::uint32_t position, git_oid& id)
    {
        auto commit = graph_->commit(position);
        if (!commit)
            return nullptr;
        std::memcpy(id.id, commit->oid.data(), commit_graph::kOidSize);
        auto found = entries_.find(id);
        if (found != entries_.end())
            return found->second.position == position ? &found->second : nullptr;
        Entry entry;
        fill_from_graph(entry, position, std::move(*commit));
        return &add(id, std::move(entry));
    }

    void take_from_graph(Entry& entry, std::uint32_t position)
    {
        auto commit = graph_->commit(position);
        if (!commit) {
            contradicted_ = true;
            return;
        }
        fill_from_graph(entry, position, std::move(*commit));
    }

    void fill_from_graph(Entry& entry, std::uint32_t position, commit_graph::GraphCommit commit)
    {
        entry.position = position;
        entry.generation = commit.generation;
        entry.graph_parents = std::move(commit.parents);
        if (entry.generation == 0) // levels not computed by the writer
            contradicted_ = true;
    }

    Entry& add(const git_oid& id, Entry entry)
    {
        unexpanded_.push({ entry.generation, id });
        return entries_.emplace(id, std::move(entry)).first->second;
    }

    // Reads the parents of every commit at or above `generation`, so that every commit
    // at that level or below has counted all of its children.
    Result<void> expand_down_to(std::uint64_t generation)
    {
        while (!unexpanded_.empty() && unexpanded_.top().generation >= generation && !contradicted_) {
            const git_oid id = unexpanded_.top().id;
            unexpanded_.pop();
            TRY(expand(id));
        }
        return {};
    }

    Result<void> expand(const git_oid& id)
    {
        std::vector<git_oid> parents;
        const Entry& entry = entries_.at(id);
        const std::uint64_t generation = entry.generation;
        if (entry.position) {
            for (std::uint32_t position : entry.graph_parents) { // map nodes stay where they are
                git_oid parent;
                if (!entry_at(position, parent)) {
                    contradicted_ = true;
                    return {};
                }
                parents.push_back(parent);
            }
        } else {
            TRY(parents_reader_.read(id, parents));
        }
        for (const git_oid& parent_id : parents) {
            Entry& parent = entry_for(parent_id);
            if (parent.released || (parent.generation >= generation && generation != kAboveGraph))
                contradicted_ = true;
            ++parent.unemitted_children;
        }
        entries_.at(id).parents = std::move(parents);
        return {};
    }

    CommitParentReader parents_reader_;
    const commit_graph::CommitGraph* graph_;
    std::unordered_map<git_oid, Entry, OidHash, OidEqual> entries_;
    std::priority_queue<Unexpanded> unexpanded_;
    std::vector<git_oid> ready_;
    bool contradicted_ = false;
};

// The commit-graph of the repository when there is one that tells the parents git itself
// would see: git sets it aside where grafts, replacements or a shallow clone rewrite them.
std::shared_ptr<const commit_graph::CommitGraph> usable_commit_graph(git_repository* repo)
{
    const std::filesystem::path common = git_repository_commondir(repo);
    std::error_code error;
    if (std::filesystem::exists(common / "shallow", error)
        || std::filesystem::exists(common / "info" / "grafts", error))
        return nullptr;
    ReferenceIteratorPtr replacements = take_or_null(git_reference_iterator_glob_new, repo, "refs/replace/*");
    if (!replacements)
        return nullptr;
    git_reference* raw = nullptr;
    int code = git_reference_next(&raw, replacements.get());
    ReferencePtr replacement(raw);
    if (code != GIT_ITEROVER)
        return nullptr;
    return commit_graph::load_cached(common / "objects");
}

// At most `limit` commits from `head` in walk order. With `graph`, about as many commits
// are read as the page shows; without it the whole history is read. None when the graph
// disagrees with itself or with the commits of the page.
Result<std::optional<std::vector<git_oid>>> topological_page(
    git_repository* repo, const commit_graph::CommitGraph* graph, const git_oid& head, unsigned limit)
{
    TopoWalk walk(repo, graph);
    TRY(walk.start(head));
    std::vector<git_oid> order;
    while (order.size() < limit) {
        std::optional<git_oid> next = TRY(walk.next());
        if (walk.contradicted())
            return std::optional<std::vector<git_oid>> {};
        if (!next)
            break;
        order.push_back(*next);
    }
    if (!graph)
        return std::optional { std::move(order) };
    for (const git_oid& id : order) {
        CommitPtr commit = TRY(take(git_commit_lookup, repo, &id));
        const auto& parents = walk.parents_of(id);
        if (parents.size() != git_commit_parentcount(commit.get()))
            return std::optional<std::vector<git_oid>> {};
        for (unsigned i = 0; i < parents.size(); ++i) {
            if (!git_oid_equal(&parents[i], git_commit_parent_id(commit.get(), i)))
                return std::optional<std::vector<git_oid>> {};
        }
    }
    return std::optional { std::move(order) };
}

} // namespace

std::optional<std::pair<git_oid, std::string>> head_target(git_repository* repo)
{
    ReferencePtr head = take_or_null(git_repository_head, repo);
    if (!head)
        return std::nullopt;
    git_oid id;
    if (const git_oid* direct = git_reference_target(head.get())) {
        id = *direct;
    } else {
        ObjectPtr peeled = take_or_null(git_reference_peel, head.get(), GIT_OBJECT_COMMIT);
        if (!peeled)
            return std::nullopt;
        id = *git_object_id(peeled.get());
    }
    std::string label = "HEAD";
    if (git_reference_is_branch(head.get())) {
        const char* name = git_reference_shorthand(head.get());
        if (name && *name)
            label = std::string("HEAD -> ") + name;
    }
    return std::pair { id, label };
}

Result<LabelMap> refs_by_oid(git_repository* repo)
{
    LabelMap map;
    TRY(add_branch_labels(repo, GIT_BRANCH_LOCAL, map));
    TRY(add_branch_labels(repo, GIT_BRANCH_REMOTE, map));
    return map;
}

void insert_ref_label(LabelMap& map, const std::string& id, std::string label)
{
    if (label.empty())
        return;
    map[id].push_back(std::move(label));
}

Result<std::vector<HistoryCommitNode>> list_commit_history(std::string_view repo_path, unsigned limit)
{
    if (limit == 0)
        return std::vector<HistoryCommitNode> {};
    // Kept open between pages: opening again would map the pack index and the pack anew.
    RepositoryLease repo = TRY(lease_repository(repo_path));
    LabelMap labels = TRY(refs_by_oid(repo.get()));

    auto head = head_target(repo.get());
    if (!head)
        return std::vector<HistoryCommitNode> {};
    std::optional<std::vector<git_oid>> order;
    if (auto graph = usable_commit_graph(repo.get()))
        order = TRY(topological_page(repo.get(), graph.get(), head->first, limit));
    if (!order)
        order = TRY(topological_page(repo.get(), nullptr, head->first, limit));
    if (!order) // only a commit that is its own ancestor could do this
        return platform::fail("the history of " + quote(repo_path) + " runs in a circle");
    insert_ref_label(labels, oid_text(head->first), head->second);

    std::vector<HistoryCommitNode> nodes;
    nodes.reserve(order->size());
    for (const git_oid& oid : *order) {
        CommitPtr commit = take_or_null(git_commit_lookup, repo.get(), &oid);
        if (!commit)
            continue;
        std::vector<std::string> commit_labels;
        if (auto entry = labels.find(oid_text(oid)); entry != labels.end()) {
            commit_labels = std::move(entry->second);
            labels.erase(entry);
        }
        nodes.push_back(make_node(commit.get(), std::move(commit_labels)));
    }
    return nodes;
}

Result<HistoryRevision> current_history_revision(std::string_view repo_path)
{
    RepositoryLease repo = TRY(lease_repository(repo_path));
    return current_history_revision(repo.get());
}

Result<HistoryRevision> current_history_revision(git_repository* repo)
{
    HistoryRevision revision;
    if (auto head = head_target(repo)) {
        revision.head_id = oid_text(head->first);
        revision.head_label = head->second;
    }
    LabelMap labels = TRY(refs_by_oid(repo));
    for (auto& [id, texts] : labels)
        revision.labels.insert(revision.labels.end(), texts.begin(), texts.end());
    sort_unique(revision.labels);
    return revision;
}

std::optional<CommitChangedFile> commit_changed_file_from_delta(const git_diff_delta& delta)
{
    CommitChangeStatus status;
    switch (delta.status) {
    case GIT_DELTA_ADDED:
        status = CommitChangeStatus::Added;
        break;
    case GIT_DELTA_DELETED:
        status = CommitChangeStatus::Deleted;
        break;
    case GIT_DELTA_MODIFIED:
        status = CommitChangeStatus::Modified;
        break;
    case GIT_DELTA_RENAMED:
        status = CommitChangeStatus::Renamed;
        break;
    case GIT_DELTA_COPIED:
        status = CommitChangeStatus::Copied;
        break;
    case GIT_DELTA_TYPECHANGE:
        status = CommitChangeStatus::Typechange;
        break;
    case GIT_DELTA_CONFLICTED:
        status = CommitChangeStatus::Conflicted;
        break;
    default:
        return std::nullopt;
    }
    auto side = [](const git_diff_file& file) -> std::optional<std::string> {
        if (!file.path)
            return std::nullopt;
        return decode_lossy(file.path);
    };
    std::optional<std::string> old_side = side(delta.old_file);
    std::optional<std::string> new_side = side(delta.new_file);
    std::optional<std::string> path
        = status == CommitChangeStatus::Deleted ? (old_side ? old_side : new_side) : (new_side ? new_side : old_side);
    if (!path)
        return std::nullopt;
    CommitChangedFile file { *path, std::nullopt, status };
    if (old_side && std::filesystem::path(*old_side) != std::filesystem::path(*path))
        file.old_path = old_side;
    return file;
}

Result<std::vector<CommitChangedFile>> list_commit_changed_files(std::string_view repo_path, std::string_view commit_id)
{
    RepositoryLease repo = TRY(lease_repository(repo_path));
    CommitDiff diff = TRY(commit_diff(repo.get(), commit_id));
    std::vector<CommitChangedFile> files;
    for (size_t i = 0; i < git_diff_num_deltas(diff.diff.get()); ++i) {
        if (auto file = commit_changed_file_from_delta(*git_diff_get_delta(diff.diff.get(), i)))
            files.push_back(std::move(*file));
    }
    return files;
}

std::string normalize_path(std::string_view path)
{
    std::string out = decode_lossy(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

Result<CommitFileDiff> load_commit_file_diff(
    std::string_view repo_path, std::string_view commit_id, std::string_view file_path)
{
    RepositoryLease repo = TRY(lease_repository(repo_path));
    CommitDiff diff = TRY(commit_diff(repo.get(), commit_id));
    std::string wanted = normalize_path(file_path);
    for (size_t i = 0; i < git_diff_num_deltas(diff.diff.get()); ++i) {
        auto file = commit_changed_file_from_delta(*git_diff_get_delta(diff.diff.get(), i));
        if (!file || normalize_path(file->path) != wanted)
            continue;
        CommitFileDiff out;
        PatchPtr patch = TRY_CONTEXT(take(git_patch_from_diff, diff.diff.get(), i), "build patch from diff");
        // A binary file has no text patch to show; its bytes come with the content.
        if (patch && !(git_patch_get_delta(patch.get())->flags & GIT_DIFF_FLAG_BINARY))
            out.patch = decode_lossy(TRY_CONTEXT(take_buffer(git_patch_to_buf, patch.get()), "serialize patch"));
        auto content = TRY(load_commit_file_content(repo.get(), diff.tree.get(), file->path));
        out.content_text = std::move(content.first);
        out.binary_content = std::move(content.second);
        out.file = std::move(*file);
        return out;
    }
    return platform::fail("commit " + std::string(commit_id) + " does not change path " + quote(file_path));
}

} // namespace git::history
