#pragma once

// What a repository's HEAD, branches, upstreams and stash say, for a reader that asks again
// and again (the Git page's poll): a reading is kept, for a few repositories, while the
// files it came from keep their stamps, so an idle repository costs a few `stat`s instead of
// a read of HEAD and every branch.

#include "git/branch.h"
#include "git/commit.h"
#include "git/file_stamp.h"
#include "git/history.h"
#include "git/stash.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct git_repository;

namespace git::branch {

struct RefFacts {
    std::optional<BranchStatus> branch_status; // none when it could not be read
    std::optional<commit::HeadCommitStatus> head_commit_status;
    bool has_unpublished_commits = false;
    std::optional<std::string> head_sha;
    std::vector<StashEntry> stashes; // empty when they could not be listed
    std::optional<std::optional<std::string>> default_stash_message; // once asked for
    std::optional<history::HistoryRevision> history_revision; // once asked for and read
};

// The files the facts are read from: HEAD, the configuration, merge, rebase, cherry-pick
// and revert state, packed-refs, the stash's log and everything under `refs`, all in the
// git folders `status::status_sources` lists for a watch. None when there are too many to
// stamp or they lie too deep: the facts are read every time then.
std::optional<std::vector<FileStamp>> ref_fact_stamps(git_repository* repo);

// One reading of the facts of `repo`, begun before the caller's other reads of it: the
// files are stamped first, so a change made during the reads shows at the next one.
class RefFactsRead {
public:
    // `key` tells the repository apart (its path). `reuse`: facts kept from an earlier
    // reading may stand for this one; `files_changed`: whether the files may have changed
    // since it (false, from a caller whose watch of the git folders saw nothing, lets the
    // kept facts stand without stamping the files).
    RefFactsRead(git_repository* repo, std::string key, bool reuse, bool files_changed = true);

    // The facts, kept ones while they still stand, else read now. While a merge or a
    // rebase is in progress (`in_progress`) they are read every time and none are kept.
    // The default stash message and the history revision are read only when wanted, once,
    // and kept for the readings after. The error of the unpublished-commits test when it
    // failed.
    Result<RefFacts> finish(bool in_progress, bool stash_message_wanted, bool revision_wanted);

private:
    git_repository* repo_;
    std::string key_;
    bool reuse_;
    bool files_changed_;
    std::optional<std::vector<FileStamp>> stamps_;
};

// How many times the facts were read rather than reused in this process; for tests.
std::uint64_t ref_fact_reads();

} // namespace git::branch
