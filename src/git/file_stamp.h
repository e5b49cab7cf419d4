#pragma once

// A file or folder as `stat` saw it: what a reader of repository files keeps beside what it
// read, to tell by stamping the files again whether a kept reading still stands. The change
// time cannot be set back by anyone, so a write always shows.

#include <cstdint>
#include <string>
#include <vector>

namespace git {

struct FileStamp {
    std::string path;
    // Folders whose times move with every lock file made in them are stamped by identity alone.
    bool identity_only = false;
    bool exists = false;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t mtime_ns = 0, ctime_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of `path` now, links followed; one that does not exist when `stat` fails.
FileStamp stamp_file(std::string path, bool identity_only = false);

// Whether every file still carries its stamp.
bool stamps_hold(const std::vector<FileStamp>& stamps);

} // namespace git
