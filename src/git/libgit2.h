#pragma once

// Ownership of libgit2 handles and the translation of its errors. Every handle this
// layer takes from libgit2 lives in one of these pointers, so no code path frees by hand.

#include "platform/base/error.h"

#include <git2.h>

#include <memory>

namespace git {

template<typename T, void (*Free)(T*)> struct Libgit2Deleter {
    void operator()(T* handle) const { Free(handle); }
};

template<typename T, void (*Free)(T*)> using Libgit2Ptr = std::unique_ptr<T, Libgit2Deleter<T, Free>>;

using RepositoryPtr = Libgit2Ptr<git_repository, git_repository_free>;
using IndexPtr = Libgit2Ptr<git_index, git_index_free>;
using TreePtr = Libgit2Ptr<git_tree, git_tree_free>;
using TreeEntryPtr = Libgit2Ptr<git_tree_entry, git_tree_entry_free>;
using BlobPtr = Libgit2Ptr<git_blob, git_blob_free>;
using CommitPtr = Libgit2Ptr<git_commit, git_commit_free>;
using ObjectPtr = Libgit2Ptr<git_object, git_object_free>;
using ReferencePtr = Libgit2Ptr<git_reference, git_reference_free>;
using DiffPtr = Libgit2Ptr<git_diff, git_diff_free>;
using StatusListPtr = Libgit2Ptr<git_status_list, git_status_list_free>;

// Initialises libgit2 once per process; every entry point of this layer calls it first.
void ensure_libgit2();

// The error libgit2 reported for the call that just returned `code` on this thread,
// as an `Error` holding libgit2's own message.
Error libgit2_error(int code);

// Turns a libgit2 return code into a result: negative codes become `libgit2_error`.
Result<void> check(int code);

} // namespace git
