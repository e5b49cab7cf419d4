/*
 * Tests the About page from button to installed file, with a fake backend for update checks, a
 * fake HTTP server for the archive and a scratch folder as the install root. The fixture sets all
 * of this up before it opens the window, and each test drives the page through its actions or
 * simulated clicks. Work started that way is asynchronous, so a test runs the app until nothing is
 * pending and then looks at the status line, the store, the notifications or the file on disk.
 */
#include "pages/about_page/about_page.h"

#include "gui/test/test_app.h"
#include "kit/assets.h"
#include "kit/root.h"
#include "tests/support/fake_backend/fake_backend.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/kit/kit_test_window.h"
#include "tests/support/scratch_dir.h"
#include "ui/app_assets.h"
#include "workspace/app_update/app_update_store.h"
#include "workspace/app_update/update_download.h"
#include "workspace/app_update/update_install.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/router.h"
#include "workspace/stores/workspace_api.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace workspace::about_page {
namespace {

namespace fs = std::filesystem;
using app_update::AppUpdateState;
using app_update::AppUpdateStore;

// A release archive holding "<top>/bin/norla" with `text` in it.
std::string release_archive(const std::string& top, const std::string& text)
{
    archive* out = archive_write_new();
    archive_write_add_filter_gzip(out);
    archive_write_set_format_pax_restricted(out);
    // The archive is written into this fixed 64 KiB buffer, so the packed result has to fit; the
    // few bytes of text used here do.
    std::vector<char> buffer(1 << 16);
    size_t used = 0;
    archive_write_open_memory(out, buffer.data(), buffer.size(), &used);
    // The entry's size has to be set before the header is written, because the header records it
    // and the data that follows is held to it. Folders pass empty data and so get size 0.
    auto add = [&](const std::string& path, bool folder, const std::string& data) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, path.c_str());
        archive_entry_set_filetype(entry, folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry, 0755);
        archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
        archive_write_header(out, entry);
        archive_write_data(out, data.data(), data.size());
        archive_entry_free(entry);
    };
    add(top, true, "");
    add(top + "/bin", true, "");
    add(top + "/bin/norla", false, text);
    // Closing flushes what the gzip filter still holds, so `used` has its final value only after
    // this call and the result string is built last.
    archive_write_close(out);
    archive_write_free(out);
    return std::string(buffer.data(), used);
}

std::string read_file(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Each test gets its own install root, servers, app and window, so a state left in the store or on
// disk by one test does not reach the next.
class AboutPageTest : public ::testing::Test {
protected:
    AboutPageTest()
    {
        ::setenv("XDG_DATA_HOME", (scratch.path() / "data").c_str(), 1);
        ::setenv("NORLA_UPDATE_INSTALL_ROOT", install_root.c_str(), 1);
        // Puts an "installed" program with the text 0.2.0 in place. Tests read this file back to
        // tell whether an install replaced it (0.3.0) or left it alone (0.2.0).
        fs::create_directories(install_root / "bin");
        std::ofstream(install_root / "bin" / "norla") << "0.2.0";
        // A restart is only counted, so the test process keeps running. The hook holds `this`,
        // which is why the destructor has to take it out again.
        app_update::set_restart_hook([this] { ++restarts; });

        auto client = api::ApiClient::with_base_url(backend.base_url()).value();
        client.set_bearer_token(std::string(test_support::world::kToken));
        // The API client, the assets and the update store are put in place before the window
        // opens, because the page's rendering and its check draw on them.
        t.app().set_global(WorkspaceApi { client });
        t.app().set_asset_source(std::make_shared<ui::assets::AppAssets>(kit::asset_source()));
        AppUpdateStore::install(t);
        window.emplace(kit::test::open_kit_window(t,
            [this](gui::Window& window, gui::App& app) -> gui::AnyElement {
                // The page is made on the first call and reused in later ones; a new page for each
                // draw would lose the status and the running check.
                if (!page)
                    page = AboutPage::create(window, app);
                return gui::view(*page);
            },
            { 1000, 640 }));
    }
    ~AboutPageTest() override
    {
        // The hook and the environment variables are process-wide, so they are undone here for the
        // tests that follow.
        app_update::set_restart_hook(nullptr);
        ::unsetenv("NORLA_UPDATE_INSTALL_ROOT");
        ::unsetenv("XDG_DATA_HOME");
    }

    // Gives nullopt when the page drew no status element, which keeps "no line" apart from a line
    // with empty text.
    std::optional<std::string> status_line() const
    {
        auto found = window->find("about-update-status");
        return found ? std::optional(found->text) : std::nullopt;
    }
    void check()
    {
        // Calls the action directly instead of clicking, then runs the check to its end. The draw
        // afterwards is needed because status_line reads the drawn elements, not the page's
        // fields.
        page->update(t, [](AboutPage& p, auto& cx) { p.check_for_updates_action(cx); });
        t.run_until_parked();
        window->draw();
    }
    // The backend offers 0.3.0, served by `downloads`.
    void offer_update(const std::string& archive)
    {
        // The archive is captured by value, since the route answers requests long after the
        // argument is gone.
        downloads.route("GET", "/norla-0.3.0.tar.gz", [archive](const test_support::RecordedRequest&) {
            return test_support::CannedResponse { 200, archive, "application/octet-stream" };
        });
        fs::path digest_input = scratch.path() / "digest";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is hashed below.
        std::ofstream(digest_input, std::ios::binary) << archive;
        std::string digest = app_update::sha256_hex(digest_input).value();
        // The digest and size are taken from the very bytes being served, so the download passes
        // its checks unless a test replaces the route afterwards.
        backend.respond("POST", "/desktop/update/check", 200,
            R"({"updateAvailable":true,"forceUpdate":false,"currentVersion":"0.2.0","latestVersion":"0.3.0",)"
            R"("minimumSupportedVersion":"0.1.0","releaseNotesUrl":"https://norla.example.com/releases/0.3.0",)"
            R"("artifact":{"url":")"
                + downloads.url("/norla-0.3.0.tar.gz") + R"(","sha256":")" + digest + R"(","size":)"
                + std::to_string(archive.size()) + "}}");
    }

    // The order of the members matters: install_root is initialised from scratch, and destruction
    // runs backwards, so the window and the page go before the app, and the app before the servers
    // and the folder.
    test_support::ScratchDir scratch;
    fs::path install_root = scratch.path() / "opt" / "norla";
    test_support::FakeBackend backend;
    test_support::FakeHttpServer downloads;
    gui::test::TestApp t;
    std::optional<gui::Entity<AboutPage>> page;
    std::optional<gui::test::TestWindow> window;
    int restarts = 0;
};

TEST_F(AboutPageTest, VersionsAndACheckThatFindsNothingNewer)
{
    EXPECT_EQ(window->find("about-client-version")->text, "Client version: 0.2.0");
    EXPECT_EQ(window->find("about-build-version")->text, "Build version: 0.2.0");
    EXPECT_EQ(window->find("about-check-updates")->text, "Check for updates");
    EXPECT_TRUE(window->find("about-check-updates")->enabled);
    EXPECT_EQ(status_line(), std::nullopt);

    // A second press while the check runs starts nothing.
    page->update(t, [](AboutPage& p, auto& cx) {
        // Both presses happen inside one update, before the app gets to run the request, so the
        // second surely meets a check in progress. The single recorded request below proves that
        // it was turned away.
        p.check_for_updates_action(cx);
        EXPECT_TRUE(p.is_checking_for_updates());
        p.check_for_updates_action(cx);
    });
    t.run_until_parked();
    EXPECT_EQ(backend.requests_to("/desktop/update/check").size(), 1u);
    EXPECT_EQ(status_line(), "You're already on the latest version.");
    EXPECT_FALSE(page->read(t).is_checking_for_updates());
    // An up-to-date answer is the page's own news; the shared store stays empty.
    EXPECT_EQ(AppUpdateStore::try_state(t), std::nullopt);
}

TEST_F(AboutPageTest, WithoutACheckOfItsOwnThePageShowsTheStore)
{
    struct Case {
        std::optional<AppUpdateState> state;
        std::optional<std::string> line;
    };
    // The page has run no check yet, so its own status is empty and each line below can only come
    // from the store.
    app_update::AvailableAppUpdate update { .latest_version = "0.3.0" };
    // Pairs each store state with the line expected for it. No state and Available both expect no
    // line.
    const Case cases[] = {
        { std::nullopt, std::nullopt },
        { AppUpdateState { AppUpdateState::Available { update } }, std::nullopt },
        { AppUpdateState { AppUpdateState::Downloading { update } }, "Downloading update artifact..." },
        { AppUpdateState { AppUpdateState::ReadyToInstall { { update, "/x" } } },
            "Update ready. Restart Norla to finish applying it." },
        { AppUpdateState { AppUpdateState::Failed { "update artifact checksum mismatch", update } },
            "Update failed: update artifact checksum mismatch" },
    };
    for (const auto& c : cases) {
        // The state is set from outside the page, so a draw is needed before the line can be read.
        AppUpdateStore::set_state(t, c.state);
        window->draw();
        EXPECT_EQ(status_line(), c.line);
    }

    // The page's own outcome wins over the store's state.
    backend.respond("POST", "/desktop/update/check", 503, R"({"error":"maintenance"})");
    // The store still holds the Failed state of the last case, so a page that preferred the store
    // would show the checksum message here.
    check();
    EXPECT_EQ(status_line(), "Update failed: unexpected status: 503 Service Unavailable");
    EXPECT_TRUE(AppUpdateStore::try_state(t)->as<AppUpdateState::Failed>()) << "a failed check leaves the store";

    backend.respond("POST", "/desktop/update/check", 200,
        R"({"updateAvailable":true,"forceUpdate":false,"currentVersion":"0.2.0","latestVersion":"0.3.0",)"
        R"("minimumSupportedVersion":"0.1.0","releaseNotesUrl":"u","artifact":null})");
    check();
    EXPECT_EQ(status_line(), "Update failed: Update artifact is missing for this platform.");
    // The Failed state left by the loop carried an update; after an answer without an artifact the
    // store has none on offer.
    EXPECT_EQ(AppUpdateStore::try_available_update(t), std::nullopt);

    // A backend that cannot be reached: the request and, after it, why it failed.
    t.app().set_global(WorkspaceApi { api::ApiClient::with_base_url("http://127.0.0.1:1").value() });
    check();
    const std::string shown = status_line().value_or("");
    const std::string request = "Update failed: POST http://127.0.0.1:1/desktop/update/check: ";
    // The reason at the end comes from the failed connection and its wording may vary, so the test
    // asks only that something follows the request.
    EXPECT_TRUE(shown.starts_with(request) && shown.size() > request.size()) << shown;
}

TEST_F(AboutPageTest, AnOfferedUpdateIsDownloadedInstalledAndRestartedInto)
{
    offer_update(release_archive("norla-0.3.0", "0.3.0"));
    check();
    EXPECT_EQ(status_line(), "Update available: 0.3.0");
    // The offer is read from the window's root, which holds the notifications, and not from the
    // page.
    auto shown = kit::root_of(window->window(), t)->read(t).notifications();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "New version available");
    EXPECT_EQ(shown[0].message, "Norla 0.3.0 is available. Download the latest version.");

    // From here the whole path runs: the click starts the download, the archive is checked and
    // unpacked, and the program file is replaced.
    window->simulate_click("about-update-download");
    t.run_until_parked();
    // The notification's removal was put off to the next frame, so the window is drawn before the
    // list is expected to be empty.
    window->draw();
    EXPECT_TRUE(kit::root_of(window->window(), t)->read(t).notifications().empty());
    EXPECT_EQ(read_file(install_root / "bin" / "norla"), "0.3.0");
    ASSERT_TRUE(AppUpdateStore::try_state(t));
    EXPECT_TRUE(AppUpdateStore::try_state(t)->as<AppUpdateState::ReadyToInstall>());
    EXPECT_EQ(status_line(), "Update ready. Restart Norla to finish applying it.");
    // Installing alone does not restart the program; that takes another trigger.
    EXPECT_EQ(restarts, 0);

    // A check now changes nothing: the installed update waits for the restart.
    check();
    EXPECT_TRUE(AppUpdateStore::try_state(t)->as<AppUpdateState::ReadyToInstall>());

    // The same call that started a download before now takes the restart step, because the store
    // holds an installed update.
    page->update(t, [](AboutPage& p, auto& cx) { p.trigger_update_download(cx); });
    EXPECT_EQ(restarts, 1);
}

TEST_F(AboutPageTest, AFailedDownloadKeepsTheInstalledProgramAndCanBeRetried)
{
    std::string archive = release_archive("norla-0.3.0", "0.3.0");
    offer_update(archive);
    check();
    // Replaces the good route after the check, so the page holds the true size and digest while
    // the server sends 5 bytes too few. An archive of N bytes is then reported as expected N, got
    // N - 5.
    downloads.route("GET", "/norla-0.3.0.tar.gz", [&](const test_support::RecordedRequest&) {
        return test_support::CannedResponse { 200, archive.substr(0, archive.size() - 5), "application/octet-stream" };
    });
    window->simulate_click("about-update-download");
    t.run_until_parked();
    EXPECT_EQ(status_line(),
        "Update failed: update artifact size mismatch: expected " + std::to_string(archive.size()) + " bytes, got "
            + std::to_string(archive.size() - 5) + " bytes");
    // The size is found wrong before anything is installed, so the old program is still there.
    EXPECT_EQ(read_file(install_root / "bin" / "norla"), "0.2.0");

    downloads.route("GET", "/norla-0.3.0.tar.gz", [&](const test_support::RecordedRequest&) {
        return test_support::CannedResponse { 200, archive, "application/octet-stream" };
    });
    // The retry needs no new check: the failed state still knows the update, and with the full
    // archive back the same call installs it.
    page->update(t, [](AboutPage& p, auto& cx) { p.trigger_update_download(cx); });
    t.run_until_parked();
    EXPECT_EQ(read_file(install_root / "bin" / "norla"), "0.3.0");
}

TEST_F(AboutPageTest, CloseGoesBack)
{
    // Only this test needs a router and a history, since it is the one that presses the close
    // button. The entries are /git, /settings and /about, so one step back from /about is
    // /settings.
    Router::init(t);
    NavigationHistory::install(t);
    NavigationHistory::set_pathname(t, "/git");
    NavigationHistory::navigate(t, "/settings");
    NavigationHistory::navigate(t, "/about");
    window->simulate_click("close-about");
    EXPECT_EQ(Router::pathname(t), "/settings");
}

// Leaves build/screenshots/about/about-page-*.png for a person to look at.
TEST_F(AboutPageTest, ScreenshotsLightAndDark)
{
    // An offer is made first so that the pictures show a status line and the notification, not
    // just the bare page.
    offer_update(release_archive("norla-0.3.0", "0.3.0"));
    check();
    ASSERT_TRUE(kit::test::capture_light_and_dark(t, *window, "about", "about-page"));
}

} // namespace
} // namespace workspace::about_page
