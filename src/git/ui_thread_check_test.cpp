// A git read on the UI thread stops a test (and a debug build) with the name of the call,
// through both ways into a repository: libgit2 and the `git` program.

#include "git/remote.h"
#include "git/status.h"
#include "platform/base/ui_thread.h"

#include "tests/support/git/scratch_repo.h"
#include "tests/support/off_ui_thread.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct Case {
    const char* name;
    std::function<void(const std::string& repo)> read;
    const char* named; // the call the panic names
};

TEST(UiThreadCheck, AGitReadOnTheUiThreadStopsNamingTheCall)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    git_test::ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.commit_all("base");
    const std::string path = repo.path();
    const Case cases[] = {
        { "libgit2", [](const std::string& r) { (void)git::status::list_repo_status(r); },
            "git::status::list_repo_status.* called on the UI thread" },
        { "git program", [](const std::string& r) { (void)git::branch::pull(r); },
            "git::branch::pull.* called on the UI thread" },
    };
    for (const Case& c : cases) {
        EXPECT_DEATH(
            {
                norla::mark_ui_thread();
                c.read(path);
            },
            c.named)
            << c.name;
        // The same call from any other thread goes through.
        norla::mark_ui_thread();
        test_support::off_ui_thread([&] { c.read(path); });
        norla::unmark_ui_thread();
    }
}

} // namespace
