/*
 * Loads a file for the editor and saves it back. Working tree reads go through one reader that
 * sorts the result into regular text, a link, missing or failed. Loading turns those outcomes into
 * text plus a read-only reason and falls back to the git store for a missing file; the plain
 * reader reports failures as errors instead. Saving fills a temporary file beside the target and
 * swaps it in by rename as the last step. Reading, timing and saving must use the same link
 * handling, or they would concern different files.
 */
#include "editor/file_io.h"

#include "git/repo_file.h"
#include "git/store.h"
#include "git/text.h"
#include "git/worktree_file.h"
#include "syntax/languages.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace editor {

namespace {

std::string errno_text(int error)
{
    return std::strerror(error);
}

enum class ReadFailure { Missing, Other };

struct ReadError {
    ReadFailure kind;
    std::string message;
};

// The folder and the name of `path`, as `git::read_worktree_file` takes them.
std::pair<std::string, std::string> folder_and_name(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return { ".", path };
    // For "/notes" the text before the slash is empty, so the root is named outright; "src/a.txt"
    // gives "src" and "a.txt".
    return { slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1) };
}

// Links are followed so that saving a linked file rewrites its target, never the link.
std::string resolved_target(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved))
        return resolved;
    // A file that does not exist yet keeps its path and can be created. A dangling link also lands
    // here, and the save then refuses it as a link.
    return path;
}

// What stands at `path`, read by the working tree's reader, which opens nothing but a
// regular file (looked at first, opened without blocking and looked at again) and reads
// a link's text. Followed, the link's target is read so.
std::expected<FileText, ReadError> read_bytes(const std::string& path, LinkHandling links)
{
    std::string at = path;
    if (links == LinkHandling::Follow) {
        char resolved[PATH_MAX];
        if (!::realpath(path.c_str(), resolved)) {
            // `errno` is copied before further calls can change it. A link whose target is gone
            // counts as missing, not as a read failure.
            int error = errno;
            return std::unexpected(
                ReadError { error == ENOENT ? ReadFailure::Missing : ReadFailure::Other, errno_text(error) });
        }
        at = resolved;
    }
    auto [folder, name] = folder_and_name(at);
    auto file = git::read_worktree_file(folder, name);
    if (!file)
        return std::unexpected(ReadError { ReadFailure::Other, file.error().to_string() });
    if (!*file)
        return std::unexpected(ReadError { ReadFailure::Missing, errno_text(ENOENT) });
    bool link = (*file)->kind == git::WorktreeFileKind::SymbolicLink;
    return FileText { std::move((*file)->bytes), link ? FileKind::SymbolicLink : FileKind::Regular };
}

// The text of a file that is not in the work tree: its index version, else HEAD's.
std::string text_from_git(std::string_view repo_root, std::string_view file_path)
{
    auto relative = git::diff::relative_to_root(repo_root, file_path);
    if (!relative)
        return {};
    auto bases = git::store::GitStore(std::string(repo_root)).load_bases(*relative);
    if (!bases)
        return {};
    // Presence decides, not content: a file staged as empty yields empty text and HEAD is not
    // consulted.
    if (bases->index)
        return *bases->index;
    return bases->head.value_or(std::string());
}

// The name stays in the target's folder, since a rename cannot cross file systems: "/d/a.txt"
// gives "/d/.a.txt." plus 16 hex digits and ".tmp".
std::string temporary_name(const std::string& target)
{
    static thread_local std::mt19937_64 random { std::random_device {}() };
    auto slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    return folder + "." + name + "." + suffix + ".tmp";
}

Result<void> write_all(int fd, std::string_view text)
{
    // `write` may take only part of the text, so what it took is cut off and the rest tried again.
    // An interrupted call wrote nothing and is repeated; empty text succeeds at once.
    while (!text.empty()) {
        ssize_t wrote = ::write(fd, text.data(), text.size());
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return platform::fail(errno_text(errno));
        }
        text.remove_prefix(static_cast<size_t>(wrote));
    }
    return {};
}

} // namespace

std::optional<FileTime> modification_time(const std::string& path, LinkHandling links)
{
    struct stat info { };
    int status = links == LinkHandling::Follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (status != 0)
        return std::nullopt;
    return FileTime { static_cast<int64_t>(info.st_mtim.tv_sec), static_cast<int64_t>(info.st_mtim.tv_nsec) };
}

std::string index_file_path(std::string_view repo_root)
{
    std::string path(repo_root);
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + ".git/index";
}

EditorFileLoad load_file_for_editor(std::string_view repo_root, std::string_view file_path, LinkHandling links)
{
    EditorFileLoad load;
    load.links = links;
    load.language = syntax::languages::detect_language_name_for_path(file_path);
    std::string path(file_path);
    auto bytes = read_bytes(path, links);
    // The link test comes before the UTF-8 test, so a link's target path that is not UTF-8 is
    // still shown, decoded lossily, rather than kept as raw bytes.
    if (bytes && bytes->kind == FileKind::SymbolicLink) {
        // Shown as git shows it: the path the link points to.
        load.text = git::decode_lossy(bytes->text);
        load.read_only = true;
        load.read_only_reason = ReadOnlyReason::SymbolicLink;
    } else if (bytes) {
        if (git::is_valid_utf8(bytes->text)) {
            load.text = std::move(bytes->text);
        } else {
            load.raw_bytes = std::move(bytes->text);
            load.read_only = true;
            load.read_only_reason = ReadOnlyReason::NotUtf8;
        }
    } else if (bytes.error().kind == ReadFailure::Missing) {
        load.text = text_from_git(repo_root, file_path);
        load.read_only = true;
        load.read_only_reason = ReadOnlyReason::MissingFromWorkTree;
    } else {
        load.read_only = true;
        load.read_only_reason = ReadOnlyReason::Unreadable;
        load.error = bytes.error().message;
    }
    load.file_mtime = modification_time(path, links);
    load.index_mtime = modification_time(index_file_path(repo_root));
    return load;
}

Result<FileText> read_text_file(const std::string& path, LinkHandling links)
{
    auto bytes = read_bytes(path, links);
    if (!bytes)
        return platform::fail(bytes.error().message);
    if (bytes->kind == FileKind::SymbolicLink)
        bytes->text = git::decode_lossy(bytes->text);
    else if (!git::is_valid_utf8(bytes->text))
        return platform::fail("not valid UTF-8");
    return std::move(*bytes);
}

Result<void> write_file_atomically(const std::string& path, std::string_view text, LinkHandling links)
{
    std::string target = links == LinkHandling::Follow ? resolved_target(path) : path;
    mode_t mode = 0666;
    bool existed = false;
    struct stat info { };
    if (::lstat(target.c_str(), &info) == 0) {
        // Writing through it would change another file, and replacing it would drop a
        // link the user has not seen: the save fails and the edits stay.
        if (S_ISLNK(info.st_mode))
            return platform::fail("the file is a symbolic link, which a save neither follows nor replaces");
        if (!S_ISREG(info.st_mode))
            return platform::fail("not a regular file");
        // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644
        // becomes 0644.
        mode = info.st_mode & 07777;
        existed = true;
    }
    std::string temporary = temporary_name(target);
    // `O_EXCL` makes creation fail if the name is taken instead of overwriting. Until the final
    // bits are set, a replacement for an existing file is readable by its owner alone.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, existed ? 0600 : mode);
    if (fd < 0)
        return platform::fail("create temporary file: " + errno_text(errno));
    // Serves the steps during which `fd` is open. The error is built by the caller first, so
    // closing and unlinking cannot change the `errno` it reports.
    auto cleanup = [&](Error error) -> Result<void> {
        ::close(fd);
        ::unlink(temporary.c_str());
        return std::unexpected(std::move(error));
    };
    if (auto written = write_all(fd, text); !written)
        return cleanup(std::move(written).error().context("write"));
    // The umask must not narrow an existing file's permissions.
    if (existed && ::fchmod(fd, mode) != 0)
        return cleanup(Error(errno_text(errno)).context("set permissions"));
    // Flushed before the rename, or a crash could leave the target's name on a file whose data
    // never reached the disk.
    if (::fsync(fd) != 0)
        return cleanup(Error(errno_text(errno)).context("flush"));
    // The descriptor is not closed a second time after a failed close, as its number may already
    // belong to another file; hence no `cleanup` here.
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return platform::fail("close: " + errno_text(error));
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return platform::fail("replace file: " + errno_text(error));
    }
    return {};
}

} // namespace editor
