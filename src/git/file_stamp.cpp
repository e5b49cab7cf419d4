/*
 * Takes a snapshot of the `stat` fields of a path, and later tells whether a fresh snapshot taken
 * in the same mode still equals it.
 */
#include "git/file_stamp.h"

#include <algorithm>
#include <sys/stat.h>

namespace git {

FileStamp stamp_file(std::string path, bool identity_only)
{
    FileStamp stamp { .path = std::move(path), .identity_only = identity_only };
    struct stat info { };
    if (::stat(stamp.path.c_str(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    // Size and times stay zero in this mode, so two such stamps are equal whenever path, device
    // and inode agree.
    if (identity_only)
        return stamp;
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.mtime_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    stamp.ctime_ns = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
    return stamp;
}

bool stamps_hold(const std::vector<FileStamp>& stamps)
{
    // An empty list holds, and so does a path that was absent then and is absent now.
    return std::ranges::all_of(
        stamps, [](const FileStamp& stamp) { return stamp_file(stamp.path, stamp.identity_only) == stamp; });
}

} // namespace git
