#pragma once

// Scratch repositories for tests. Everything runs under an isolated environment set up
// once per process: a private HOME, no system or global git configuration, a fixed
// author and committer with a fixed date, so results never depend on the machine.
// Failures throw std::runtime_error, which GoogleTest reports as a test failure.

#include "git/git_program.h"
#include "tests/support/scratch_dir.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace git_test {

// Points HOME, XDG_CONFIG_HOME and git's global/system configuration (for both the `git`
// program and libgit2) at an empty private folder and sets the fixed identity. Called by
// every fixture below; call it yourself before using libgit2 without a fixture.
void isolate_git_environment();

// The fixed identity of every commit the fixtures make.
inline constexpr std::string_view kAuthorName = "Test Author";
inline constexpr std::string_view kAuthorEmail = "author@example.com";

enum class RepoKind { WorkTree, Bare };

// One commit of a scripted history: `content` written to `path`, committed as `message`.
struct FileCommit {
    std::string_view path;
    std::string_view content;
    std::string_view message;
};

class ScratchRepo {
public:
    // `git init` with branch "main" in a new temporary folder.
    explicit ScratchRepo(RepoKind kind = RepoKind::WorkTree);

    const std::string& path() const { return dir_.string(); }
    std::string file_path(std::string_view relative) const;

    // Writes `content` to the relative path, creating folders.
    void write(std::string_view relative, std::string_view content) const;
    std::string read(std::string_view relative) const;
    bool exists(std::string_view relative) const;
    // Removes a file or a whole folder.
    void remove(std::string_view relative) const;

    // Runs git in the repository; throws unless it succeeds. Returns standard output.
    std::string git(const std::vector<std::string>& args) const;
    // Runs git in the repository and returns whatever happened.
    git::CommandOutput git_result(const std::vector<std::string>& args) const;

    // `git add -A` and `git commit`; returns the new commit's id.
    std::string commit_all(std::string_view message) const;

    // Each commit in order on the current branch; returns the last one's id.
    std::string commit_each(const std::vector<FileCommit>& commits) const;

    // From the current commit on main: `theirs` of `path` committed ("theirs") on a new
    // branch `branch`, then `ours` committed ("ours") on main, which stays checked out.
    void commit_diverging(std::string_view path, std::string_view theirs, std::string_view ours,
        std::string_view branch = "theirs") const;

    // `commit_diverging`, then `branch` merged into main, which leaves `path` conflicted.
    // Returns what the merge did.
    git::CommandOutput merge_conflicting(std::string_view path, std::string_view theirs, std::string_view ours,
        std::string_view branch = "theirs") const;

    // A bare repository in its own temporary folder, added as remote `name`.
    ScratchRepo& add_bare_remote(std::string_view name = "origin");
    const ScratchRepo* remote() const { return remote_.get(); }

private:
    test_support::ScratchDir dir_;
    std::unique_ptr<ScratchRepo> remote_;
};

// Points the current branch at a new commit without parents whose tree holds one file,
// `name` below `folders` nested folders "a", and returns the file's path. The objects go
// straight into a pack (a hundred thousand loose ones take seconds to write); the work
// tree and the index are left as they are, as no checkout could hold such a path.
std::string commit_deep_file(const ScratchRepo& repo, std::size_t folders, std::string_view name);

// `text` without trailing line breaks and blanks: git's output as a value to compare.
std::string trim(std::string text);

// Runs git in `directory`; throws unless it succeeds. Returns standard output.
std::string run_git_checked(std::string_view directory, const std::vector<std::string>& args);

} // namespace git_test
