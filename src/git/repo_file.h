#pragma once

// A file inside a repository, named by the canonical repository root and the path of
// the file in its canonical folder. Only `RepoFile::create` makes one, so the file always
// lies inside the root.

#include "platform/base/error.h"

#include <string>
#include <string_view>

namespace git::diff {

struct RepoFile {
    std::string repo_root; // canonical absolute path of the working directory
    std::string path; // absolute, its folder canonical; a link at the path is kept as named

    bool operator==(const RepoFile&) const = default;

    // Canonicalises the root and the file's folder through the file system (the file
    // itself, which must exist, is not followed when it is a link) and checks that the
    // file lies inside the root. Errors: "canonicalize repo root <quoted>" /
    // "canonicalize file path <quoted>" over the OS error; "file path <quoted> is not
    // inside repo root <quoted>".
    static Result<RepoFile> create(std::string_view repo_root, std::string_view file_path);

    // `path` relative to `repo_root` (component-wise), or the "is not inside repo root"
    // error.
    Result<std::string> relative_path() const;
};

// `path` relative to `root` when `root` is a component-wise prefix of it.
Result<std::string> relative_to_root(std::string_view root, std::string_view path);

} // namespace git::diff
