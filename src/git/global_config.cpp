#include "git/global_config.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace git {
namespace {

// The folder libgit2 searches for the global file: HOME, or the effective user's home
// from the password database when the program runs as another user than it was started by.
std::optional<std::string> global_search_folder()
{
    if (::getuid() == ::geteuid()) {
        const char* home = std::getenv("HOME");
        if (!home || !*home)
            return std::nullopt;
        return std::string(home);
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir
        || !*found->pw_dir)
        return std::nullopt;
    return std::string(found->pw_dir);
}

} // namespace

std::optional<std::string> find_global_config_path()
{
    auto folders = global_search_folder();
    if (!folders)
        return std::nullopt;
    // A search path is a list, as libgit2 reads it: folders apart by colons that no
    // backslash escapes, the first that holds the file wins.
    std::string_view rest = *folders;
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !(rest[end] == ':' && (end == 0 || rest[end - 1] != '\\')))
            ++end;
        const std::string_view folder = rest.substr(0, end);
        rest = end < rest.size() ? rest.substr(end + 1) : std::string_view();
        if (folder.empty())
            continue;
        std::string path = (std::filesystem::path(folder) / ".gitconfig").string();
        if (::access(path.c_str(), F_OK) == 0)
            return path;
    }
    return std::nullopt;
}

} // namespace git
