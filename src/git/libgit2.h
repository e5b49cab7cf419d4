#pragma once

// Ownership of libgit2 handles and the translation of its errors. What libgit2 hands out
// through an out-parameter belongs to the caller; every such handle is taken here, by
// `take` or `take_or_null`, into an `Owned` pointer whose deleter is that type's `_free`,
// so no code path frees by hand.

#include "platform/base/error.h"

#include <git2.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace git {

// The deleter of every handle the layer takes: each type's own `_free`, named once.
// clang-format off
struct Libgit2Deleter {
    void operator()(git_repository* handle) const { git_repository_free(handle); }
    void operator()(git_index* handle) const { git_index_free(handle); }
    void operator()(git_tree* handle) const { git_tree_free(handle); }
    void operator()(git_tree_entry* handle) const { git_tree_entry_free(handle); }
    void operator()(git_blob* handle) const { git_blob_free(handle); }
    void operator()(git_commit* handle) const { git_commit_free(handle); }
    void operator()(git_object* handle) const { git_object_free(handle); }
    void operator()(git_reference* handle) const { git_reference_free(handle); }
    void operator()(git_diff* handle) const { git_diff_free(handle); }
    void operator()(git_patch* handle) const { git_patch_free(handle); }
    void operator()(git_status_list* handle) const { git_status_list_free(handle); }
    void operator()(git_remote* handle) const { git_remote_free(handle); }
    void operator()(git_revwalk* handle) const { git_revwalk_free(handle); }
    void operator()(git_branch_iterator* handle) const { git_branch_iterator_free(handle); }
    void operator()(git_annotated_commit* handle) const { git_annotated_commit_free(handle); }
    void operator()(git_rebase* handle) const { git_rebase_free(handle); }
    void operator()(git_signature* handle) const { git_signature_free(handle); }
    void operator()(git_reference_iterator* handle) const { git_reference_iterator_free(handle); }
    void operator()(git_odb* handle) const { git_odb_free(handle); }
    void operator()(git_odb_object* handle) const { git_odb_object_free(handle); }
    void operator()(git_config* handle) const { git_config_free(handle); }
    void operator()(git_config_iterator* handle) const { git_config_iterator_free(handle); }
    void operator()(git_refspec* handle) const { git_refspec_free(handle); }
};
// clang-format on

template<typename T> using Owned = std::unique_ptr<T, Libgit2Deleter>;

using RepositoryPtr = Owned<git_repository>;
using IndexPtr = Owned<git_index>;
using TreePtr = Owned<git_tree>;
using TreeEntryPtr = Owned<git_tree_entry>;
using BlobPtr = Owned<git_blob>;
using CommitPtr = Owned<git_commit>;
using ObjectPtr = Owned<git_object>;
using ReferencePtr = Owned<git_reference>;
using DiffPtr = Owned<git_diff>;
using PatchPtr = Owned<git_patch>;
using StatusListPtr = Owned<git_status_list>;
using RemotePtr = Owned<git_remote>;
using RevwalkPtr = Owned<git_revwalk>;
using BranchIteratorPtr = Owned<git_branch_iterator>;
using AnnotatedCommitPtr = Owned<git_annotated_commit>;
using RebasePtr = Owned<git_rebase>;
using SignaturePtr = Owned<git_signature>;
using ReferenceIteratorPtr = Owned<git_reference_iterator>;
using OdbPtr = Owned<git_odb>;
using OdbObjectPtr = Owned<git_odb_object>;
using ConfigPtr = Owned<git_config>;
using ConfigIteratorPtr = Owned<git_config_iterator>;
using RefspecPtr = Owned<git_refspec>;

// Loads and starts libgit2 once per process (later calls answer as the first did); every
// entry point of this layer calls it before its first libgit2 call and returns its error,
// so a library that cannot be loaded fails each git call instead of ending the process.
// Error: "could not load libgit2.so.<n> from <file>: <reason>" (`platform::deferred::load`),
// or "could not start libgit2: <its message>". The system's certificate bundle is left
// unread. Any thread.
[[nodiscard]] Result<void> ensure_libgit2();

// As `ensure_libgit2`, with the certificate bundle that libgit2's start named read into its
// TLS library: every fetch and push calls it before libgit2 may open a TLS connection and
// fails with its error, so that a bundle that cannot be read is said by the operation
// instead of by every server's certificate failing to verify. Read once; a read that
// failed is tried again by the next call. Error: `ensure_libgit2`'s, or "could not load
// the certificate bundle <file>: <libgit2's message>". Any thread.
[[nodiscard]] Result<void> ensure_libgit2_certificates();

// Makes `ensure_libgit2_certificates` read `file` in place of the bundle libgit2's start
// named (for tests: before the process' first network operation).
void set_certificate_bundle_for_testing(std::string file);

// How many times the TLS library has parsed a certificate file in this process (for
// tests).
int certificate_bundle_reads();

// The error libgit2 reported for the call that just returned `code` on this thread,
// as an `Error` holding libgit2's own message.
Error libgit2_error(int code);

// Turns a libgit2 return code into a result: negative codes become `libgit2_error`.
Result<void> check(int code);

// Calls `function(&out, arguments...)` and owns what it hands out; a negative return
// code is `libgit2_error`.
template<typename T, typename... Parameters, typename... Arguments>
Result<Owned<T>> take(int (*function)(T**, Parameters...), Arguments&&... arguments)
{
    T* raw = nullptr;
    int code = function(&raw, std::forward<Arguments>(arguments)...);
    if (code < 0)
        return std::unexpected(libgit2_error(code));
    return Owned<T>(raw);
}

// As `take` for lookups whose failure only means "not there": null on any failure.
template<typename T, typename... Parameters, typename... Arguments>
Owned<T> take_or_null(int (*function)(T**, Parameters...), Arguments&&... arguments)
{
    T* raw = nullptr;
    if (function(&raw, std::forward<Arguments>(arguments)...) < 0)
        return nullptr;
    return Owned<T>(raw);
}

// A peeled or looked-up `git_object` as the concrete type the caller asked libgit2 for
// (commit, tree, blob): those share `git_object`'s layout and `_free`.
template<typename T> Owned<T> object_as(ObjectPtr object)
{
    return Owned<T>(reinterpret_cast<T*>(object.release()));
}

// The strings a libgit2 listing (`git_tag_list`, `git_reference_list`) hands out, copied
// as bytes; libgit2's array is disposed of before returning.
template<typename... Parameters, typename... Arguments>
Result<std::vector<std::string>> take_strings(int (*function)(git_strarray*, Parameters...), Arguments&&... arguments)
{
    git_strarray array {};
    int code = function(&array, std::forward<Arguments>(arguments)...);
    if (code < 0)
        return std::unexpected(libgit2_error(code));
    std::vector<std::string> out(array.strings, array.strings + array.count);
    git_strarray_dispose(&array);
    return out;
}

// The bytes a libgit2 call writes into a `git_buf`; the buffer is disposed of before
// returning.
template<typename... Parameters, typename... Arguments>
Result<std::string> take_buffer(int (*function)(git_buf*, Parameters...), Arguments&&... arguments)
{
    git_buf buffer = GIT_BUF_INIT;
    int code = function(&buffer, std::forward<Arguments>(arguments)...);
    if (code < 0) {
        git_buf_dispose(&buffer);
        return std::unexpected(libgit2_error(code));
    }
    std::string out(buffer.ptr ? buffer.ptr : "", buffer.size);
    git_buf_dispose(&buffer);
    return out;
}

// The 40 lower-case hex digits of `oid`.
std::string oid_text(const git_oid& oid);

} // namespace git
