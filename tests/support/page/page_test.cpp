/*
 * Drives one page in a test window. The constructor points the environment at scratch folders and
 * installs the stores, and the derived fixture then opens the window. Helpers that act on the
 * window draw it first, send the input, then settle, so the next check reads a frame in which
 * queued work has finished. The fake backend and the breadcrumb recording start only when a test
 * asks for them. Helpers that reach into `window` need the page to be open.
 */
#include "tests/support/page/page_test.h"

#include "gui/scene.h"
#include "gui/text_system.h"
#include "kit/assets.h"
#include "ui/app_assets.h"
#include "workspace/actions/actions.h"
#include "workspace/config/config_store.h"
#include "workspace/palette/page_palettes.h"
#include "workspace/stores/active_local_repo_store.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/workspace_api.h"
#include "workspace/telemetry/error_reporting.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cassert>
#include <cstdlib>

namespace test_support {

using namespace std::chrono_literals;

// Stores the body under the mutex that `breadcrumbs` also takes, and reports success, so nothing
// leaves the process.
Result<void> CapturingTransport::send(const platform::sentry::Envelope& envelope)
{
    std::lock_guard lock(mutex);
    bodies.push_back(envelope.body);
    return {};
}

PageTestBase::PageTestBase()
{
    // The private HOME first, then this test's own configuration and data folders.
    git_test::isolate_git_environment();
    ::setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (scratch.path() / "data").c_str(), 1);
    ::setenv("SHELL", "/bin/sh", 1);
    ::unsetenv("NORLA_PROFILE");
    // The environment is already set here, so whatever the actions and stores read from it comes
    // from the scratch folders.
    workspace::register_actions();
    t.app().set_asset_source(std::make_shared<ui::assets::AppAssets>(kit::asset_source()));
    t.app().set_folder_prompt(prompt);
    workspace::ActiveLocalRepoStore::install(t);
    workspace::AuthStateStore::install(t);
    // Each reading is one higher than the last, starting at 1,000,001, so two records written in
    // one test never share a time.
    workspace::config::ConfigStore::set_clock_for_testing([this] { return ++now; });
}

PageTestBase::~PageTestBase()
{
    // The clock captured `this`; left in place, it would count on a destroyed fixture.
    workspace::config::ConfigStore::set_clock_for_testing(nullptr);
}

void PageTestBase::settle()
{
    // Work runs before the draw, so the frame shows its results. Before the page opens there is no
    // window, and only the queue runs.
    t.run_until_parked();
    if (window)
        window->draw();
}

std::string PageTestBase::text(std::string_view id)
{
    auto found = window->find(id);
    return found ? found->text : "<missing " + std::string(id) + ">";
}

void PageTestBase::click(std::string_view id)
{
    // Drawing first gives the click the element's present place, even if the test changed state
    // since the last frame.
    window->draw();
    window->simulate_click(id);
    settle();
}

void PageTestBase::press(std::string_view keystrokes)
{
    window->draw();
    window->simulate_keystrokes(keystrokes);
    settle();
}

std::string PageTestBase::focused()
{
    window->draw();
    for (const auto& record : window->window().records())
        if (record.focused)
            return record.id;
    return "";
}

bool PageTestBase::dialog_open()
{
    return kit::has_active_dialog(window->window(), t);
}

std::vector<kit::Notification> PageTestBase::notifications()
{
    auto root = kit::root_of(window->window(), t);
    return root ? root->read(t).notifications() : std::vector<kit::Notification> {};
}

std::optional<kit::Notification> PageTestBase::notification()
{
    auto all = notifications();
    if (all.empty())
        return std::nullopt;
    return all.back();
}

std::string PageTestBase::last_notification()
{
    auto shown = notification();
    return shown ? shown->title.value_or("") + ": " + shown->message : "";
}

ui::command_palette::CommandPaletteResult PageTestBase::run_palette_action(
    ui::command_palette::CommandPalettePageKind kind, ui::command_palette::CommandPaletteAction action)
{
    // Null when no page has registered a palette part for `kind`; that fails the test and returns
    // an error, so nothing is called through the null pointer.
    auto* build = workspace::palette::PagePalettes::commands(t, kind);
    EXPECT_TRUE(build);
    if (!build)
        return std::unexpected(std::string("<no palette part>"));
    auto answer = (*build)(window->window(), t).on_action(action, window->window(), t);
    settle();
    return answer.value_or(std::unexpected(std::string("<left to the shell>")));
}

void PageTestBase::record_breadcrumbs()
{
    transport_ = std::make_shared<CapturingTransport>();
    // `emplace` evaluates its argument before it drops the old value, so without this reset the
    // new reporting would start while the old guard still lived.
    telemetry_.reset();
    telemetry_.emplace(
        workspace::sentry_context::start_error_reporting("http://key@127.0.0.1:9/1", transport_).value());
}

// Breadcrumbs travel only inside an event, so this sends a probe error, waits up to five seconds
// for it to go out, and reads the crumbs from the newest captured body. Each call therefore adds
// one more event to the transport.
std::vector<std::string> PageTestBase::breadcrumbs(std::string_view category)
{
    if (!telemetry_) {
        ADD_FAILURE() << "record_breadcrumbs() first";
        return {};
    }
    platform::sentry::capture_error(Error("probe"));
    EXPECT_TRUE(platform::sentry::flush(5s));
    std::string body;
    {
        // The body is copied under the lock and parsed after it is released, so a sender is not
        // held up by the parsing.
        std::lock_guard lock(transport_->mutex);
        if (transport_->bodies.empty())
            return {};
        body = transport_->bodies.back();
    }
    // An envelope: its header, the item's header, then the event.
    std::size_t payload = body.find('\n', body.find('\n') + 1) + 1;
    // The payload starts after the second newline: in "{}\n{}\n{...}" the newlines are at 2 and 5,
    // so parsing starts at 6.
    auto event = nlohmann::json::parse(body.substr(payload));
    std::vector<std::string> messages;
    // An event without breadcrumbs falls back to an empty list, and the result is empty.
    for (const auto& crumb :
        event.value("breadcrumbs", nlohmann::json::object()).value("values", nlohmann::json::array()))
        if (crumb.value("category", "") == category)
            messages.push_back(crumb.value("message", ""));
    return messages;
}

void PageTestBase::remember_repository(const git_test::ScratchRepo& repo)
{
    workspace::config::ConfigStore::persist_recent_repository(repo.path());
}

FakeBackend& PageTestBase::backend()
{
    // A backend already running is returned whatever its options, so a plain `backend()` after a
    // customised start does not trip the assertion below.
    return backend_ ? *backend_ : backend(FakeBackendOptions {});
}

FakeBackend& PageTestBase::backend(FakeBackendOptions options)
{
    // A started backend cannot change its world; asking for another one is a test's mistake.
    assert(!backend_ || (options.world == backend_options_.world && options.writes == backend_options_.writes));
    // Only the first call starts the server and installs its client as the application's global;
    // later calls return the same object.
    if (!backend_) {
        backend_options_ = options;
        backend_ = std::make_unique<FakeBackend>(options);
        t.app().set_global(
            workspace::WorkspaceApi { workspace::api::ApiClient::with_base_url(backend_->base_url()).value() });
    }
    return *backend_;
}

// Measures each clipped, visible text of the last frame and compares its left and right edges with
// the part of its clip that lies inside `area`. It does not draw, so the frame must be current.
std::vector<std::string> PageTestBase::texts_cut_sideways(gui::Bounds area, const std::vector<gui::Bounds>& except)
{
    constexpr float kSlack = 0.5f;
    std::vector<std::string> cut;
    for (const gui::Primitive& primitive : window->scene().primitives()) {
        const auto* text = std::get_if<gui::TextPrimitive>(&primitive.kind);
        if (!text || !primitive.clip || primitive.opacity <= 0)
            continue;
        const gui::ShapedLine line(text->layout);
        const gui::Bounds drawn { text->origin, { line.width(), line.ascent() + line.descent() } };
        const gui::Bounds& clip = *primitive.clip;
        // Out of sight vertically (a scrolled list's rows) is no cut.
        if (!drawn.intersects(area) || drawn.top() >= clip.bottom() || drawn.bottom() <= clip.top())
            continue;
        const gui::Bounds seen = clip.intersect(area);
        // Half a pixel of overhang is allowed: with a visible span of 0 to 100, text ending at
        // 100.4 passes and text ending at 120 is reported.
        if (drawn.left() >= seen.left() - kSlack && drawn.right() <= seen.right() + kSlack)
            continue;
        // Scrolled out of a part that scrolls sideways: its clip is the part's.
        if (std::ranges::any_of(except, [&](const gui::Bounds& b) { return b.intersects(clip); }))
            continue;
        cut.push_back(text->text);
    }
    return cut;
}

// Different bars may hold the same tab ids, so the global id must also contain the bar's. For bar
// "files" and index 2 that means id "tab-2" with "files/" in the global id.
std::optional<gui::ElementRecord> PageTestBase::tab_of(std::string_view bar, std::size_t index)
{
    window->draw();
    const std::string id = "tab-" + std::to_string(index);
    const std::string within = std::string(bar) + "/";
    for (const gui::ElementRecord& record : window->window().records())
        if (record.id == id && record.global_id.find(within) != std::string::npos)
            return record;
    return std::nullopt;
}

// Sends one notch at a time and looks the tab up again after each. With `visible` from 0 to 300, a
// tab at 350 to 420 gets -40 per notch until its right edge fits. The notch limit ends the loop
// for a tab wider than `visible`, which could be sent back and forth.
bool PageTestBase::wheel_tab_into_view(std::string_view bar, std::size_t index, gui::Bounds visible)
{
    constexpr int kMostNotches = 200;
    constexpr float kNotch = 40;
    for (int notch = 0; notch < kMostNotches; ++notch) {
        auto tab = tab_of(bar, index);
        auto box = window->find(bar);
        if (!tab || !box)
            return false;
        const gui::Bounds& at = tab->bounds;
        if (at.left() >= visible.left() - 0.5f && at.right() <= visible.right() + 0.5f)
            return true;
        // Wheel down moves on towards the end.
        const float wheel = at.right() > visible.right() ? -kNotch : kNotch;
        // The pointer must be over the visible part of the bar for the wheel to reach it.
        const gui::Bounds over = box->bounds.intersect(visible);
        window->simulate_scroll({ over.left() + 4, over.center().y }, { 0, wheel });
        settle();
        auto moved = tab_of(bar, index);
        // Unchanged bounds mean the bar can scroll no further that way, so more notches would not
        // help.
        if (!moved || moved->bounds == at)
            return false;
    }
    return false;
}

// Uses the bounds stored in `record`, which the draw does not refresh, so take the record from the
// present layout.
void PageTestBase::click_at(const gui::ElementRecord& record)
{
    window->draw();
    window->simulate_click_at(record.bounds.center());
    settle();
}

void PageTestBase::capture_light_and_dark(std::string_view group, const std::string& name)
{
    // A failed assertion leaves only this helper; the calling test carries on.
    ASSERT_TRUE(kit::test::capture_light_and_dark(t, *window, group, name));
}

} // namespace test_support
