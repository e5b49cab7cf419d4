/*
 * Checks how the data folder is chosen from the environment and how private folders are made,
 * reused or refused. The first test changes this process's environment and puts it back; the
 * others work inside a scratch directory.
 */
#include "workspace/core/app_data_dir.h"

#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

using workspace::app_profile::AppProfile;

// No value removes the variable, while an empty string sets it to empty; the cases below need
// both.
void set_or_unset(const char* name, const std::optional<std::string>& value)
{
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

TEST(AppDataDir, FollowsXdgDataHomeThenHome)
{
    struct Case {
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        AppProfile profile;
        std::optional<std::string> expected;
    };
    // A relative or empty XDG_DATA_HOME falls through to HOME, and a relative HOME then leaves no
    // directory at all.
    const Case cases[] = {
        { "/data", "/home/u", AppProfile::Production, "/data/norla" },
        { "/data", "/home/u", AppProfile::Dev, "/data/norla.dev" },
        { "relative", "/home/u", AppProfile::Production, "/home/u/.local/share/norla" },
        { "", "/home/u", AppProfile::Production, "/home/u/.local/share/norla" },
        { std::nullopt, "/home/u", AppProfile::Dev, "/home/u/.local/share/norla.dev" },
        { std::nullopt, "home", AppProfile::Production, std::nullopt },
        { std::nullopt, std::nullopt, AppProfile::Production, std::nullopt },
    };
    const char* saved_xdg = std::getenv("XDG_DATA_HOME");
    const char* saved_home = std::getenv("HOME");
    // Copied into strings because the pointers from getenv may stop being valid once the loop
    // calls setenv or unsetenv.
    std::optional<std::string> xdg_before = saved_xdg ? std::optional<std::string>(saved_xdg) : std::nullopt;
    std::optional<std::string> home_before = saved_home ? std::optional<std::string>(saved_home) : std::nullopt;
    for (const auto& c : cases) {
        set_or_unset("XDG_DATA_HOME", c.xdg);
        set_or_unset("HOME", c.home);
        auto dir = workspace::app_data_dir(c.profile);
        EXPECT_EQ(dir ? std::optional<std::string>(dir->string()) : std::nullopt, c.expected)
            << c.xdg.value_or("<unset>") << " " << c.home.value_or("<unset>");
    }
    // Reached even after a mismatch, since EXPECT_EQ does not leave the test.
    set_or_unset("XDG_DATA_HOME", xdg_before);
    set_or_unset("HOME", home_before);
}

TEST(CreatePrivateDirectories, MakesPrivateFoldersAndKeepsExistingOnes)
{
    test_support::ScratchDir scratch;
    auto dir = scratch / "a" / "b" / "c";
    ASSERT_TRUE(workspace::create_private_directories(dir).has_value());
    // Checks the parents too, because each missing level must be made private and not just the
    // last.
    for (auto made : { scratch / "a", scratch / "a" / "b", dir }) {
        struct stat info { };
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        // The mask drops the file-type bits that st_mode also carries.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
    // A second call finds the folders in place and must still succeed.
    EXPECT_TRUE(workspace::create_private_directories(dir).has_value());

    // mkdir on "file" reports EEXIST, then stat shows a regular file, so the call fails before it
    // tries "below".
    std::ofstream(scratch / "file") << "x";
    auto blocked = workspace::create_private_directories(scratch / "file" / "below");
    ASSERT_FALSE(blocked.has_value());
    EXPECT_NE(blocked.error().to_string().find("is not a directory"), std::string::npos);
}

// The private folder that already exists is checked, not trusted: a link to somewhere
// else is refused, and one others may write into is made private again.
TEST(CreatePrivateDirectories, AnExistingLinkIsRefusedAndAnOpenFolderMadePrivate)
{
    test_support::ScratchDir scratch;
    std::filesystem::create_directories(scratch / "elsewhere");
    std::filesystem::create_directories(scratch / "data");
    std::filesystem::create_directory_symlink(scratch / "elsewhere", scratch / "data" / "updates");
    // The form with a trailing slash matters because lstat on it would resolve the link and see an
    // ordinary directory.
    for (auto form :
        { scratch / "data" / "updates", std::filesystem::path((scratch / "data" / "updates").string() + "/") }) {
        auto linked = workspace::create_private_directories(form);
        ASSERT_FALSE(linked.has_value()) << form;
        EXPECT_NE(linked.error().to_string().find("is a symbolic link"), std::string::npos) << form;
    }

    auto open = scratch / "data" / "crash-reports";
    std::filesystem::create_directories(open);
    // Set explicitly because the umask would normally strip some of these bits when the folder is
    // created.
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    ASSERT_TRUE(workspace::create_private_directories(open).has_value());
    struct stat info { };
    ASSERT_EQ(::stat(open.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

} // namespace
