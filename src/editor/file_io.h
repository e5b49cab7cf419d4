#pragma once

// The editor's file access: loading a repository file with what the view needs to know
// about it, modification times for the poll, and saving that never leaves a half-written
// file behind. Only regular files are ever opened, so no read waits on a FIFO or a
// device, and none reads more than `git::kMaxWorktreeFileBytes`. Everything here blocks;
// callers run it on the pool for blocking calls (or, for `load_file_for_editor`, while
// they build an editor).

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

// How a symbolic link standing at the file's path is taken.
enum class LinkHandling : uint8_t {
    // As git stores it, for a file of a working tree: the link is the file and its text
    // is the path it points to. Nothing is read or written through it.
    AsStored,
    // Followed, for the user's own file kept elsewhere (a linked dotfile): it is read,
    // timed and saved at its target.
    Follow,
};

// What stood at the path when it was read.
enum class FileKind : uint8_t { Regular, SymbolicLink };

// Why a loaded file cannot be edited.
enum class ReadOnlyReason : uint8_t {
    // Not in the working tree: the text is its index (else HEAD) version.
    MissingFromWorkTree,
    // The bytes are not UTF-8, so there is no text to edit.
    NotUtf8,
    // The file exists but could not be read (also a FIFO, device, folder or a file
    // beyond the size limit, which are never opened).
    Unreadable,
    // A symbolic link taken as stored: the text is the path it points to.
    SymbolicLink,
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
    // How the file was read; the editor goes on reading, timing and saving it so.
    LinkHandling links = LinkHandling::AsStored;
};

// A file's text as read from disk.
struct FileText {
    std::string text; // a link's target for a symbolic link
    FileKind kind = FileKind::Regular;
};

// The modification time of what stands at `path` (a link's own time, or with `Follow`
// its target's); none on any error.
std::optional<FileTime> modification_time(const std::string& path, LinkHandling links = LinkHandling::AsStored);

// `repo_root` joined with ".git/index".
std::string index_file_path(std::string_view repo_root);

// Reads `file_path` of the repository at `repo_root`. A file missing from the work tree
// takes its index text, else its HEAD text, else nothing; a file that is not UTF-8 or
// cannot be read loads with an empty text; a link taken as stored loads its text. Every
// such file loads read-only with its reason. Never fails.
EditorFileLoad load_file_for_editor(
    std::string_view repo_root, std::string_view file_path, LinkHandling links = LinkHandling::AsStored);

// The whole file as UTF-8 text, or a link's text when links are taken as stored. Errors:
// "<quoted name> is not a regular file" (never opened), "… is binary or too large",
// "not valid UTF-8", or the OS error.
Result<FileText> read_text_file(const std::string& path, LinkHandling links);

// Replaces the file at `path` with `text`: the text goes into a new file in the same
// folder (created exclusively) which is flushed and renamed over the target, so a failed
// write leaves the old file as it was. The file keeps its permission bits. With `Follow`
// a link is followed and its target replaced; taken as stored, a link at `path` is left
// as it is and the save fails ("the file is a symbolic link …"), and the rename never
// writes through one that appears meanwhile. A file that does not exist yet is created.
Result<void> write_file_atomically(const std::string& path, std::string_view text, LinkHandling links);

} // namespace editor
