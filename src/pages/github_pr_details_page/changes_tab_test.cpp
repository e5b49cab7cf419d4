/*
 * Drives the Changes tab of a pull request page against a test backend and checks what it reads,
 * keeps in state and draws. The fixture signs in, `show` opens pull request 42 directly on that
 * tab, and the tests then act through page methods or through simulated clicks, text and keys.
 * Expected reads are compared as strings built from the backend's request log, which is emptied
 * whenever it is taken, so a count covers only what happened since the last take. Tests about late
 * answers hold a request, change the page meanwhile, and release it; they must not settle before
 * the release, because settling waits for the held answer.
 */
#include "pages/github_pr_details_page/github_pr_details_page.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/page/page_test.h"
#include "workspace/actions/actions.h"
#include "workspace/config/app_settings.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/router.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/workspace_api.h"

namespace workspace::github_pr_details_page {
namespace {

namespace world = test_support::world;

// Files of the example world with one of each status: the removed and added files exist
// only at the merge base and at the head.
constexpr std::string_view kMixedFiles = R"json({"files": [
  {"filename": "src/fetch.rs", "status": "modified"},
  {"filename": "docs/backoff.md", "status": "removed"},
  {"filename": "docs/retry.md", "status": "renamed", "previous_filename": "docs/backoff.md"},
  {"filename": "README.md", "status": "added"},
  {"filename": "docs/diagram.png", "status": "added"}]})json";

// Undoes URL query encoding: `%2F` becomes `/` and `+` becomes a space, so `art%2Fa.svg` reads
// `art/a.svg`. The two characters after a `%` have to be hex digits, since std::stoi throws when
// it finds none to parse.
std::string percent_decoded(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bound still accepts an escape that ends the text: for `%2F`, i is 0 and 0 + 2 < 3. A
        // shorter tail such as `%2` is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// Splits at `&` first and decodes afterwards, so an encoded `&` or `=` inside a value cannot break
// a pair. When a key is repeated the last value wins.
std::map<std::string, std::string> query_params(std::string_view query)
{
    std::map<std::string, std::string> params;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        const std::size_t eq = pair.find('=');
        // Only the first `=` separates, so later ones stay in the value. A pair without `=` is
        // kept as a key with an empty value; there substr(0, npos) takes the whole pair as the
        // key.
        params[percent_decoded(pair.substr(0, eq))]
            = eq == std::string_view::npos ? std::string() : percent_decoded(pair.substr(eq + 1));
        // The last pair has no `&` after it. Without this exit, npos + 1 would wrap to 0, nothing
        // would be removed and the loop would never end.
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return params;
}

class ChangesTabTest : public test_support::PageTest<GithubPrDetailsPage> {
protected:
    // Puts the token, router, history and signed-in user in place before a test opens the page.
    // The login matters to the thread test, which deletes a comment written by this same user.
    void SetUp() override
    {
        backend();
        WorkspaceApi::get(t).set_bearer_token(std::string(world::kToken));
        Router::init(t);
        NavigationHistory::install(t);
        User user;
        user.github_login = std::string(world::kLogin);
        AuthStateStore::set(t, AuthAuthenticated { user });
    }

    // No review comments, so no file is read ahead for the Overview's code cards.
    void without_review_comments() { backend().respond("GET", "/github/pr/42/comments", 200, R"({"comments": []})"); }

    // With `mixed` the five files of kMixedFiles are served; without it the list already set on
    // the backend stays, which is the example world's four files unless the test replaced it.
    // Answers the opening page depends on, such as an empty comment list, must be set before this
    // call.
    void show(bool mixed = true)
    {
        if (mixed)
            backend().respond("GET", "/github/pr/42/files", 200, std::string(kMixedFiles));
        open_page({ 1200, 700 });
        GithubPrDetailsPageHandle::show_with_back_target_and_open_target(
            t, "acme", "widgets", 42, std::nullopt, GithubPrOpenTarget { .open_changes = true });
        settle();
        // Drops the reads made while opening, so that a test's first take reports only what the
        // test itself caused.
        take_file_requests();
    }

    // The file reads since the last call as "text|asset owner/repo:path@ref".
    std::vector<std::string> take_file_requests()
    {
        std::vector<std::string> out;
        for (const auto& request : backend().requests()) {
            if (request.path != "/github/file" && request.path != "/github/file/asset")
                continue;
            // operator[] yields an empty string for a parameter that was not sent, so a missing
            // ref shows up as a string ending in `@` and fails the comparison.
            auto params = query_params(request.query);
            out.push_back(std::string(request.path == "/github/file" ? "text " : "asset ") + params["org"] + "/"
                + params["repo"] + ":" + params["path"] + "@" + params["ref"]);
        }
        // Empties the whole log, not just the file reads, so requests to other paths are forgotten
        // too.
        backend().clear_requests();
        return out;
    }

    // Selects and waits for the reads to finish. Tests that need the moment in between call
    // select_visible_tree_path through on_page themselves and leave out the settle.
    void select(const std::string& path)
    {
        on_page([&](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().select_visible_tree_path(p, path, cx); });
        settle();
    }

    // The text of the diff editor's document. Removed lines are not part of it, which is why a
    // deleted file gives an empty string.
    std::string editor_text()
    {
        const editor::Document& document = state().changes_tab().diff_editor().read(t).document();
        return document.slice_to_string(0, document.len());
    }

    std::string kMergeBase = std::string(world::kMergeBaseSha);
    std::string kHead = std::string(world::kHeadSha);
};

// Checks which versions are read for each status, that the second visit comes from the cache, and
// that the split view applies only to files with two sides. The comment list is emptied first,
// because a file read ahead for a comment would already be cached and its expected reads would not
// appear.
TEST_F(ChangesTabTest, EachStatusFetchesOnlyTheSidesItHas)
{
    without_review_comments();
    show();
    struct Case {
        std::string path;
        std::vector<std::string> reads;
        bool split; // with the split view chosen
    };
    // Reads are compared in order, merge base before head. The renamed file's base is asked for
    // under its previous name, and it is read again even if docs/backoff.md was shown before,
    // since contents are cached under the file's current path. The image goes through the asset
    // request instead of the text one.
    const Case cases[] = {
        { "src/fetch.rs", { "text acme/widgets:src/fetch.rs@" + kMergeBase, "text acme/widgets:src/fetch.rs@" + kHead },
            true },
        { "docs/backoff.md", { "text acme/widgets:docs/backoff.md@" + kMergeBase }, false },
        { "docs/retry.md",
            { "text acme/widgets:docs/backoff.md@" + kMergeBase, "text acme/widgets:docs/retry.md@" + kHead }, true },
        { "README.md", { "text acme/widgets:README.md@" + kHead }, false },
        { "docs/diagram.png", { "asset acme/widgets:docs/diagram.png@" + kHead }, false },
    };
    // The split view chosen in the settings, taken on entering the tab.
    t.app().set_global(config::AppSettings { .split_diff_view = true });
    // The settings were changed after the tab had opened, so it has to be left and entered again
    // to pick up the split choice.
    click("tab-0");
    click("tab-1");
    for (const Case& c : cases) {
        select("src/retry.rs"); // not a changed file here: clears the selection
        // Taken here so that the comparison below sees only the reads of the case's own file.
        take_file_requests();
        select(c.path);
        // The tree's first file was read when the tab opened.
        if (c.path == "docs/backoff.md") {
            EXPECT_TRUE(take_file_requests().empty()) << "cached since the tab opened";
        } else {
            EXPECT_EQ(take_file_requests(), c.reads) << c.path;
        }
        const auto& page = state();
        EXPECT_FALSE(page.changes_tab().state().file_loading) << c.path;
        EXPECT_FALSE(page.changes_tab().state().file_notice) << c.path;
        EXPECT_EQ(page.changes_tab().effective_split_view(), c.split) << c.path;
        EXPECT_EQ(window->find("github-pr-tree-row-" + c.path).has_value(), true) << c.path;
        // Moves away and back: the second selection is a real change of file, so an empty log
        // shows that the contents came from the cache.
        select("src/retry.rs");
        take_file_requests();
        select(c.path);
        EXPECT_TRUE(take_file_requests().empty()) << c.path << " is cached";
    }
    select("docs/backoff.md");
    EXPECT_EQ(editor_text(), "") << "a removed file shows only removed lines";
    select("docs/diagram.png");
    ASSERT_TRUE(state().changes_tab().state().binary_preview);
    EXPECT_TRUE(state().changes_tab().state().binary_preview->image);
    EXPECT_EQ(text("github-pr-diff-file-status"), "A");
}

// The first file means the first in tree order, not in the answer: the list starts with
// src/fetch.rs, yet docs/backoff.md is selected.
TEST_F(ChangesTabTest, TheFirstFileIsSelectedAndEachRowShowsItsStatus)
{
    show();
    EXPECT_EQ(state().changes_tab().state().selected_file_path, "docs/backoff.md");
    const std::pair<std::string, std::string> letters[]
        = { { "src/fetch.rs", "M" }, { "docs/backoff.md", "D" }, { "docs/retry.md", "R" }, { "README.md", "A" } };
    for (const auto& [path, letter] : letters)
        EXPECT_EQ(text("github-pr-tree-status-" + path), letter) << path;
    EXPECT_EQ(text("github-pr-files-count"), "5");
    // A click on a directory row leaves the file selected.
    window->simulate_click("github-pr-tree-row-docs");
    settle();
    EXPECT_EQ(state().changes_tab().state().selected_file_path, "docs/backoff.md");
    window->simulate_click("github-pr-tree-row-src/fetch.rs");
    settle();
    EXPECT_EQ(state().changes_tab().state().selected_file_path, "src/fetch.rs");
    ASSERT_TRUE(state().changes_tab().tree_state().read(t).selected_entry());
    EXPECT_EQ(state().changes_tab().tree_state().read(t).selected_entry()->id(), "src/fetch.rs");
}

// Covers three outcomes of a read: a failure is not cached, an answer without content is cached
// together with its notice, and an answer arriving after the selection moved on is cached without
// touching the viewer.
TEST_F(ChangesTabTest, FailedAndEmptyReadsAndLateAnswers)
{
    without_review_comments();
    show();
    // A failed read caches nothing: the next selection reads again.
    auto failing = backend().hold("GET", "/github/file");
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().select_visible_tree_path(p, "src/fetch.rs", cx); });
    // The request must have reached the backend before it is answered; only then does the 500
    // belong to this selection.
    ASSERT_TRUE(failing.wait_until_requested());
    failing.release({ .status = 500, .body = R"({"error":"boom"})" });
    settle();
    EXPECT_EQ(state().changes_tab().state().file_notice, "Failed to load file contents");
    EXPECT_EQ(text("github-pr-file-notice"), "Failed to load file contents");
    select("README.md");
    take_file_requests();
    select("src/fetch.rs");
    // Two reads, merge base and head: the failure of one leaves neither side cached, so both are
    // asked for again.
    EXPECT_EQ(take_file_requests().size(), 2u);
    EXPECT_FALSE(state().changes_tab().state().file_notice);

    // Both sides without content: cached as such.
    select("README.md");
    auto base = backend().hold("GET", "/github/file");
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().select_visible_tree_path(p, "docs/retry.md", cx); });
    ASSERT_TRUE(base.wait_until_requested());
    // The second hold is set while the base read is still waiting, so the head read that follows
    // the base's answer cannot slip past it.
    auto head = backend().hold("GET", "/github/file");
    base.release({ .body = R"({"content": null})" });
    ASSERT_TRUE(head.wait_until_requested());
    head.release({ .body = R"({"content": null})" });
    settle();
    EXPECT_EQ(state().changes_tab().state().file_notice, "File contents unavailable");
    select("README.md");
    take_file_requests();
    select("docs/retry.md");
    // Unlike the failure above, null content is a final answer: the notice returns on the next
    // visit without a request.
    EXPECT_TRUE(take_file_requests().empty());
    EXPECT_EQ(state().changes_tab().state().file_notice, "File contents unavailable");

    // An answer for a file no longer selected fills the cache and leaves the viewer alone.
    // A refresh empties the caches first.
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.refresh_current_page(cx); });
    settle();
    auto late = backend().hold("GET", "/github/file");
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().select_visible_tree_path(p, "src/fetch.rs", cx); });
    ASSERT_TRUE(late.wait_until_requested());
    // Moves the selection while the read for src/fetch.rs is still unanswered. The notice,
    // selection and text that follow must belong to README.md, although the older answer comes in
    // afterwards.
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().select_visible_tree_path(p, "README.md", cx); });
    late.release();
    settle();
    EXPECT_EQ(state().changes_tab().state().selected_file_path, "README.md");
    EXPECT_FALSE(state().changes_tab().state().file_notice);
    // The late answer is still worth keeping: its contents are stored under their own path, and
    // the next selection of src/fetch.rs needs no request.
    EXPECT_TRUE(state().changes_tab().state().file_contents.contains("src/fetch.rs"));
    take_file_requests();
    select("src/fetch.rs");
    EXPECT_TRUE(take_file_requests().empty());
    EXPECT_NE(editor_text().find("RetryBudget"), std::string::npos);
}

// Two lists are asked for in quick succession, first one commit's and then all changes. Applying
// the older answer would leave the commit's files under a filter that says all changes.
TEST_F(ChangesTabTest, ASupersededFilesAnswerIsDropped)
{
    show(false);
    // The commit's list is held until all changes were chosen again and have arrived.
    auto held = backend().hold("GET", "/github/pr/42/files");
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.select_commit_filter(std::string(world::kFirstCommitSha), cx); });
    ASSERT_TRUE(held.wait_until_requested());
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.select_commit_filter(std::nullopt, cx); });
    // Whichever answer lands last, only the newest request's is applied.
    held.release();
    settle();
    // The two lists differ in length, 4 files for all changes and 1 for the first commit, so the
    // count tells which answer was applied.
    EXPECT_EQ(state().changes_tab().state().changed_files.size(), 4u);
    EXPECT_FALSE(state().changes_tab().state().files_loading);
}

// The count must tell an unknown list from an empty one: none is drawn while a list loads or after
// it failed, and `0` appears only for an answer that really has no files.
TEST_F(ChangesTabTest, TheFilesCountWaitsForTheList)
{
    show(false);
    EXPECT_EQ(text("github-pr-files-count"), "4");
    auto held = backend().hold("GET", "/github/pr/42/files");
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.select_commit_filter(std::string(world::kFirstCommitSha), cx); });
    ASSERT_TRUE(held.wait_until_requested());
    // `text` would settle, which waits for the held list: the frame is drawn and read.
    window->window().draw();
    // find_record looks in the frame just drawn and does not wait, so the loading state can be
    // seen while the request is still held.
    ASSERT_TRUE(window->window().find_record("github-pr-files-loading"));
    EXPECT_FALSE(window->window().find_record("github-pr-files-count")) << "not \"0\" while the list loads";
    held.release();
    settle();
    EXPECT_EQ(text("github-pr-files-count"), "1");

    struct Case {
        const char* what;
        int status;
        const char* body;
        std::optional<std::string> commit;
        const char* count; // none: no count
    };
    // The cases alternate between all changes and the first commit because choosing the filter
    // already in force reloads nothing. The filter stands at the first commit when the loop
    // begins, so both cases cause a new request.
    const Case cases[] = {
        { "a failed list is not known to be empty", 500, R"({"error":"down"})", std::nullopt, nullptr },
        { "an empty answer counts 0", 200, R"({"files": []})", std::string(world::kFirstCommitSha), "0" },
    };
    for (const Case& c : cases) {
        backend().respond("GET", "/github/pr/42/files", c.status, c.body);
        on_page([&](GithubPrDetailsPage& p, auto& cx) { p.select_commit_filter(c.commit, cx); });
        settle();
        if (c.count)
            EXPECT_EQ(text("github-pr-files-count"), c.count) << c.what;
        else
            EXPECT_FALSE(window->find("github-pr-files-count")) << c.what;
    }
}

// The path has 100,000 folders, but the tree builds rows only down to depth 32 and folds the rest
// into one label: 100,000 - 32 = 99,968 more folders. Code that recursed once per level could run
// out of stack here, both when building the tree and when freeing it.
TEST_F(ChangesTabTest, APathOfAHundredThousandLevelsShowsCutAndOpens)
{
    std::string deep;
    for (int i = 0; i < 100'000; ++i)
        deep += "a/";
    deep += "f.txt";
    // In the raw string the `\n` of the patch stays two characters, which the JSON parser turns
    // into a line break.
    backend().respond("GET", "/github/pr/42/files", 200,
        R"({"files": [{"filename": ")" + deep + R"(", "status": "added", "patch": "@@ -0,0 +1 @@\n+deep"},
                      {"filename": "src/fetch.rs", "status": "modified"}]})");
    show(false);
    // The deep file comes first and is selected, its row scrolled into view.
    EXPECT_EQ(state().changes_tab().state().selected_file_path, deep);
    // The row is shortened only in its label. Its element name still carries the full path, as the
    // lookup below shows, so selection keeps working on the real file name.
    const kit::TreeEntry* row = state().changes_tab().tree_state().read(t).selected_entry();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->depth, 32u);
    EXPECT_EQ(row->label(), "… (99968 more folders)/f.txt");
    EXPECT_TRUE(window->find("github-pr-tree-row-" + deep).has_value());
    EXPECT_EQ(
        text("github-pr-tree-cut-note"), "1 path goes deeper than 32 folders; past them, the rest of it is one row.");
    EXPECT_EQ(text("github-pr-files-count"), "2");

    // Another list replaces the tree, and the deep one is freed.
    backend().respond("GET", "/github/pr/42/files", 200, std::string(kMixedFiles));
    // The commit filter serves here only to make the page ask for its list again; the answer set
    // above is the mixed list of five files.
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.select_commit_filter(std::string(world::kFirstCommitSha), cx); });
    settle();
    EXPECT_EQ(state().changes_tab().state().changed_files.size(), 5u);
    EXPECT_FALSE(window->find("github-pr-tree-cut-note").has_value());
}

// A commit is compared with its parent instead of the merge base and head of the whole pull
// request. For the first commit the parent is the merge base itself, so only the second ref
// differs from the usual pair.
TEST_F(ChangesTabTest, ChoosingACommitReloadsItsFilesAtItsRefs)
{
    show(false);
    EXPECT_TRUE(window->find("github-pr-tree-comments-src/fetch.rs").has_value()) << "comment badges";
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.select_commit_filter(std::string(world::kFirstCommitSha), cx); });
    settle();
    const auto& page = state();
    ASSERT_EQ(page.changes_tab().state().changed_files.size(), 1u);
    EXPECT_EQ(page.changes_tab().state().selected_file_path, "src/retry.rs");
    // The commit against its parent, both in the head repository.
    EXPECT_EQ(take_file_requests(),
        (std::vector<std::string> { "text acme/widgets:src/retry.rs@" + kMergeBase,
            "text acme/widgets:src/retry.rs@" + std::string(world::kFirstCommitSha) }));
    EXPECT_FALSE(window->find("github-pr-tree-comments-src/retry.rs").has_value()) << "no badges for one commit";
    EXPECT_EQ(text("github-pr-files-count"), "1");
    // The same commit again reloads nothing.
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.select_commit_filter(std::string(world::kFirstCommitSha), cx); });
    // Checked without settling: a reload would have set the flag already and would still be
    // waiting for its answer.
    EXPECT_FALSE(state().changes_tab().state().files_loading);

    // The file options wait for a known clone and all changes.
    on_page([](GithubPrDetailsPage& p, auto& cx) {
        // Sets the clone directly, with a path that need not exist for this check. That leaves the
        // commit filter as the one condition keeping the options hidden.
        p.clone_panel().adopt_found_clone(ActiveLocalRepo { .path = "/nonexistent/widgets" });
        // The panel was changed from outside, so the page is told to draw again.
        cx.notify();
    });
    settle();
    EXPECT_FALSE(window->find("github-pr-file-sidebar-options").has_value()) << "no clone while one commit is shown";
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.select_commit_filter(std::nullopt, cx); });
    settle();
    EXPECT_TRUE(window->find("github-pr-file-sidebar-options").has_value());
}

// The split view needs both versions and the preview needs a Markdown file among these cases. A
// toggle that does not apply to the selected file has to leave its setting as it was.
TEST_F(ChangesTabTest, TogglesFollowTheFileKind)
{
    show();
    t.app().set_global(config::AppSettings {});
    struct Case {
        std::string path;
        bool split_allowed;
        bool preview_allowed;
    };
    const Case cases[] = {
        { "src/fetch.rs", true, false },
        { "docs/retry.md", true, true },
        { "README.md", false, true },
        { "docs/backoff.md", false, true },
        { "docs/diagram.png", false, false },
    };
    for (const Case& c : cases) {
        select(c.path);
        // Compared with the value before the toggle, because the choice carries over between
        // files: src/fetch.rs flips it, docs/retry.md flips it back, and the three one-sided files
        // leave it alone.
        const bool before = state().changes_tab().state().split_diff_view;
        on_page([](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().toggle_diff_view(cx); });
        EXPECT_EQ(state().changes_tab().state().split_diff_view != before, c.split_allowed) << c.path;
        EXPECT_EQ(state().changes_tab().diff_editor().read(t).diff_view_mode() == editor::DiffViewMode::Split,
            c.split_allowed && state().changes_tab().state().split_diff_view)
            << c.path;
        on_page([](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().toggle_markdown_preview(cx); });
        EXPECT_EQ(state().changes_tab().state().markdown_preview, c.preview_allowed) << c.path;
        if (c.preview_allowed) {
            EXPECT_FALSE(state().changes_tab().effective_split_view()) << "the preview shows the diff inline";
            // Switches the preview off again so that the next case starts without it. Where it is
            // not allowed, the toggle did nothing and there is nothing to undo.
            on_page([](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().toggle_markdown_preview(cx); });
        }
    }
    // The split choice is written to the settings.
    EXPECT_EQ(t.app().global<config::AppSettings>().split_diff_view, state().changes_tab().state().split_diff_view);

    // The preview stays on from one Markdown file to the next, and goes off for code.
    select("README.md");
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().toggle_markdown_preview(cx); });
    select("docs/retry.md");
    EXPECT_TRUE(state().changes_tab().state().markdown_preview);
    EXPECT_TRUE(window->find("github-pr-markdown-preview-text").has_value());
    select("src/fetch.rs");
    EXPECT_FALSE(state().changes_tab().state().markdown_preview);

    // Whitespace re-diffs the cached texts without a read.
    take_file_requests();
    // The diffs are compared before and after, while the head text stays in the editor. With the
    // log emptied just above, the last check shows that the new diffs came from texts already
    // held.
    const auto before = state().changes_tab().diff_editor().read(t).projection_state().diffs();
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().toggle_hide_whitespace(p, cx); });
    EXPECT_TRUE(state().changes_tab().state().hide_whitespace);
    EXPECT_NE(state().changes_tab().diff_editor().read(t).projection_state().diffs(), before);
    EXPECT_EQ(editor_text().find("RetryBudget") != std::string::npos, true);
    EXPECT_TRUE(take_file_requests().empty());
}

// Rendering an SVG takes time, so a result can arrive when another file is already on show. The
// two images differ in width, 40 and 20, and the width of the final picture tells which source it
// came from.
TEST_F(ChangesTabTest, ALateSvgRenderOfThePreviousFileIsNeverShown)
{
    auto svg = [](int width) {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width)
            + "\" height=\"10\"><rect width=\"10\" height=\"10\"/></svg>";
    };
    backend().respond("GET", "/github/pr/42/files", 200,
        R"({"files": [{"filename": "art/a.svg", "status": "added"}, {"filename": "art/b.svg", "status": "added"}]})");
    // The answers are tied to the full query, with the slash of the path encoded as `%2F` and the
    // head as ref. Both files are added, so only the head is read.
    for (const auto& [name, width] : { std::pair { "a.svg", 40 }, std::pair { "b.svg", 20 } })
        backend().respond("GET", "/github/file?org=acme&repo=widgets&path=art%2F" + std::string(name) + "&ref=" + kHead,
            200, nlohmann::json { { "content", svg(width) } }.dump());
    open_page({ 1200, 700 });
    GithubPrDetailsPageHandle::show_with_back_target_and_open_target(
        t, "acme", "widgets", 42, std::nullopt, GithubPrOpenTarget { .open_changes = true });
    settle();
    // Both texts read and cached, a.svg shown last.
    select("art/b.svg");
    select("art/a.svg");
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().toggle_markdown_preview(cx); });
    window->draw(); // starts rendering a.svg
    EXPECT_TRUE(state().changes_tab().state().svg_preview_source);
    // No settle here: the render of a.svg has to be still under way when b.svg is chosen. As b.svg
    // is already cached, no read delays the switch, and the old preview must be gone at once.
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().select_visible_tree_path(p, "art/b.svg", cx); });
    EXPECT_FALSE(state().changes_tab().state().svg_preview);
    settle();
    ASSERT_TRUE(state().changes_tab().state().svg_preview);
    ASSERT_TRUE(state().changes_tab().state().svg_preview->image);
    EXPECT_EQ(state().changes_tab().state().svg_preview->image->pixel_width(), 20);
    EXPECT_EQ(state().changes_tab().state().svg_preview_source, svg(20));
}

// Follows one search box through a match, no match, a different match and an emptied query. Texts
// read for one search serve the next, so further typing costs no requests.
TEST_F(ChangesTabTest, ContentSearchNarrowsTheTreeAndFetchesEachFileOnce)
{
    show();
    select("src/fetch.rs");
    take_file_requests();
    // Counts the files whose contents the viewer does not hold yet. This is an upper limit for the
    // reads, not an exact number, as a file may need no text read at all.
    const std::size_t uncached
        = state().changes_tab().state().changed_files.size() - state().changes_tab().state().file_contents.size();
    // Six searches, one per letter typed, read each uncached file at most once.
    window->simulate_click("github-pr-tree-search");
    window->simulate_text("budget");
    settle();
    const auto reads = take_file_requests();
    EXPECT_LE(reads.size(), uncached);
    EXPECT_EQ(std::set<std::string>(reads.begin(), reads.end()).size(), reads.size()) << "no file read twice";
    EXPECT_EQ(state().changes_tab().state().tree_search_matches, (std::set<std::string> { "src/fetch.rs" }));
    EXPECT_EQ(text("github-pr-files-count"), "1");
    EXPECT_EQ(state().changes_tab().state().selected_file_path, "src/fetch.rs");

    // Typed after the existing text, so the query is now `budgetzzz`, which no file contains.
    window->simulate_text("zzz");
    settle();
    EXPECT_EQ(text("github-pr-files-empty"), "No matching files");
    EXPECT_TRUE(take_file_requests().empty()) << "the texts are kept for the next search";

    // Case is ignored; an emptied query shows every file again.
    window->simulate_keystrokes("ctrl-a backspace");
    window->simulate_text("# RETRIES");
    settle();
    EXPECT_EQ(state().changes_tab().state().tree_search_matches, (std::set<std::string> { "docs/retry.md" }));
    // The search read the renamed file's head only; the viewer, showing it as the one
    // match, read both versions.
    EXPECT_EQ(state().changes_tab().state().selected_file_path, "docs/retry.md");
    ASSERT_TRUE(state().changes_tab().state().file_contents.contains("docs/retry.md"));
    // The heading is found in the head version, while `Backoff` comes from the base, which was
    // read under the old name docs/backoff.md. Finding it shows that the viewer fetched both sides
    // and did not settle for the search's single text.
    EXPECT_NE(state().changes_tab().state().file_contents.at("docs/retry.md").base.value_or("").find("Backoff"),
        std::string::npos);

    window->simulate_keystrokes("ctrl-a backspace");
    settle();
    // No value means that no search is active, and the tree shows all files. An empty set would
    // mean a search that found nothing.
    EXPECT_FALSE(state().changes_tab().state().tree_search_matches);
    EXPECT_EQ(text("github-pr-files-count"), "5");
}

TEST_F(ChangesTabTest, AStaleSearchResultIsDropped)
{
    show();
    // Changes the input and informs the tab in one step without settling, so the query can change
    // again while the first search still waits for its read.
    auto type = [this](std::string query) {
        on_page([&](GithubPrDetailsPage& p, auto& cx) {
            p.inputs().tree_search_input.update(
                cx, [&](kit::InputState& input, auto& icx) { input.set_value(query, icx); });
            p.changes_tab().tree_search_input_changed(p, cx);
        });
    };
    auto held = backend().hold("GET", "/github/file");
    type("retry");
    ASSERT_TRUE(held.wait_until_requested());
    EXPECT_TRUE(state().changes_tab().state().tree_search_running);
    type(""); // cleared while the search waits for its first read
    held.release();
    settle();
    // Had the result for `retry` been applied after the clearing, the tree would be narrowed
    // although the box is empty. The running flag must be down as well, or the search would seem
    // to go on forever.
    EXPECT_FALSE(state().changes_tab().state().tree_search_matches);
    EXPECT_FALSE(state().changes_tab().state().tree_search_running);
    EXPECT_EQ(text("github-pr-files-count"), "5");
}

// The palette opens only on the Changes tab. After a choice the focus must return to the page,
// since its key actions need the keyboard there.
TEST_F(ChangesTabTest, TheFileSearchPaletteSelectsAndGivesTheKeyboardBack)
{
    show();
    click("tab-0");
    settle();
    window->dispatch_action(ShowFileSearch {});
    settle();
    EXPECT_FALSE(dialog_open()) << "only on the Changes tab";
    click("tab-1");
    settle();
    ASSERT_TRUE(window->dispatch_action(ShowFileSearch {}));
    settle();
    ASSERT_TRUE(dialog_open());
    window->simulate_text("retry.md");
    window->simulate_keystrokes("enter");
    settle();
    EXPECT_FALSE(dialog_open());
    EXPECT_EQ(state().changes_tab().state().selected_file_path, "docs/retry.md");
    // The tab's selected path and the tree's highlighted row are separate state; a choice made in
    // the palette has to move both.
    EXPECT_EQ(state().changes_tab().tree_state().read(t).selected_entry()->id(), "docs/retry.md");
    EXPECT_TRUE(state().focus_handle().is_focused(window->window()));
}

} // namespace
} // namespace workspace::github_pr_details_page

namespace workspace::github_pr_details_page {
namespace {

TEST_F(ChangesTabTest, AThreadOnTheOverviewShowsItsLinesOnceTheFileIsFetched)
{
    show(false);
    // The items carry only an id and a kind, so the line, path and text of the preview have to
    // come from the page's own comments and its cached file.
    const GithubPrOverviewConversationItem thread { .id = 9001,
        .kind = GithubPrOverviewConversationKind::ReviewThread };
    const GithubPrOverviewConversationItem reply { .id = 9002, .kind = GithubPrOverviewConversationKind::ReviewThread };
    // A refresh empties the caches; the thread's file is read ahead again once the list is in.
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.refresh_current_page(cx); });
    // Asked before settling, while the caches are still empty: the preview is then absent, not
    // filled with old text.
    EXPECT_FALSE(CodeLinkPreviews::thread_preview(state(), thread)) << "not fetched yet";
    settle();
    auto snippet = CodeLinkPreviews::thread_preview(state(), thread);
    ASSERT_TRUE(snippet);
    // A comment on a single line gives equal start and end, 13 to 13, and exactly one line of
    // text. The link uses the head commit and the same number, `#L13`.
    EXPECT_EQ(snippet->start_line, 13u);
    EXPECT_EQ(snippet->end_line, 13u);
    ASSERT_EQ(snippet->lines.size(), 1u);
    EXPECT_NE(snippet->lines[0].find("RetryBudget"), std::string::npos) << "the head side";
    EXPECT_EQ(snippet->repository, "acme/widgets");
    EXPECT_EQ(snippet->url, "https://github.com/acme/widgets/blob/" + kHead + "/src/fetch.rs#L13");
    EXPECT_FALSE(CodeLinkPreviews::thread_preview(state(), reply)) << "a reply is not a thread's root";
}

// Steps through the threads in line order and wraps at both ends: from 30 forward to 10, from 10
// back to 30. With no thread active, forward starts at the first and backward at the last.
TEST_F(ChangesTabTest, CommentJumpsWrapAroundTheFilesThreads)
{
    // Three threads on src/fetch.rs, top to bottom; the last is the signed-in user's.
    nlohmann::json threads = nlohmann::json::array();
    for (const auto& [id, line] : { std::pair { 10, 3 }, std::pair { 20, 8 }, std::pair { 30, 13 } })
        threads.push_back({ { "id", id }, { "diff_hunk", "@@ -1,3 +1,9 @@" }, { "path", "src/fetch.rs" },
            { "commit_id", kHead }, { "original_commit_id", kHead }, { "line", line }, { "side", "RIGHT" },
            { "user", { { "login", id == 30 ? std::string(world::kLogin) : std::string("tess-w") } } },
            { "body", "Thread " + std::to_string(id) }, { "created_at", "2025-03-04T16:02:30Z" },
            { "updated_at", "2025-03-04T16:02:30Z" } });
    backend().respond("GET", "/github/pr/42/comments", 200, nlohmann::json { { "comments", threads } }.dump());
    show(false);
    struct Case {
        std::optional<std::uint64_t> current;
        bool forward;
        std::uint64_t target;
    };
    const Case cases[] = {
        { std::nullopt, true, 10 },
        { std::nullopt, false, 30 },
        { 10, true, 20 },
        { 30, true, 10 },
        { 10, false, 30 },
        { 20, false, 10 },
    };
    auto jump = [&](bool forward) {
        on_page(
            [&](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().jump_to_review_comment_thread(p, forward, cx); });
    };
    for (const Case& c : cases) {
        // Choosing the file again starts from no thread; forward steps reach `current`.
        select("src/retry.rs");
        select("src/fetch.rs");
        ASSERT_EQ(
            state().changes_tab().state().visible_review_comment_ids, (std::vector<std::uint64_t> { 10, 20, 30 }));
        ASSERT_FALSE(state().changes_tab().state().active_review_comment_id);
        if (c.current)
            for (std::uint64_t id : { 10u, 20u, 30u }) {
                // Reaches the starting thread by real steps: for 20 the loop jumps twice, for 30
                // three times. A case without a current thread skips it.
                jump(true);
                if (id == *c.current)
                    break;
            }
        ASSERT_EQ(state().changes_tab().state().active_review_comment_id, c.current);
        jump(c.forward);
        EXPECT_EQ(state().changes_tab().state().active_review_comment_id, c.target);
    }
    // The thread stepped to is deleted: the next step starts over.
    jump(true);
    // The last case ended on 10, so two steps forward lead over 20 to 30, the thread about to be
    // deleted.
    jump(true);
    ASSERT_EQ(state().changes_tab().state().active_review_comment_id, 30u);
    backend().respond("DELETE", "/github/pr/42/comments/30", 204);
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().submit_review_comment_delete(p, 30, cx); });
    settle();
    // With 30 gone no thread is active, so the next forward step begins at the top with 10 again.
    EXPECT_EQ(state().changes_tab().state().visible_review_comment_ids, (std::vector<std::uint64_t> { 10, 20 }));
    jump(true);
    EXPECT_EQ(state().changes_tab().state().active_review_comment_id, 10u);
    // The keys step only on the Changes tab and only with threads.
    click("tab-1"); // gives the page the keyboard
    settle();
    jump(true);
    ASSERT_EQ(state().changes_tab().state().active_review_comment_id, 20u);
    // Two threads are left, so the step forward from 20 wraps to 10 and the step back wraps to 20
    // again.
    window->dispatch_action(NextAnnotation {});
    EXPECT_EQ(state().changes_tab().state().active_review_comment_id, 10u);
    window->dispatch_action(PreviousAnnotation {});
    EXPECT_EQ(state().changes_tab().state().active_review_comment_id, 20u);
    click("tab-0");
    settle();
    // On the other tab the action must change nothing: a step would have wrapped from 20 to 10.
    window->dispatch_action(NextAnnotation {});
    EXPECT_EQ(state().changes_tab().state().active_review_comment_id, 20u);
}

} // namespace
} // namespace workspace::github_pr_details_page
