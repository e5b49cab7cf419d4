#pragma once

// One file of a working tree, named by its exact path bytes relative to the root, read
// and written without ever following a symbolic link: neither the file itself nor any
// folder on the way, so nothing outside the working tree is read or written through it.

#include "platform/base/error.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace git {

// Larger working-tree files are not read into memory; their diffs are not shown.
inline constexpr size_t kMaxWorktreeFileBytes = size_t { 64 } << 20;

// Refuses what cannot name exactly one file of a working tree: an empty path, a leading
// or trailing slash, an empty, "." or ".." component, a NUL byte. Error "invalid path
// <quoted>" ("path is empty" for the empty one).
Result<void> check_exact_path(std::string_view path);

// Whether a folder on the way to `path` is a symbolic link, or is not a folder: what
// lies beyond it is not part of the working tree.
bool beyond_symbolic_link(std::string_view root, std::string_view path);

enum class WorktreeFileKind { Regular, Executable, SymbolicLink };

struct WorktreeFile {
    WorktreeFileKind kind = WorktreeFileKind::Regular;
    std::string bytes; // a link's target for a symbolic link
};

// The file at `path`: a regular file's bytes, or a symbolic link's target. None when
// nothing is there (or a folder on the way is missing or a link). Errors: "<quoted
// path> is binary or too large" beyond `max_bytes`; "<quoted path> is not a regular
// file" for a folder, FIFO, socket or device, which are never opened; "read <quoted
// full path>" over the OS error.
Result<std::optional<WorktreeFile>> read_worktree_file(
    std::string_view root, std::string_view path, size_t max_bytes = kMaxWorktreeFileBytes);

// Replaces whatever file or link stands at `path` by `file` in one step (a new file
// renamed over it), creating missing folders; a new regular file gets the usual mode
// under the process's umask. Errors: "<quoted path> is beyond a symbolic link"; "a
// folder stands at <quoted path>"; "write <quoted full path>" over the OS error.
Result<void> write_worktree_file(std::string_view root, std::string_view path, const WorktreeFile& file);

// Removes the file or link at `path`, and then folders left empty on the way up. A path
// that is not there is fine. Errors as for `write_worktree_file`.
Result<void> remove_worktree_file(std::string_view root, std::string_view path);

} // namespace git
