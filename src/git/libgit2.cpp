#include "git/libgit2.h"

#include <fmt/format.h>

#include <mutex>

namespace git {

void ensure_libgit2()
{
    // Never shut down: handles may be released by static destructors after main.
    static std::once_flag once;
    std::call_once(once, [] {
        git_libgit2_init();
        // Objects are read as git itself reads them, without hashing each one again: the
        // second hash doubled the cost of every object read. zlib's checksum still
        // catches damaged pack data.
        git_libgit2_opts(GIT_OPT_ENABLE_STRICT_HASH_VERIFICATION, 0);
    });
}

Error libgit2_error(int code)
{
    const git_error* error = git_error_last();
    if (error && error->message && *error->message)
        return Error(error->message);
    return Error(fmt::format("libgit2 error {}", code));
}

Result<void> check(int code)
{
    if (code < 0)
        return std::unexpected(libgit2_error(code));
    return {};
}

std::string oid_text(const git_oid& oid)
{
    char buffer[GIT_OID_HEXSZ + 1];
    git_oid_tostr(buffer, sizeof buffer, &oid);
    return buffer;
}

} // namespace git
