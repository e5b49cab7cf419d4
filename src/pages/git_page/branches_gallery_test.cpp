// The history sidebar, the branch dropdown open and the header, light and dark, written
// to build/screenshots/git_page/ for a person to look at.

#include "pages/git_page/git_page_harness.h"

#include "kit/theme.h"

namespace workspace::git_page {
namespace {

using git_test::ScratchRepo;

class BranchesGallery : public GitPageTest {
protected:
    void capture(const std::string& name) { capture_light_and_dark(name); }

    void commit(std::string_view message, std::string_view author)
    {
        repo.git({ "add", "-A" });
        repo.git({ "commit", "-q", "-m", std::string(message), "--author", std::string(author) });
    }

    // A small project with a few authors and branches.
    void make_project()
    {
        repo.add_bare_remote();
        repo.write("README.md", "# Orbit\n\nA tiny scheduler.\n");
        repo.write("src/main.cpp", "int main()\n{\n    return 0;\n}\n");
        commit("Initial import", "Ada Lovelace <ada@example.com>");
        repo.write("src/scheduler.cpp", "// Runs jobs in order.\nvoid run_all() {}\n");
        repo.write("src/main.cpp", "void run_all();\n\nint main()\n{\n    run_all();\n    return 0;\n}\n");
        commit("Add the scheduler and call it from main", "Grace Hopper <grace@example.com>");
        repo.write("docs/usage.md", "# Usage\n\nRun `orbit`.\n");
        repo.git({ "mv", "README.md", "docs/README.md" });
        commit("Move the documentation into docs/", "Ada Lovelace <ada@example.com>");
        repo.write("src/scheduler.cpp",
            "// Runs jobs in order, retrying failures once.\nvoid run_all()\n{\n    // retry once\n}\n");
        commit("Retry a failed job once before giving up on the whole queue of pending work",
            "Katherine Johnson <katherine@example.com>");
        repo.git({ "push", "-q", "-u", "origin", "main" });
        for (const char* branch : { "feature/retry-backoff", "fix/crash-on-empty-queue", "docs/usage-examples" }) {
            repo.git({ "branch", branch });
            repo.git({ "push", "-q", "origin", branch });
        }
        repo.write("src/scheduler.cpp", "// Runs jobs in order.\nvoid run_all() { /* soon */ }\n");
        commit("Work in progress on the queue", "Grace Hopper <grace@example.com>");
    }

    ScratchRepo repo;
};

TEST_F(BranchesGallery, HistorySidebarBranchDropdownAndHeader)
{
    make_project();
    open_page(&repo, { 1200, 720 });
    AuthStateStore::set(t, AuthAuthenticated { User { .id = "1", .name = "dev", .role = UserRole::Admin } });
    settle();
    capture("header");

    window->simulate_click("sidebar-mode-toggle-button");
    settle();
    const std::string moved = kit::trim_query(repo.git({ "rev-parse", "HEAD~2" }));
    window->simulate_click("history-commit:" + moved);
    settle();
    t.advance_clock(std::chrono::milliseconds(20));
    settle();
    window->simulate_click("history-file:" + moved + ":1");
    settle();
    t.advance_clock(std::chrono::milliseconds(600));
    settle();
    ASSERT_EQ(state().selected_file(), "docs/usage.md");
    capture("history-sidebar");

    window->simulate_click("git-header-branch-select");
    settle();
    ASSERT_TRUE(window->find("dropdown-select-item-0"));
    capture("branch-dropdown");
}

} // namespace
} // namespace workspace::git_page
