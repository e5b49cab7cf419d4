#pragma once

// The editor's file access: loading a repository file with what the view needs to know
// about it, modification times for the poll, and saving that never leaves a half-written
// file behind. Everything here blocks; callers run it on the pool for blocking calls
// (or, for `load_file_for_editor`, while they build an editor).

#include "platform/base/error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace editor {

// A file's modification time to the nanosecond.
struct FileTime {
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    bool operator==(const FileTime&) const = default;
};

// Why a loaded file cannot be edited.
enum class ReadOnlyReason : uint8_t {
    // Not in the working tree: the text is its index (else HEAD) version.
    MissingFromWorkTree,
    // The bytes are not UTF-8, so there is no text to edit.
    NotUtf8,
    // The file exists but could not be read.
    Unreadable,
};

// A file loaded for the editor.
struct EditorFileLoad {
    // Empty when the file is not UTF-8 or could not be read.
    std::string text;
    // The bytes as read, only when they are not UTF-8 (pages decide on a preview).
    std::optional<std::string> raw_bytes;
    std::optional<std::string> language;
    std::optional<FileTime> file_mtime;
    std::optional<FileTime> index_mtime;
    bool read_only = false;
    std::optional<ReadOnlyReason> read_only_reason;
    // The read error of an unreadable file.
    std::string error;
};

// The modification time of `path` (following links); none on any error.
std::optional<FileTime> modification_time(const std::string& path);

// `repo_root` joined with ".git/index".
std::string index_file_path(std::string_view repo_root);

// Reads `file_path` of the repository at `repo_root`. A file missing from the work tree
// takes its index text, else its HEAD text, else nothing; a file that is not UTF-8 or
// cannot be read loads with an empty text. Every such file loads read-only with its
// reason. Never fails.
EditorFileLoad load_file_for_editor(std::string_view repo_root, std::string_view file_path);

// The whole file as UTF-8 text; an error when it cannot be read or is not UTF-8.
Result<std::string> read_text_file(const std::string& path);

// Replaces the file at `path` with `text`: the text goes into a new file in the same
// folder (created exclusively) which is flushed and renamed over the target, so a failed
// write leaves the old file as it was. The file keeps its permission bits; a link is
// followed and its target replaced. A file that does not exist yet is created.
Result<void> write_file_atomically(const std::string& path, std::string_view text);

} // namespace editor
