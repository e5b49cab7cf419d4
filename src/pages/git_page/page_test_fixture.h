#pragma once

// The Git page test opened on a scratch repository (or none), with the sign-in store in
// place, for the tests of the branch, history and header parts.

#include "pages/git_page/git_page_test_fixture.h"

#include "workspace/stores/auth_state_store.h"

namespace workspace::git_page::test {

class PageTest : public GitPageTest {
protected:
    PageTest() { AuthStateStore::install(t); }

    // Opens the page on `repo` (none: on no repository).
    void open_page(const git_test::ScratchRepo* repo, gui::Size size = { 1200, 700 })
    {
        if (repo)
            config::ConfigStore::persist_recent_repository(repo->path());
        GitPageTest::open_page(size);
    }

    template<typename F> void on_page(F f)
    {
        page->update(t, [&](GitPage& p, gui::Context<GitPage>& cx) { f(p, cx); });
    }
};

} // namespace workspace::git_page::test
