#pragma once

// One page in a test window, for the tests of every page: a test app with the actions,
// the application's assets, a fake folder prompt and the stores pages read installed; a
// scratch configuration folder (recent repositories, settings) with a clock that only
// moves forward; scratch git repositories on request; a fake backend on request; and
// helpers to let everything run, read the window's elements, click, answer dialogs, read
// notifications, hand actions to the page's part of the palette and read the page's
// breadcrumbs.
//
//   class MyPageTest : public test_support::PageTest<MyPage> {};
//   TEST_F(MyPageTest, ...) { open_page(); click("my-button"); EXPECT_EQ(text("my-label"), "..."); }
//
// `Page` has `static gui::Entity<Page> create(gui::Window&, gui::App&)` and is drawn with
// `gui::view`.

#include "gui/folder_prompt.h"
#include "gui/test/test_app.h"
#include "kit/root.h"
#include "platform/base/error.h"
#include "platform/sentry/client.h"
#include "platform/sentry/transport.h"
#include "tests/support/fake_backend/fake_backend.h"
#include "tests/support/git/scratch_repo.h"
#include "tests/support/kit/kit_test_window.h"
#include "tests/support/scratch_dir.h"
#include "ui/command_palette_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Keeps what the crash-report client would send, so tests can read the breadcrumbs.
class CapturingTransport final : public platform::sentry::Transport {
public:
    Result<void> send(const platform::sentry::Envelope& envelope) override;
    std::mutex mutex;
    std::vector<std::string> bodies;
};

// What every page test shares, whatever the page.
class PageTestBase : public ::testing::Test {
protected:
    PageTestBase();
    ~PageTestBase() override;

    // Lets everything queued run (the pools included) and draws the window.
    void settle();

    // The element `id`'s text, or "<missing id>".
    std::string text(std::string_view id);
    // Draws, clicks the element `id` and settles.
    void click(std::string_view id);
    // Types the blank-separated keystrokes ("tab shift-tab ctrl-enter") and settles.
    void press(std::string_view keystrokes);
    // The id of the element holding the keyboard in the last frame, "" for none.
    std::string focused();
    bool dialog_open();
    // Clicks the open dialog's button `button` and settles.
    void answer(std::string_view button) { click(button); }
    std::vector<kit::Notification> notifications();
    // The notification on screen (the newest one), if any.
    std::optional<kit::Notification> notification();
    // "<title>: <message>" of the newest notification; "" without one.
    std::string last_notification();

    // Hands `action` to `kind`'s registered part of the palette, as the palette would, and
    // settles; "<left to the shell>" when the page leaves it to the shell.
    ui::command_palette::CommandPaletteResult run_palette_action(
        ui::command_palette::CommandPalettePageKind kind, ui::command_palette::CommandPaletteAction action);

    // Starts recording the crash-report breadcrumbs; `breadcrumbs` lists those of
    // `category` recorded since, oldest first.
    void record_breadcrumbs();
    std::vector<std::string> breadcrumbs(std::string_view category);

    // Records `repo` as the most recent repository, as opening it in the application would.
    void remember_repository(const git_test::ScratchRepo& repo);

    // A fake backend, started on first use, whose client is the application's (call it
    // before the page opens). The fixed world ignoring writes, unless the first use asks
    // for another world or for writes kept.
    FakeBackend& backend();
    FakeBackend& backend(FakeBackendOptions options);

    // Writes the window in the light and the dark theme to the screenshot folder of `group`.
    void capture_light_and_dark(std::string_view group, const std::string& name);

    // The one-line texts of the last frame, drawn inside `area`, that a clip or the edge of
    // `area` cuts at their left or right instead of the text ending in an ellipsis, except
    // those clipped by a box meeting one of `except` (a part that scrolls sideways).
    std::vector<std::string> texts_cut_sideways(gui::Bounds area, const std::vector<gui::Bounds>& except = {});

    // Tab `index` ("tab-<index>") of the tab bar with id `bar` in the last frame.
    std::optional<gui::ElementRecord> tab_of(std::string_view bar, std::size_t index);
    // Turns the wheel, as a mouse without a sideways wheel does, over tab bar `bar` (inside
    // `visible`) until its tab `index` lies whole inside `visible`; whether it got there
    // before the tabs stopped moving.
    bool wheel_tab_into_view(std::string_view bar, std::size_t index, gui::Bounds visible);
    // Presses the middle of `record`, as `click` does for an id, and settles.
    void click_at(const gui::ElementRecord& record);

    ScratchDir scratch;
    std::int64_t now = 1'000'000;
    std::shared_ptr<gui::FakeFolderPrompt> prompt = std::make_shared<gui::FakeFolderPrompt>();
    gui::test::TestApp t;
    std::optional<gui::test::TestWindow> window;

private:
    std::unique_ptr<FakeBackend> backend_;
    FakeBackendOptions backend_options_;
    std::shared_ptr<CapturingTransport> transport_;
    std::optional<platform::sentry::ClientGuard> telemetry_;
};

template<typename Page> class PageTest : public PageTestBase {
protected:
    // Opens the page in a window of `size` and settles.
    void open_page(gui::Size size = { 1100, 640 })
    {
        window.emplace(kit::test::open_kit_window(
            t,
            [this](gui::Window& window, gui::App& app) -> gui::AnyElement {
                if (!page)
                    page = Page::create(window, app);
                return gui::view(*page);
            },
            size));
        settle();
    }

    const Page& state() { return page->read(t); }
    // Runs `f(page, cx)` in an update of the page.
    template<typename F> void on_page(F f)
    {
        page->update(t, [&](Page& p, gui::Context<Page>& cx) { f(p, cx); });
    }

    std::optional<gui::Entity<Page>> page;
};

} // namespace test_support
