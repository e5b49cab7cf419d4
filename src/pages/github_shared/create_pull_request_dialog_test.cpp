/*
 * Drives the pull-request dialog through a test app and a fake HTTP backend, after one plain table
 * test of the template path resolver. The fixture holds the backend, the client, the app, a window
 * and the open dialog, and records what the dialog reports through its callback and through page
 * navigation. A test first sets the backend's answers, then opens the dialog, changes its inputs,
 * and settles so that background work and a redraw finish before it checks state, elements or
 * recorded requests. Answers must be in place before settling, because the defaults load as soon
 * as the dialog is open.
 */
#include "pages/github_shared/create_pull_request_dialog.h"

#include "gui/test/test_app.h"
#include "kit/assets.h"
#include "kit/root.h"
#include "kit/theme.h"
#include "tests/support/fake_backend/fake_backend.h"
#include "tests/support/kit/kit_test_window.h"
#include "ui/app_assets.h"
#include "workspace/navigation/page_handles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace workspace::github_shared {
namespace {

using nlohmann::json;

// Gives each path the type "blob", the kind the resolver accepts as a file. An entry of another
// type has to be pushed separately.
std::vector<api::GithubRepositoryTreeEntry> blobs(std::vector<std::string> paths)
{
    std::vector<api::GithubRepositoryTreeEntry> entries;
    for (auto& path : paths)
        entries.push_back({ .path = std::move(path), .type = "blob" });
    return entries;
}

TEST(PullRequestTemplatePaths, SingleFilesFirstThenEachFoldersOwnFilesInByteOrder)
{
    struct Case {
        const char* name;
        std::vector<api::GithubRepositoryTreeEntry> tree;
        std::vector<std::string> paths;
    };
    // The input order is the reverse of the expected one in several places: fix.md stands before
    // a.md, and folder files before single files. A resolver that kept tree order would fail. The
    // path ending in a slash has an empty file name and must be dropped.
    auto folder = blobs({ ".github/PULL_REQUEST_TEMPLATE/fix.md", ".github/PULL_REQUEST_TEMPLATE/a.md",
        ".github/PULL_REQUEST_TEMPLATE/sub/x.md", "docs/PULL_REQUEST_TEMPLATE/z.txt", "docs/pull_request_template.md",
        ".github/pull_request_template.md", "PULL_REQUEST_TEMPLATE/" });
    // A directory that bears the exact name of the root template: the path matches, so its type
    // alone has to exclude it.
    folder.push_back({ .path = "pull_request_template.md", .type = "tree" });
    const Case cases[] = {
        { "only the .github file", blobs({ "src/main.rs", ".github/pull_request_template.md" }),
            { ".github/pull_request_template.md" } },
        { "single files, then folders (no subfolders, no folder entry itself, trees are no files)", folder,
            { ".github/pull_request_template.md", "docs/pull_request_template.md", ".github/PULL_REQUEST_TEMPLATE/a.md",
                ".github/PULL_REQUEST_TEMPLATE/fix.md", "docs/PULL_REQUEST_TEMPLATE/z.txt" } },
        { "names are matched exactly", blobs({ "PULL_REQUEST_TEMPLATE.md", ".GITHUB/pull_request_template.md" }), {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolve_pull_request_template_paths(c.tree), c.paths) << c.name;
}

// The fake backend with acme/widgets' tree at main replaced by `templates` (paths and
// texts) beside one ordinary file.
class CreatePullRequestDialogTest : public ::testing::Test {
protected:
    CreatePullRequestDialogTest()
    {
        t.app().set_asset_source(std::make_shared<ui::assets::AppAssets>(kit::asset_source()));
        t.app().set_global(GithubPrDetailsPageHandle {
            .show_fn = [this](const std::string& owner, const std::string& repo, std::uint64_t number,
                           const GithubPrBackTarget&, const GithubPrOpenTarget&,
                           gui::App&) { shown.push_back(owner + "/" + repo + "#" + std::to_string(number)); },
        });
        client.set_bearer_token("tok");
    }

    // Replaces two answers of the backend: the recursive tree of main and the file contents. Call
    // it before opening the dialog, or the defaults may be loaded from the backend's own data.
    void serve_templates(std::vector<std::pair<std::string, std::string>> templates)
    {
        json tree
            = json::array({ { { "path", "README.md" }, { "mode", "100644" }, { "type", "blob" }, { "sha", "1" } } });
        for (const auto& [path, text] : templates)
            tree.push_back({ { "path", path }, { "mode", "100644" }, { "type", "blob" }, { "sha", "2" } });
        backend.respond("GET", "/github/repos/acme/widgets/trees/main?recursive=1", 200,
            json { { "sha", "t" }, { "truncated", false }, { "tree", tree } }.dump());
        // The handler outlives this call, so it captures `templates` by value.
        backend.server().route("GET", "/github/file", [templates](const test_support::RecordedRequest& request) {
            for (const auto& [path, text] : templates) {
                std::string encoded;
                // Only the slash is encoded, so docs/a.md is looked up as docs%2Fa.md. Template
                // paths used here must otherwise consist of characters the client sends unchanged.
                for (char c : path)
                    encoded += c == '/' ? std::string("%2F") : std::string(1, c);
                // The added ampersand lets the last query parameter match too, and the one after
                // the path stops a.md from matching a request for a.mdx.
                if ((request.query + "&").find("path=" + encoded + "&") != std::string::npos)
                    return test_support::CannedResponse { 200, json { { "content", text } }.dump() };
            }
            return test_support::CannedResponse { 404, R"({"error":"Not Found"})" };
        });
    }

    // On return the defaults have been applied, because it settles last. Tests that act while the
    // defaults are loading build the window and the dialog themselves.
    void open(std::string branch = "fresh")
    {
        window.emplace(kit::test::open_kit_window(
            t, [](gui::Window&, gui::App&) -> gui::AnyElement { return gui::div().size_full(); }, { 900, 760 }));
        dialog = open_create_pull_request_dialog(
            client, { "acme", "widgets", std::move(branch) },
            [this](const GithubBranchContext& context, const api::GithubPullRequest& pr, gui::Window&, gui::App&) {
                created.emplace_back(context, pr.number);
            },
            window->window(), t);
        settle();
    }
    // The work runs first and the draw follows, so that `find` and simulated clicks see elements
    // built from the finished state.
    void settle()
    {
        t.run_until_parked();
        window->draw();
    }
    // Needs an open dialog: `dialog` is empty until a test fills it.
    const CreatePullRequestDialog& state() { return dialog->read(t); }
    // Replaces the whole value without simulating keys, then settles. On a freshly opened dialog
    // the text is therefore in place before the defaults arrive.
    void type(const gui::Entity<kit::InputState>& input, std::string text)
    {
        input.update(t.app(), [&](kit::InputState& state, auto& cx) { state.set_value(std::move(text), cx); });
        settle();
    }
    std::string value(const gui::Entity<kit::InputState>& input) { return input.read(t).value(); }
    bool open_now() { return kit::has_active_dialog(window->window(), t); }
    // The creation requests received so far; an empty list proves that validation stopped a
    // submit.
    std::vector<test_support::RecordedRequest> creations()
    {
        return backend.requests_to("/github/repos/acme/widgets/pr");
    }

    // Declaration order matters: `client` is initialised from the backend's address, and members
    // are destroyed in reverse, so the dialog and window handles go before the app they belong to.
    test_support::FakeBackend backend;
    api::ApiClient client = api::ApiClient::with_base_url(backend.base_url()).value();
    gui::test::TestApp t;
    std::optional<gui::test::TestWindow> window;
    std::optional<gui::Entity<CreatePullRequestDialog>> dialog;
    std::vector<std::pair<GithubBranchContext, std::uint64_t>> created;
    std::vector<std::string> shown;
};

// Follows one dialog from its defaults through refused submits to a created pull request. The
// steps share state, so their order counts.
TEST_F(CreatePullRequestDialogTest, FillsInTheDefaultsChecksTheFormAndCreatesThePullRequest)
{
    serve_templates({ { ".github/pull_request_template.md", "## What\n\n## Why\n" } });
    open();
    // The default branch, and the one template's text without a select.
    EXPECT_FALSE(state().loading_defaults());
    EXPECT_EQ(value(state().base_input()), "main");
    EXPECT_EQ(value(state().description_input()), "## What\n\n## Why\n");
    EXPECT_FALSE(window->find("create-pull-request-template"));
    EXPECT_EQ(window->find("git-create-pull-request-dialog")
                  ->text.find("Create a pull request from acme:fresh in acme/widgets."),
        0u);

    // Draws one image per theme, with a filled title in light and an empty one in dark, so both
    // looks of the title field are rendered.
    for (auto mode : { kit::ThemeMode::Light, kit::ThemeMode::Dark }) {
        kit::Theme::change(t, mode);
        type(state().title_input(), mode == kit::ThemeMode::Dark ? "" : "Add retries");
        window->draw();
        std::string name
            = mode == kit::ThemeMode::Dark ? "create-pull-request-dark.png" : "create-pull-request-light.png";
        ASSERT_TRUE(window->render_to_image((kit::test::screenshot_dir("git_page") / name).string()));
    }
    kit::Theme::change(t, kit::ThemeMode::Light);

    // Validation, in order, each message replacing the last; nothing is sent.
    struct Case {
        const char* title;
        const char* base;
        std::optional<std::string> error;
    };
    // The last row leaves both fields blank and expects the title message, which fixes the order
    // of the checks. Moving from the title message to the base message and back shows that an old
    // message does not linger. Each row must hold a message, since the loop dereferences it.
    const Case cases[] = {
        { "", "main", "Pull request title is required." },
        { "   ", "main", "Pull request title is required." },
        { "Add retries", " \t", "Base branch is required." },
        { "", "", "Pull request title is required." },
    };
    for (const Case& c : cases) {
        type(state().title_input(), c.title);
        type(state().base_input(), c.base);
        window->simulate_click("submit-create-pull-request");
        settle();
        EXPECT_EQ(state().error_message(), c.error) << '"' << c.title << "\" \"" << c.base << '"';
        EXPECT_EQ(window->find("create-pull-request-error")->text, *c.error);
    }
    EXPECT_TRUE(creations().empty());

    // The padded title must arrive as "Add retries", and the blank description must be left out of
    // the body altogether, not sent as an empty text.
    type(state().title_input(), "  Add retries ");
    type(state().base_input(), "main");
    type(state().description_input(), "  ");
    window->simulate_click("git-create-pull-request-draft");
    // A second press while the first is in flight sends nothing more.
    dialog->update(t.app(), [](CreatePullRequestDialog& dialog, auto& cx) {
        dialog.submit_action(cx);
        EXPECT_TRUE(dialog.submitting());
        dialog.submit_action(cx);
    });
    settle();
    ASSERT_EQ(creations().size(), 1u);
    EXPECT_EQ(creations()[0].query, "branch=fresh");
    EXPECT_EQ(
        json::parse(creations()[0].body), (json { { "title", "Add retries" }, { "base", "main" }, { "draft", true } }));
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].first, (GithubBranchContext { "acme", "widgets", "fresh" }));
    // The number comes from the backend's answer, and the same 43 must reach both the callback and
    // the details page.
    EXPECT_EQ(created[0].second, 43u);
    EXPECT_FALSE(open_now());
    // The callback passed by `open` merely records, so this entry shows that the details page is
    // opened without the opener's help.
    EXPECT_EQ(shown, (std::vector<std::string> { "acme/widgets#43" }));
}

// With two templates nothing is filled in by itself: the select appears without a selection and
// the description stays empty until a choice is confirmed.
TEST_F(CreatePullRequestDialogTest, SeveralTemplatesAreOfferedAndAChosenOneReplacesTheDescription)
{
    serve_templates({ { ".github/PULL_REQUEST_TEMPLATE/fix.md", "fix template" },
        { ".github/PULL_REQUEST_TEMPLATE/a.md", "a template" } });
    // The user types a base before the defaults arrive: it stays.
    window.emplace(kit::test::open_kit_window(
        t, [](gui::Window&, gui::App&) -> gui::AnyElement { return gui::div().size_full(); }, { 900, 760 }));
    // The callback is left empty, which suffices because this test creates no pull request.
    dialog = open_create_pull_request_dialog(client, { "acme", "widgets", "fresh" }, {}, window->window(), t);
    type(state().base_input(), "main");
    EXPECT_EQ(value(state().base_input()), "main");
    EXPECT_EQ(state().template_count(), 2u);
    ASSERT_TRUE(window->find("create-pull-request-template"));
    EXPECT_EQ(state().template_select().read(t).items(),
        kit::select_items({ ".github/PULL_REQUEST_TEMPLATE/a.md", ".github/PULL_REQUEST_TEMPLATE/fix.md" }));
    EXPECT_FALSE(state().template_select().read(t).selected_value());
    EXPECT_EQ(value(state().description_input()), "");

    type(state().description_input(), "typed by hand");
    // Index 1 is fix.md, since the items are sorted with a.md first, although the backend lists
    // fix.md first. The hand-typed text is replaced, not extended.
    state().template_select().update(t.app(), [](kit::SelectState& select, auto& cx) { select.confirm(1, cx); });
    settle();
    EXPECT_EQ(value(state().description_input()), "fix template");

    // Without a base branch there is nowhere to read a template from.
    type(state().base_input(), " ");
    // Index 0 would bring "a template"; the unchanged description shows that the choice loaded
    // nothing.
    state().template_select().update(t.app(), [](kit::SelectState& select, auto& cx) { select.confirm(0, cx); });
    settle();
    EXPECT_EQ(value(state().description_input()), "fix template");
}

// Opens three dialogs in turn in one window. "release" differs from the default main, so a base
// that was overwritten would show, while a base of white space counts as not filled in.
TEST_F(CreatePullRequestDialogTest, ABaseTypedBeforeTheDefaultsArriveStaysAndABlankOneIsFilled)
{
    serve_templates({ { ".github/pull_request_template.md", "## What\n" } });
    window.emplace(kit::test::open_kit_window(
        t, [](gui::Window&, gui::App&) -> gui::AnyElement { return gui::div().size_full(); }, { 900, 760 }));
    struct Case {
        const char* typed; // into the base input while the defaults load
        bool details_fail;
        const char* base;
        const char* description;
        std::size_t templates;
    };
    const Case cases[] = {
        { "release", false, "release", "## What\n", 1 },
        { " \t", false, "main", "## What\n", 1 },
        // Without the repository's details there is no default and no template.
        { "", true, "", "", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // This answer stays in force for the rest of the test, so the failing row has to come
        // last.
        if (c.details_fail)
            backend.respond("GET", "/github/repos/acme/widgets", 500, R"({"error":"boom"})");
        dialog = open_create_pull_request_dialog(client, { "acme", "widgets", "fresh" }, {}, window->window(), t);
        // Checks the premise of the row: nothing has settled since opening, so the defaults are
        // still outstanding when the base is typed.
        ASSERT_TRUE(state().loading_defaults());
        type(state().base_input(), c.typed);
        EXPECT_FALSE(state().loading_defaults());
        EXPECT_EQ(value(state().base_input()), c.base);
        EXPECT_EQ(value(state().description_input()), c.description);
        EXPECT_EQ(state().template_count(), c.templates);
        EXPECT_EQ(state().template_select().read(t).items().size(), c.templates);
        EXPECT_FALSE(state().template_select().read(t).selected_value());
        // Closes the dialog before the next row opens its own in the same window.
        kit::close_dialog(window->window(), t);
        settle();
    }
}

// Uses the backend's own repository data instead of `serve_templates`, and a branch for which
// creation is refused.
TEST_F(CreatePullRequestDialogTest, AFailedCreationIsShownAndKeepsEverythingTyped)
{
    open("feature/retry-budget"); // the world already has a pull request for it
    // The world's repository has one template.
    EXPECT_TRUE(value(state().description_input()).starts_with("## Summary"));
    type(state().title_input(), "Again");
    window->simulate_click("submit-create-pull-request");
    settle();
    EXPECT_TRUE(open_now());
    EXPECT_EQ(value(state().title_input()), "Again");
    // The flag must fall back after a failure, because a submit is ignored while it is set and the
    // user could not try again.
    EXPECT_FALSE(state().submitting());
    // A refusal by the backend appears as a notification carrying the backend's message, unlike
    // the form checks, whose message is shown inside the dialog.
    auto notifications = kit::root_of(window->window(), t)->read(t).notifications();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].title, "Create pull request failed");
    EXPECT_EQ(notifications[0].message, "A pull request already exists for acme:feature/retry-budget.");
    EXPECT_TRUE(created.empty());

    window->simulate_click("cancel-create-pull-request");
    settle();
    EXPECT_FALSE(open_now());
}

} // namespace
} // namespace workspace::github_shared
