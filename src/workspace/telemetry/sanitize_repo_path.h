#pragma once

// A label for a local repository path in error reports that does not reveal the path.

#include <filesystem>
#include <string>

namespace workspace::sentry_context {

struct SanitizedRepoPath {
    std::string name; // the last path component, or "repo" when there is no usable one
    std::string hash; // first 12 hex digits of the SHA-256 of the whole path text

    bool operator==(const SanitizedRepoPath&) const = default;
};

// Trailing separators are ignored for the name but not for the hash; the path is not
// normalised. Invalid UTF-8 is hashed as its lossy UTF-8 form.
[[nodiscard]] SanitizedRepoPath sanitize_repo_path(const std::filesystem::path& path);

} // namespace workspace::sentry_context
