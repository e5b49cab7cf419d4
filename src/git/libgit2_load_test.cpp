// libgit2 is loaded by the first git call, not with the program: a start that opens no
// repository maps none of it, nor the TLS, SSH and Kerberos libraries it brings.

#include "git/libgit2.h"

#include <gtest/gtest.h>

#include <link.h>
#include <string_view>

namespace {

bool mapped(std::string_view library)
{
    struct Search {
        std::string_view library;
        bool found = false;
    } search { library };
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* search = static_cast<Search*>(data);
            if (info->dlpi_name && std::string_view(info->dlpi_name).find(search->library) != std::string_view::npos)
                search->found = true;
            return 0;
        },
        &search);
    return search.found;
}

TEST(Libgit2Load, TheFirstCallLoadsTheLibraryAndLaterCallsReachIt)
{
    // Nothing in this program has called git yet.
    ASSERT_FALSE(mapped("/libgit2.so"));
    ASSERT_FALSE(mapped("/libssh2.so"));

    ASSERT_TRUE(git::ensure_libgit2()); // its first calls: the start and a variadic option
    EXPECT_TRUE(mapped("/libgit2.so"));

    int major = 0, minor = 0, revision = 0;
    ASSERT_EQ(git_libgit2_version(&major, &minor, &revision), 0);
    EXPECT_EQ(major, LIBGIT2_VER_MAJOR);
    EXPECT_EQ(minor, LIBGIT2_VER_MINOR);
    EXPECT_EQ(revision, LIBGIT2_VER_REVISION);

    // A variadic call with a value and one with an out-parameter, each through the slot
    // the first call filled.
    ASSERT_EQ(git_libgit2_opts(GIT_OPT_SET_MWINDOW_SIZE, std::size_t { 3 } << 20), 0);
    std::size_t window = 0;
    ASSERT_EQ(git_libgit2_opts(GIT_OPT_GET_MWINDOW_SIZE, &window), 0);
    EXPECT_EQ(window, std::size_t { 3 } << 20);
}

} // namespace
