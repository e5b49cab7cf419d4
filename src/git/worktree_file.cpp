/*
 * Reads, writes and removes single entries of a working tree, each named by a root and a relative
 * path. Reading checks the path's text, then the folders on the way, then the kind of entry, and
 * gives an empty optional when nothing is there. Writing makes the folders, builds the new entry
 * under a temporary name and renames it over the target, so a failed write leaves the old entry in
 * place. Removing also clears the folders it leaves empty.
 */
#include "git/worktree_file.h"

#include "git/quote.h"
#include "git/repository.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace git {
namespace {

Error os_error(int code, std::string context)
{
    return Error(std::strerror(code)).context(std::move(context));
}

// The paths of the folders on the way to `path`, outermost first.
std::vector<std::string_view> leading_folders(std::string_view path)
{
    // For "a/b/c.txt" this gives "a" and "a/b"; a path without a slash gives nothing. The views
    // point into `path` and must not outlive its characters.
    std::vector<std::string_view> out;
    for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1))
        out.push_back(path.substr(0, slash));
    return out;
}

// One write may take fewer bytes than offered, so the rest is offered again until none is left. A
// call interrupted by a signal is simply repeated.
Result<void> write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return platform::fail(std::strerror(errno));
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

Result<std::string> read_regular(const std::string& full, std::string_view path, size_t max_bytes)
{
    // Opened without blocking and checked again: the entry may have been swapped for a
    // FIFO or a link since it was looked at.
    int fd = ::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(os_error(errno, "read " + quote(full)));
    // fstat asks about the opened descriptor, so the answer holds for the file being read,
    // whatever stands at the path by now.
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return platform::fail(quote(path) + " is not a regular file");
    }
    // The reported size only guides the reservation. The file may grow during the read, so the
    // limit is enforced on the bytes received.
    std::string bytes;
    if (static_cast<uint64_t>(info.st_size) <= max_bytes)
        bytes.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            // Saved first, because close may change errno.
            int code = errno;
            ::close(fd);
            return std::unexpected(os_error(code, "read " + quote(full)));
        }
        if (count == 0)
            break;
        // Tested before appending, so the result never exceeds the limit; a file of exactly
        // max_bytes passes.
        if (bytes.size() + static_cast<size_t>(count) > max_bytes) {
            ::close(fd);
            return platform::fail(quote(path) + " is binary or too large");
        }
        bytes.append(buffer, static_cast<size_t>(count));
    }
    ::close(fd);
    return bytes;
}

Result<std::string> read_link(const std::string& full, std::string_view path, size_t max_bytes)
{
    std::string target(4096, '\0');
    for (;;) {
        ssize_t length = ::readlink(full.c_str(), target.data(), target.size());
        if (length < 0)
            return std::unexpected(os_error(errno, "read " + quote(full)));
        // readlink cuts a long target off without an error, so only a result shorter than the
        // buffer is known to be whole. A target of 4096 bytes fills the first buffer and is read
        // again with 8192.
        if (static_cast<size_t>(length) < target.size()) {
            target.resize(static_cast<size_t>(length));
            return target;
        }
        if (target.size() > max_bytes)
            return platform::fail(quote(path) + " is binary or too large");
        target.resize(target.size() * 2);
    }
}

Result<void> make_folders(std::string_view root, std::string_view path)
{
    // Outermost first, since mkdir makes one level at a time. EEXIST says only that something has
    // the name, perhaps a file or a link, so the check after the loop is needed.
    for (std::string_view folder : leading_folders(path)) {
        std::string full = join_path(root, folder);
        if (::mkdir(full.c_str(), 0777) != 0 && errno != EEXIST)
            return std::unexpected(os_error(errno, "write " + quote(full)));
    }
    if (beyond_symbolic_link(root, path))
        return platform::fail(quote(path) + " is beyond a symbolic link");
    return {};
}

// A name beside `full` that nothing else uses, for a file about to be renamed over it.
std::string temporary_sibling(const std::string& full)
{
    // The process id keeps processes apart; the atomic counter keeps calls and threads within one
    // process apart.
    static std::atomic<uint64_t> counter { 0 };
    size_t slash = full.rfind('/');
    // Without a slash, npos + 1 wraps to 0, so the folder is empty and the name is all of `full`.
    std::string_view folder = std::string_view(full).substr(0, slash + 1);
    std::string_view name = std::string_view(full).substr(slash + 1);
    // For "/r/a/b.txt", process 12 and count 0 this gives "/r/a/.b.txt.norla-12-0.tmp". Staying in
    // the same folder lets rename replace the target in one step, and cutting the name to 64 bytes
    // leaves room for the suffix.
    return fmt::format("{}.{}.norla-{}-{}.tmp", folder, name.substr(0, 64), ::getpid(), counter++);
}

Result<void> create_temporary(const std::string& temporary, const WorktreeFile& file)
{
    if (file.kind == WorktreeFileKind::SymbolicLink) {
        if (::symlink(file.bytes.c_str(), temporary.c_str()) != 0)
            return platform::fail(std::strerror(errno));
        return {};
    }
    // The process's umask is taken off these modes: with 022 they become 0755 and 0644. The mode
    // of a file being replaced is not carried over.
    mode_t mode = file.kind == WorktreeFileKind::Executable ? 0777 : 0666;
    // O_EXCL makes the call fail if anything already has the name, so an existing entry is never
    // overwritten here.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return platform::fail(std::strerror(errno));
    Result<void> written = write_all(fd, file.bytes);
    // close can report a delayed write error, so its failure counts too, but it does not replace
    // an earlier one.
    if (::close(fd) != 0 && written)
        written = platform::fail(std::strerror(errno));
    if (!written)
        ::unlink(temporary.c_str());
    return written;
}

// lstat does not follow links, so a link to a folder passes and can be replaced or removed. A
// failing lstat passes as well, which lets a new file be written.
Result<void> check_not_folder(const std::string& full, std::string_view path)
{
    struct stat info;
    if (::lstat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return platform::fail("a folder stands at " + quote(path));
    return {};
}

} // namespace

// Accepts a path only if each part between slashes is an ordinary name: "a/b" passes, while "/a",
// "a//b", "./a" and "a/../b" do not.
Result<void> check_exact_path(std::string_view path)
{
    if (path.empty())
        return platform::fail("path is empty");
    auto invalid = [&] { return platform::fail("invalid path " + quote(path)); };
    // System calls take the path as a C string and would stop at the NUL, acting on a shorter
    // path.
    if (path.find('\0') != std::string_view::npos)
        return invalid();
    size_t start = 0;
    for (;;) {
        // npos exceeds any size, so the minimum turns "no further slash" into the end of the path.
        // For "a/" the second round starts at 2, finds an empty part and refuses it.
        size_t end = std::min(path.find('/', start), path.size());
        std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return invalid();
        if (end == path.size())
            return {};
        start = end + 1;
    }
}

// True once a leading part exists but is not a folder, so a regular file there counts as well as a
// link. The last part is not examined. A failing lstat, as for a folder not made yet, ends the
// walk with false.
bool beyond_symbolic_link(std::string_view root, std::string_view path)
{
    for (std::string_view folder : leading_folders(path)) {
        struct stat info;
        if (::lstat(join_path(root, folder).c_str(), &info) != 0)
            return false;
        if (!S_ISDIR(info.st_mode))
            return true;
    }
    return false;
}

Result<std::optional<WorktreeFile>> read_worktree_file(std::string_view root, std::string_view path, size_t max_bytes)
{
    // "../outside/file" must never be read as if it were in the working tree.
    TRY(check_exact_path(path));
    if (beyond_symbolic_link(root, path))
        return std::optional<WorktreeFile>();
    std::string full = join_path(root, path);
    struct stat info;
    if (::lstat(full.c_str(), &info) != 0) {
        // ENOTDIR means that a part on the way is not a folder, so like ENOENT it counts as
        // absence and not as an error.
        if (errno == ENOENT || errno == ENOTDIR)
            return std::optional<WorktreeFile>();
        return std::unexpected(os_error(errno, "read " + quote(full)));
    }
    WorktreeFile file;
    if (S_ISLNK(info.st_mode)) {
        file.kind = WorktreeFileKind::SymbolicLink;
        file.bytes = TRY(read_link(full, path, max_bytes));
    } else if (S_ISREG(info.st_mode)) {
        if (static_cast<uint64_t>(info.st_size) > max_bytes)
            return platform::fail(quote(path) + " is binary or too large");
        // Only the owner's execute bit decides: mode 0744 is Executable, 0655 is Regular.
        file.kind = (info.st_mode & S_IXUSR) ? WorktreeFileKind::Executable : WorktreeFileKind::Regular;
        file.bytes = TRY(read_regular(full, path, max_bytes));
    } else {
        return platform::fail(quote(path) + " is not a regular file");
    }
    return std::optional<WorktreeFile>(std::move(file));
}

Result<void> write_worktree_file(std::string_view root, std::string_view path, const WorktreeFile& file)
{
    TRY(make_folders(root, path));
    std::string full = join_path(root, path);
    TRY(check_not_folder(full, path));
    std::string temporary = temporary_sibling(full);
    TRY_CONTEXT(create_temporary(temporary, file), "write " + quote(full));
    // rename replaces an existing file or link in one step, so a reader finds either the old entry
    // or the complete new one.
    if (::rename(temporary.c_str(), full.c_str()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        return std::unexpected(os_error(code, "write " + quote(full)));
    }
    return {};
}

Result<void> remove_worktree_file(std::string_view root, std::string_view path)
{
    if (beyond_symbolic_link(root, path))
        return platform::fail(quote(path) + " is beyond a symbolic link");
    std::string full = join_path(root, path);
    TRY(check_not_folder(full, path));
    if (::unlink(full.c_str()) != 0) {
        // An entry that is already gone counts as removed, and its folders are then left alone.
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        return std::unexpected(os_error(errno, "write " + quote(full)));
    }
    std::vector<std::string_view> folders = leading_folders(path);
    // Innermost first: for "a/b/c.txt" it tries "a/b", then "a", and never the root. rmdir refuses
    // a folder that still holds something, and the folders further out then cannot be empty
    // either, so the loop stops without an error.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        if (::rmdir(join_path(root, *folder).c_str()) != 0)
            break;
    }
    return {};
}

} // namespace git
