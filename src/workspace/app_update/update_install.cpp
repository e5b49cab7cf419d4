/*
 * Turns an update archive into the installed tree in one pass of checks and one swap.
 * install_update_artifact finds the root of the running program and hands it to
 * install_update_into, which makes a staging folder, lets an Extractor fill it, tests that the new
 * program is there and exchanges the two trees. Only after that succeeds are the root and program
 * name recorded, and the restart reads them to know what to execute. The record and the restart
 * hook are process-wide and guarded by one mutex. An install must therefore come before a restart
 * that has no hook set.
 */
#include "workspace/app_update/update_install.h"

#include "deferred/libarchive_deferred.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <linux/fs.h>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace workspace::app_update {
namespace {

namespace fs = std::filesystem;

// Reads errno when called, so it belongs straight after the failing call, before cleanup or
// another system call can change the value.
Error system_error(std::string message)
{
    return Error(std::strerror(errno)).context(std::move(message));
}

// The entry's path as relative components, or an error for an absolute path, "..", or an
// empty name.
Result<std::vector<std::string>> entry_components(std::string_view name)
{
    // Example: "./app//bin/" gives "app" and "bin", because empty and "." parts are dropped. A
    // ".." is refused even where it would stay inside, as in "app/../app/x", so callers can join
    // the parts without resolving anything.
    if (name.starts_with('/'))
        return platform::fail("absolute path " + std::string(name));
    std::vector<std::string> parts;
    std::size_t at = 0;
    // The bound includes the size itself, so an empty name or one ending in a slash gets a last
    // pass with an empty part. The search then finds no slash and the loop ends.
    while (at <= name.size()) {
        std::size_t slash = name.find('/', at);
        std::string_view part = name.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
        if (part == "..")
            return platform::fail("path leading out " + std::string(name));
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        if (slash == std::string_view::npos)
            break;
        at = slash + 1;
    }
    if (parts.empty())
        return platform::fail("empty path");
    return parts;
}

// Whether a link at `components` (inside the top folder) pointing at `target` stays
// inside the top folder when read as written.
bool link_stays_inside(const std::vector<std::string>& components, std::string_view target)
{
    // Purely textual: it tracks the folders below the top one as a stack and fails once ".." would
    // pop an empty stack. For the link app/lib/x the stack starts as [lib]; "../bin/y" ends as
    // [bin, y] and passes, while "../../z" empties the stack and then fails. Links that pass
    // through other links need check_links as well.
    if (target.empty() || target.starts_with('/'))
        return false;
    // Depth below the top folder of the link's own folder.
    std::vector<std::string_view> path;
    // Starts at 1 to leave out the top folder and stops before the last component, which is the
    // link's own name.
    for (std::size_t i = 1; i + 1 < components.size(); ++i)
        path.push_back(components[i]);
    std::size_t at = 0;
    while (at <= target.size()) {
        std::size_t slash = target.find('/', at);
        std::string_view part
            = target.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
        if (part == "..") {
            if (path.empty())
                return false;
            path.pop_back();
        } else if (!part.empty() && part != ".") {
            path.push_back(part);
        }
        if (slash == std::string_view::npos)
            break;
        at = slash + 1;
    }
    return true;
}

// Owns one libarchive read handle for one forward pass over an archive. A second pass needs a new
// reader, which is why counting and extracting each open their own.
struct ArchiveReader {
    archive* handle = archive_read_new();
    ~ArchiveReader() { archive_read_free(handle); }

    // A tar archive, compressed or not.
    Result<void> open(const std::filesystem::path& path)
    {
        // Any compression filter is accepted but only tar formats are enabled, so another
        // container such as zip fails to open or to yield a header.
        archive_read_support_filter_all(handle);
        archive_read_support_format_tar(handle);
        archive_read_support_format_gnutar(handle);
        if (archive_read_open_filename(handle, path.c_str(), 64 * 1024) != ARCHIVE_OK)
            return platform::fail(archive_error_string(handle) ? archive_error_string(handle) : "unreadable");
        return {};
    }
};

// Closes the descriptor on every way out of write_file, including the early error returns.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Holds the state of a single extraction: the counters, the top folder's name and the list of
// links build up and are not reset, so use a new object for each archive. It leaves partial output
// in the staging folder on failure, and install_update_into removes it.
class Extractor {
public:
    Extractor(fs::path staging, ArchiveLimits limits)
        : staging_(std::move(staging))
        , limits_(limits)
    {
    }

    // The top-level folder, extracted whole.
    Result<fs::path> extract(const fs::path& archive_path)
    {
        // Must come before the first ArchiveReader, whose handle is created by a libarchive call
        // as soon as the object exists.
        TRY(platform::deferred::load(platform::deferred::libarchive_deferred));
        TRY(check_compressed_stream(archive_path));
        TRY(count_entries(archive_path));
        ArchiveReader reader;
        TRY(reader.open(archive_path));
        archive_entry* entry = nullptr;
        while (true) {
            int status = archive_read_next_header(reader.handle, &entry);
            if (status == ARCHIVE_EOF)
                break;
            // A warning still delivers a usable header, so it is let through. Anything else except
            // the end of the archive stops the extraction.
            if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
                return platform::fail(
                    archive_error_string(reader.handle) ? archive_error_string(reader.handle) : "unreadable");
            if (++entries_ > limits_.max_entries)
                return platform::fail("more than " + std::to_string(limits_.max_entries) + " entries");
            // Entries are handled in archive order, and a later one may rely on folders or be
            // refused because of links and files made by an earlier one.
            TRY(extract_entry(reader.handle, entry));
        }
        if (top_.empty())
            return platform::fail("the archive is empty");
        TRY(check_links());
        return staging_ / top_;
    }

private:
    // A gzip stream is read to its end and its trailer's checksum and length checked: the
    // tar reader stops at the archive's end marker and never looks at them.
    static Result<void> check_compressed_stream(const fs::path& archive_path)
    {
        unsigned char magic[2] {};
        {
            std::ifstream file(archive_path, std::ios::binary);
            // Files too short for the two bytes, or not starting with the gzip signature, pass
            // here unchecked and are left to the archive reader.
            if (!file.read(reinterpret_cast<char*>(magic), 2) || magic[0] != 0x1f || magic[1] != 0x8b)
                return {};
        }
        gzFile file = ::gzopen(archive_path.c_str(), "rb");
        if (!file)
            return platform::fail("unreadable");
        std::vector<char> buffer(256 * 1024);
        int got = 0;
        // The unpacked bytes are thrown away; the reading itself makes zlib verify the stream.
        while ((got = ::gzread(file, buffer.data(), unsigned(buffer.size()))) > 0) { }
        int code = Z_OK;
        // Copied into a string before gzclose, because zlib owns the message and frees it with the
        // file.
        std::string message = ::gzerror(file, &code);
        ::gzclose(file);
        // A stream cut off midway can end with a read of 0 rather than a negative count, so the
        // stored zlib code has to be looked at too.
        if (got < 0 || (code != Z_OK && code != Z_STREAM_END))
            return platform::fail("corrupt compressed data: " + message);
        return {};
    }

    // The entries counted before anything is written, so an archive past the limit is
    // refused at once rather than after writing and syncing every entry.
    Result<void> count_entries(const fs::path& archive_path) const
    {
        ArchiveReader reader;
        TRY(reader.open(archive_path));
        archive_entry* entry = nullptr;
        std::uint64_t entries = 0;
        while (true) {
            int status = archive_read_next_header(reader.handle, &entry);
            if (status == ARCHIVE_EOF)
                return {};
            if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
                return platform::fail(
                    archive_error_string(reader.handle) ? archive_error_string(reader.handle) : "unreadable");
            // The count includes the current entry: with a limit of 3, three entries pass and the
            // fourth header is refused. Entries that extract_entry skips count as well, which
            // keeps this in step with the count in extract.
            if (++entries > limits_.max_entries)
                return platform::fail("more than " + std::to_string(limits_.max_entries) + " entries");
        }
    }

    Result<void> extract_entry(archive* reader, archive_entry* entry)
    {
        const char* raw_name = archive_entry_pathname(entry);
        // A missing name becomes an empty one, which entry_components then refuses.
        std::string name = raw_name ? raw_name : "";
        // "./", the first entry of an archive made with `tar -C dir -czf x.tar.gz .`.
        if (archive_entry_filetype(entry) == AE_IFDIR && name.find_first_not_of("./") == std::string::npos
            && !name.empty() && name.find("..") == std::string::npos)
            return {};
        auto parts = TRY(entry_components(name));
        // The first entry that is not skipped fixes the top folder's name, and every later entry
        // has to begin with the same component.
        if (top_.empty())
            top_ = parts[0];
        else if (parts[0] != top_)
            return platform::fail("second top-level entry " + name);
        // Tested before the switch on file type, which does not look at the hard link field.
        if (archive_entry_hardlink(entry))
            return platform::fail("hard link " + name);

        fs::path path = staging_;
        // Archives need not list parent folders, so missing ones are made here. Going down one
        // component at a time also lets ensure_directory test each level for a link before
        // anything is created beneath it.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            path /= parts[i];
            TRY(ensure_directory(path, 0755, name));
            if (i == 0)
                top_is_folder_ = true;
        }
        path /= parts.back();
        // Set-id and sticky bits are never installed, nor write access for others.
        mode_t mode = archive_entry_perm(entry) & 0755;
        switch (archive_entry_filetype(entry)) {
        case AE_IFDIR:
            if (parts.size() == 1)
                top_is_folder_ = true;
            // The owner keeps full access whatever the archive says, since later entries must be
            // created inside and the tree must be removable at a later update.
            return ensure_directory(path, mode | 0700, name);
        case AE_IFREG:
            if (parts.size() == 1)
                return platform::fail("top-level file " + name);
            // Example: a recorded mode of 04777 is masked to 0755, and 0444 becomes 0644 once
            // owner read and write are added.
            return write_file(reader, path, mode | 0600, name);
        case AE_IFLNK: {
            const char* target = archive_entry_symlink(entry);
            // A link as the top-level entry is refused too: the exchange needs a real folder
            // there.
            if (parts.size() == 1 || !target || !link_stays_inside(parts, target))
                return platform::fail("link leading out " + name);
            if (::symlink(target, path.c_str()) != 0)
                return std::unexpected(system_error("create " + name));
            // Remembered for check_links, because what the target resolves to can depend on
            // entries still to come.
            links_.push_back(path);
            return {};
        }
        default:
            return platform::fail("special file " + name);
        }
    }

    Result<void> ensure_directory(const fs::path& path, mode_t mode, const std::string& name)
    {
        struct stat info { };
        // lstat rather than stat, so a link to a folder does not count as a folder. A folder that
        // exists keeps its mode: if its own entry comes after its files, the mode given to it as a
        // parent stays.
        if (::lstat(path.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode))
                return {};
            // Never write through a link or over a file the archive made earlier.
            return platform::fail("path through a link or file " + name);
        }
        if (::mkdir(path.c_str(), mode) != 0)
            return std::unexpected(system_error("create " + name));
        return {};
    }

    Result<void> write_file(archive* reader, const fs::path& path, mode_t mode, const std::string& name)
    {
        // O_EXCL makes a second entry with the same path an error instead of an overwrite, and
        // also refuses a link already at that path.
        Fd out { ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode) };
        if (out.fd < 0)
            return std::unexpected(system_error("create " + name));
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        while (true) {
            int status = archive_read_data_block(reader, &block, &size, &offset);
            if (status == ARCHIVE_EOF)
                break;
            // Stricter than for headers: even a warning while reading data fails, as the content
            // might not be whole.
            if (status != ARCHIVE_OK)
                return platform::fail(
                    archive_error_string(reader) ? archive_error_string(reader) : "unreadable " + name);
            // Summed over all files and tested before the write, so the block that crosses the
            // limit never reaches the disk.
            total_ += size;
            if (total_ > limits_.max_total_bytes)
                return platform::fail("more than " + std::to_string(limits_.max_total_bytes) + " bytes unpacked");
            // Written at the offset the archive gives, so gaps between the blocks of a sparse file
            // read back as zeros. A short write counts as failure.
            if (::pwrite(out.fd, block, size, offset) != static_cast<ssize_t>(size))
                return std::unexpected(system_error("write " + name));
        }
        // fchmod: the mode given to open is narrowed by the umask.
        if (::fsync(out.fd) != 0 || ::fchmod(out.fd, mode) != 0)
            return std::unexpected(system_error("write " + name));
        return {};
    }

    // Each link checked as the file system resolves it, now that every entry exists.
    Result<void> check_links()
    {
        if (!top_is_folder_)
            return platform::fail("the top-level entry is not a folder");
        std::error_code error;
        // The root is resolved as well, otherwise a link somewhere above the staging folder would
        // make every comparison fail.
        fs::path root = fs::canonical(staging_ / top_, error);
        if (error)
            return platform::fail(error.message());
        // Catches what the textual check cannot see. Suppose app/a/b/up points to "../..", which
        // is app itself, and app/e points to "a/b/up/..". As text the second stays at a/b, but the
        // file system resolves it to the folder above app.
        for (const fs::path& link : links_) {
            fs::path resolved = fs::weakly_canonical(link, error);
            if (error)
                return platform::fail(error.message());
            // Compares whole path components, so /x/app-old is not mistaken for something inside
            // /x/app. The link is inside exactly when every component of the root has been
            // matched.
            auto [root_end, resolved_at] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
            if (root_end != root.end())
                return platform::fail("link leading out " + fs::relative(link, staging_).string());
        }
        return {};
    }

    // Must exist before extract is called; nothing here creates it.
    fs::path staging_;
    ArchiveLimits limits_;
    std::string top_;
    bool top_is_folder_ = false;
    std::uint64_t entries_ = 0;
    std::uint64_t total_ = 0;
    std::vector<fs::path> links_;
};

// Removes a folder this installation made, with what it made inside.
void remove_own_folder(const fs::path& path)
{
    // Errors are dropped: a leftover folder must neither hide the failure being reported nor turn
    // a finished install into one.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// Both paths must exist and lie on the same file system. The kernel swaps them atomically, so the
// install root never goes missing in between. Returns 0, or -1 with errno set.
int exchange_paths(const fs::path& a, const fs::path& b)
{
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE));
}

// Where the last installation put the new program: after the exchange /proc/self/exe names
// the old, removed file, so the restart cannot find the installed one from there.
struct InstalledProgram {
    fs::path root;
    std::string executable_name;
};

// Read and written only with restart_mutex held. Allocated once and never freed, so it stays valid
// while other code runs during process exit; the mutex and the hook below are kept the same way.
std::optional<InstalledProgram>& installed_program()
{
    static auto* installed = new std::optional<InstalledProgram>();
    return *installed;
}

std::mutex& restart_mutex()
{
    static auto* mutex = new std::mutex();
    return *mutex;
}

RestartHook& restart_hook()
{
    static auto* hook = new RestartHook();
    return *hook;
}

// The kernel separates arguments with NUL bytes, so "a\0\0b\0" gives "a", an empty argument and
// "b". An unreadable file gives an empty list.
std::vector<std::string> own_arguments()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t at = 0;
    while (at < all.size()) {
        std::size_t end = all.find('\0', at);
        if (end == std::string::npos)
            end = all.size();
        arguments.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return arguments;
}

void exec_installed_program()
{
    std::optional<InstalledProgram> installed;
    {
        // Copied so that the lock is released before the slower work and the exec.
        std::lock_guard lock(restart_mutex());
        installed = installed_program();
    }
    if (!installed) {
        std::fprintf(stderr, "Failed to restart: no update was installed\n");
        return;
    }
    fs::path executable = installed->root / "bin" / installed->executable_name;
    std::vector<std::string> arguments = own_arguments();
    // Keeps argv[0] present when the command line could not be read.
    if (arguments.empty())
        arguments.push_back(executable.string());
    std::vector<char*> argv;
    // The pointers refer into the strings of arguments, which must not be changed or resized from
    // here until the exec.
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // A successful exec discards the process's memory, and any buffered stdio output with it.
    std::fflush(nullptr);
    ::execv(executable.c_str(), argv.data());
    // Reached only when the exec failed; the function then returns and the old program goes on
    // running.
    std::fprintf(stderr, "Failed to restart %s: %s\n", executable.c_str(), std::strerror(errno));
}

} // namespace

Result<fs::path> running_install_root()
{
    // A relative value is ignored and the root is worked out from the executable instead.
    if (const char* root = std::getenv("NORLA_UPDATE_INSTALL_ROOT"); root && fs::path(root).is_absolute())
        return fs::path(root);
    std::error_code error;
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return std::unexpected(Error(error.message()).context("failed to resolve current executable"));
    fs::path bin = executable.parent_path();
    // For /opt/app/bin/norla the root is /opt/app. /bin/norla is refused because its root would be
    // "/", which has no place beside it for staging and cannot be exchanged.
    if (bin.filename() != "bin" || !bin.has_parent_path() || bin.parent_path() == bin.root_path())
        return platform::fail(
            "auto update requires running from an installed tree, current executable is " + executable.string());
    return bin.parent_path();
}

Result<void> install_update_artifact(const ReadyToInstallAppUpdate& ready)
{
    fs::path root = TRY(running_install_root());
    std::error_code error;
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    // A test installation (NORLA_UPDATE_INSTALL_ROOT) holds the program under its own name,
    // whatever runs the check.
    const bool test_installation = std::getenv("NORLA_UPDATE_INSTALL_ROOT") != nullptr;
    const std::string program = error || test_installation ? std::string("norla") : executable.filename().string();
    TRY(install_update_into(ready, root, {}, program));
    // Taken only after the install, which can be long, so a hook can be set meanwhile. A failed
    // install returns earlier and leaves the previous record as it was.
    std::lock_guard lock(restart_mutex());
    installed_program() = InstalledProgram { root, program };
    return {};
}

Result<void> install_update_into(const ReadyToInstallAppUpdate& ready, const fs::path& install_root,
    ArchiveLimits limits, const std::string& program)
{
    // A trailing slash survives normalising and leaves an empty filename: "/opt/app/" must become
    // "/opt/app", or the staging folder would land inside the tree. The pattern is then
    // /opt/.app-update-XXXXXX.
    fs::path root = install_root.lexically_normal();
    if (root.filename().empty())
        root = root.parent_path();
    // Beside the installed tree, so that the exchange is a rename on one file system.
    std::string pattern = (root.parent_path() / ("." + root.filename().string() + "-update-XXXXXX")).string();
    // mkdtemp writes the chosen name into its argument, so it needs a writable buffer ending in
    // NUL.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr)
        return std::unexpected(system_error("failed to create update staging folder " + root.parent_path().string()));
    fs::path staging(buffer.data());

    Extractor extractor(staging, limits);
    auto extracted = extractor.extract(ready.artifact_path);
    if (extracted) {
        // The restart runs <root>/bin/<program>: a tree without it must not replace the
        // one that works.
        const fs::path program_path = *extracted / "bin" / program;
        struct stat info { };
        // stat follows links, so bin/<program> may be a link to an executable elsewhere in the
        // tree; extract has already checked where links lead.
        if (::stat(program_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & S_IXUSR) == 0)
            extracted = platform::fail("the update holds no program bin/" + program);
    }
    if (!extracted) {
        remove_own_folder(staging);
        return std::unexpected(
            std::move(extracted).error().context("failed to extract update artifact " + ready.artifact_path.string()));
    }
    if (exchange_paths(*extracted, root) != 0) {
        // Built before the cleanup, whose own system calls could overwrite errno.
        auto error = system_error("failed to swap in the updated program at " + root.string());
        remove_own_folder(staging);
        return std::unexpected(std::move(error));
    }
    // The staging folder now holds the tree that was installed until now.
    remove_own_folder(staging);
    return {};
}

// An empty hook brings back the default of executing the installed program.
void set_restart_hook(RestartHook hook)
{
    std::lock_guard lock(restart_mutex());
    restart_hook() = std::move(hook);
}

void restart_into_installed_update()
{
    RestartHook hook;
    {
        // The hook is copied and run without the lock. exec_installed_program locks the same
        // non-recursive mutex and would deadlock otherwise, as would a hook that calls
        // set_restart_hook.
        std::lock_guard lock(restart_mutex());
        hook = restart_hook();
    }
    if (hook)
        hook();
    else
        exec_installed_program();
}

} // namespace workspace::app_update
