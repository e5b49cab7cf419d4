/*
 * Checks over a table of paths that the label's name comes from the last usable component while
 * its hash covers the full text, trailing slash included.
 */
#include "workspace/telemetry/sanitize_repo_path.h"

#include <gtest/gtest.h>

namespace {

using workspace::sentry_context::sanitize_repo_path;

TEST(SanitizeRepoPath, NamesTheLastComponentAndHashesTheWholeText)
{
    struct Case {
        std::string path;
        std::string name;
        std::string hash; // empty: not checked
    };
    const Case cases[] = {
        { "/a/b", "b", "662b7b62a798" },
        { "/a/b/", "b", "6c591c781543" }, // same name, different hash
        { "/", "repo", "8a5edab28263" },
        { "/a/..", "repo", "" },
        { "/a/b/.", "b", "" },
        { "", "repo", "" },
        { "/src/bad\xFF", "repo", "" },
        { "relative/dir", "dir", "" },
    };
    for (const auto& c : cases) {
        auto label = sanitize_repo_path(c.path);
        EXPECT_EQ(label.name, c.name) << c.path;
        // Six digest bytes give two hex digits each; even the empty path has a digest, so 12 holds
        // whenever the hashing library loads.
        EXPECT_EQ(label.hash.size(), 12u) << c.path;
        if (!c.hash.empty()) {
            EXPECT_EQ(label.hash, c.hash) << c.path;
        }
    }
}

} // namespace
