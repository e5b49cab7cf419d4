/*
 * Builds and changes git repositories for tests, mostly by running the git program and in one
 * place by calling libgit2 directly. The fixture's commands go through run_git_checked, which
 * turns a failed command into an exception, or through git_result, which hands a non-zero exit
 * back to the caller. Both set up the isolated environment before git starts. The history helpers
 * are sequences of file writes and such commands, so they depend on the branch and work tree the
 * previous step left behind. commit_deep_file instead builds its objects in memory, packs them
 * into the repository and moves the branch last.
 */
#include "tests/support/git/scratch_repo.h"

#include "git/libgit2.h"
#include "git/repository.h"
#include "tests/support/off_ui_thread.h"

#include <fmt/format.h>
#include <git2.h>
#include <git2/sys/mempack.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace git_test {
namespace fs = std::filesystem;

// Changes the environment of the whole process and does not restore it. Concurrent callers wait
// for the first one to finish; if the set-up throws, the next call tries again. Make the first
// call before other threads read the environment, since setenv is not safe beside them.
void isolate_git_environment()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Removed when the process ends.
        static const test_support::ScratchDir home_dir;
        const std::string& home = home_dir.string();
        fs::create_directories(home + "/.config");
        // A test run started from a git hook, for example, inherits GIT_DIR, which would send
        // commands to the outer repository instead of the scratch one.
        for (const char* name : { "GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY",
                 "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_CONFIG", "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_COUNT",
                 "GIT_NAMESPACE", "GIT_CEILING_DIRECTORIES", "GIT_EDITOR", "GIT_SEQUENCE_EDITOR" })
            ::unsetenv(name);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        ::setenv("GIT_CONFIG_GLOBAL", (home + "/.gitconfig").c_str(), 1);
        ::setenv("GIT_AUTHOR_NAME", std::string(kAuthorName).c_str(), 1);
        ::setenv("GIT_AUTHOR_EMAIL", std::string(kAuthorEmail).c_str(), 1);
        ::setenv("GIT_COMMITTER_NAME", std::string(kAuthorName).c_str(), 1);
        ::setenv("GIT_COMMITTER_EMAIL", std::string(kAuthorEmail).c_str(), 1);
        ::setenv("GIT_AUTHOR_DATE", "2024-01-01T12:00:00Z", 1);
        ::setenv("GIT_COMMITTER_DATE", "2024-01-01T12:00:00Z", 1);
        ::setenv("LC_ALL", "C", 1);

        // libgit2 reads its search paths once; point them at the private home as well.
        (void)git::ensure_libgit2(); // a library that cannot be loaded fails the first git call
        // All four levels, XDG included, search the home folder itself, not its .config.
        for (int level :
            { GIT_CONFIG_LEVEL_SYSTEM, GIT_CONFIG_LEVEL_XDG, GIT_CONFIG_LEVEL_GLOBAL, GIT_CONFIG_LEVEL_PROGRAMDATA })
            git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, level, home.c_str());
    });
}

// Strips from the end only: " main \n" becomes " main", and text of nothing but blanks becomes
// empty. Tabs and carriage returns stay.
std::string trim(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::string run_git_checked(std::string_view directory, const std::vector<std::string>& args)
{
    isolate_git_environment();
    // Set-up runs on the test's own thread, which is the UI thread of a page test.
    auto result = test_support::off_ui_thread([&] { return git::run_git(directory, args); });
    std::string command = "git";
    for (const auto& arg : args)
        command += " " + arg;
    // No result means that git could not be run at all; a git that ran and exited with an error is
    // handled next.
    if (!result)
        throw std::runtime_error(command + ": " + result.error().to_string());
    // Both streams go into the message because git explains some failures on standard output, such
    // as a commit with nothing to commit.
    if (!result->success())
        throw std::runtime_error(command + " failed: " + result->stderr_bytes + result->stdout_bytes);
    // Unchanged, with git's final line break; use trim before comparing it.
    return result->stdout_bytes;
}

ScratchRepo::ScratchRepo(RepoKind kind)
{
    isolate_git_environment();
    // A bare repository gets no identity in its configuration, so libgit2 code that asks for the
    // default signature there finds none.
    if (kind == RepoKind::Bare) {
        run_git_checked(path(), { "init", "--quiet", "--bare", "-b", "main" });
        return;
    }
    // The branch is named explicitly because commit_diverging later checks out "main" by that
    // name.
    run_git_checked(path(), { "init", "--quiet", "-b", "main" });
    // libgit2 takes the identity from configuration, not from the environment.
    git({ "config", "user.name", std::string(kAuthorName) });
    git({ "config", "user.email", std::string(kAuthorEmail) });
}

std::string ScratchRepo::file_path(std::string_view relative) const
{
    // Joined as plain text, so a leading "/" does not escape: "/a" gives the repository's path
    // followed by "//a". A ".." is not resolved.
    return path() + "/" + std::string(relative);
}

void ScratchRepo::write(std::string_view relative, std::string_view content) const
{
    fs::path target = file_path(relative);
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out)
        throw std::runtime_error("write " + target.string());
}

std::string ScratchRepo::read(std::string_view relative) const
{
    std::ifstream in(file_path(relative), std::ios::binary);
    if (!in)
        throw std::runtime_error("read " + file_path(relative));
    std::ostringstream content;
    // For an empty file this sets the fail bit of `content`, yet str() still returns the empty
    // string, so an empty file is no error.
    content << in.rdbuf();
    return content.str();
}

bool ScratchRepo::exists(std::string_view relative) const
{
    std::error_code ignored;
    // Does not follow links, so a dangling symbolic link counts as existing. An error other than a
    // missing path also answers true.
    return fs::symlink_status(file_path(relative), ignored).type() != fs::file_type::not_found;
}

void ScratchRepo::remove(std::string_view relative) const
{
    // A missing path is no error, and a link is removed without its target. An empty `relative`
    // names the repository folder itself.
    fs::remove_all(file_path(relative));
}

std::string ScratchRepo::git(const std::vector<std::string>& args) const
{
    return run_git_checked(path(), args);
}

// Throws only when git could not be run; a non-zero exit comes back in the result for the test to
// inspect.
git::CommandOutput ScratchRepo::git_result(const std::vector<std::string>& args) const
{
    isolate_git_environment();
    auto result = test_support::off_ui_thread([&] { return git::run_git(path(), args); });
    if (!result)
        throw std::runtime_error("run git: " + result.error().to_string());
    return *result;
}

std::string ScratchRepo::commit_all(std::string_view message) const
{
    git({ "add", "-A" });
    // Without --allow-empty an unchanged tree would make git fail and this throw; with it, writing
    // the same content twice still gives two commits.
    git({ "commit", "--quiet", "--allow-empty", "-m", std::string(message) });
    std::string id = git({ "rev-parse", "HEAD" });
    while (!id.empty() && id.back() == '\n')
        id.pop_back();
    return id;
}

std::string ScratchRepo::commit_each(const std::vector<FileCommit>& commits) const
{
    // Stays empty when `commits` is empty, as no commit is made then.
    std::string id;
    for (const auto& commit : commits) {
        write(commit.path, commit.content);
        id = commit_all(commit.message);
    }
    return id;
}

void ScratchRepo::commit_diverging(
    std::string_view path, std::string_view theirs, std::string_view ours, std::string_view branch) const
{
    // Needs at least one commit on main, or the checkout of main below finds no such branch.
    // `branch` must be new, else git fails and this throws.
    git({ "checkout", "-q", "-b", std::string(branch) });
    write(path, theirs);
    commit_all("theirs");
    // Brings back main's version of the files before `ours` is written, so both commits share the
    // same parent.
    git({ "checkout", "-q", "main" });
    write(path, ours);
    commit_all("ours");
}

git::CommandOutput ScratchRepo::merge_conflicting(
    std::string_view path, std::string_view theirs, std::string_view ours, std::string_view branch) const
{
    commit_diverging(path, theirs, ours, branch);
    // A conflicted merge exits non-zero, which git() would turn into an exception. The conflict
    // depends on the contents: equal `theirs` and `ours` merge without one.
    return git_result({ "merge", "-q", std::string(branch) });
}

ScratchRepo& ScratchRepo::add_bare_remote(std::string_view name)
{
    // A second call destroys the previous remote, so references returned earlier dangle, while its
    // name stays configured in this repository.
    remote_ = std::make_unique<ScratchRepo>(RepoKind::Bare);
    git({ "remote", "add", std::string(name), remote_->path() });
    return *remote_;
}

namespace {

void check_libgit2(int code, const char* what)
{
    // libgit2 reports errors as negative codes. Call this right after the failing call, before
    // another one can replace the last error.
    if (code >= 0)
        return;
    const git_error* error = git_error_last();
    throw std::runtime_error(std::string(what) + ": " + (error ? error->message : "libgit2 failed"));
}

} // namespace

// Builds from the bottom up, since a tree needs the ids of its entries: the blob, then folders + 1
// trees, then the commit. With `folders` 2 and `name` "f" the trees hold "f", "a" and "a", the
// path is "a/a/f", and `written` gets 1 + 3 + 1 = 5 ids, the folders + 3 reserved.
std::string commit_deep_file(const ScratchRepo& repo, std::size_t folders, std::string_view name)
{
    // The objects are made in a store in memory alone (written beside the repository's
    // own stores, each would first be looked for on disk), then packed one by one
    // (packing a commit walks its trees one call per level).
    git_odb* odb_handle = nullptr;
    check_libgit2(git_odb_new(&odb_handle), "make an object database");
    git::Owned<git_odb> odb(odb_handle);
    git_odb_backend* memory = nullptr;
    check_libgit2(git_mempack_new(&memory), "make an object store in memory");
    check_libgit2(git_odb_add_backend(odb.get(), memory, 1), "add the store in memory"); // owned by the database
    git_repository* objects_handle = nullptr;
    check_libgit2(git_repository_wrap_odb(&objects_handle, odb.get()), "wrap the object database");
    git::RepositoryPtr objects(objects_handle);
    std::vector<git_oid> written;
    written.reserve(folders + 3);

    git_oid id;
    check_libgit2(git_blob_create_from_buffer(&id, objects.get(), "deep\n", 5), "write the file");
    written.push_back(id);
    std::string entry(name);
    git_filemode_t mode = GIT_FILEMODE_BLOB;
    for (std::size_t level = 0; level <= folders; ++level) {
        git_treebuilder* builder = nullptr;
        check_libgit2(git_treebuilder_new(&builder, objects.get(), nullptr), "make a tree");
        // `id` is the child here and becomes this tree's own id once written. The first pass
        // inserts the blob under `name`; later passes insert the previous tree as "a".
        int result = git_treebuilder_insert(nullptr, builder, entry.c_str(), &id, mode);
        if (result >= 0)
            result = git_treebuilder_write(&id, builder);
        // Freed before the check, which may throw; no owner holds the builder.
        git_treebuilder_free(builder);
        check_libgit2(result, "write a tree");
        written.push_back(id);
        entry = "a";
        mode = GIT_FILEMODE_TREE;
    }
    git_tree* tree_handle = nullptr;
    check_libgit2(git_tree_lookup(&tree_handle, objects.get(), &id), "find the tree");
    git::TreePtr tree(tree_handle);
    git_signature* signature_handle = nullptr;
    // The same moment as the dates set in the environment, in seconds since the epoch with offset
    // 0.
    check_libgit2(git_signature_new(&signature_handle, std::string(kAuthorName).c_str(),
                      std::string(kAuthorEmail).c_str(), 1704110400, 0),
        "make the signature");
    git::SignaturePtr signature(signature_handle);
    git_oid commit;
    // Updates no reference: this repository is only a wrapper around the memory store. The branch
    // is moved in the real one below.
    check_libgit2(git_commit_create(&commit, objects.get(), nullptr, signature.get(), signature.get(), nullptr,
                      "Deep file", tree.get(), 0, nullptr),
        "commit");
    written.push_back(commit);

    auto opened = git::open_repository(repo.path());
    if (!opened)
        throw std::runtime_error(opened.error().to_string());
    git_packbuilder* packer = nullptr;
    // Reads the objects from memory, though the pack is written into the real repository's folder.
    check_libgit2(git_packbuilder_new(&packer, objects.get()), "make a pack");
    int result = 0;
    // The first error stops further inserts and is kept in `result`, so the packer can be freed
    // before the check throws.
    for (const git_oid& object : written)
        if (result >= 0)
            result = git_packbuilder_insert(packer, &object, nullptr);
    // git_repository_path ends in "/" and names the .git folder, or the repository itself when
    // bare, so "objects/pack" fits both.
    if (result >= 0)
        result = git_packbuilder_write(
            packer, (std::string(git_repository_path(opened->get())) + "objects/pack").c_str(), 0, nullptr, nullptr);
    git_packbuilder_free(packer);
    check_libgit2(result, "write the pack");

    git_reference* head_handle = nullptr;
    // The lookup does not resolve HEAD, so it works while the branch has no commit yet. A detached
    // HEAD has no symbolic target and throws below.
    check_libgit2(git_reference_lookup(&head_handle, opened->get(), "HEAD"), "find HEAD");
    git::ReferencePtr head(head_handle);
    const char* branch = git_reference_symbolic_target(head.get());
    if (!branch)
        throw std::runtime_error("HEAD names no branch");
    git_reference* moved_handle = nullptr;
    // Comes after the pack is written, so the branch never names an absent object. The 1 forces
    // the move if the branch already exists. `branch` points into `head`, which must still be
    // alive here.
    check_libgit2(
        git_reference_create(&moved_handle, opened->get(), branch, &commit, 1, "deep file"), "move the branch");
    git::ReferencePtr moved(moved_handle);

    std::string path;
    path.reserve(folders * 2 + name.size());
    // Two characters per folder, as reserved; with no folders the path is just `name`.
    for (std::size_t i = 0; i < folders; ++i)
        path += "a/";
    return path + std::string(name);
}

} // namespace git_test
