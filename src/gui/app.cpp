/*
 * Holds the application's windows, services and queue of effects. Notifications, events and
 * deferred calls all become functions in that queue, which run in order: at once when no update is
 * under way, otherwise at a later flush. Running an effect calls the matching observers and tells
 * windows what changed; run_until_parked then alternates tasks, effects and drawing until nothing
 * is left to draw. One process-wide pointer lets static accessors reach the app between its
 * construction and destruction.
 */
#include "gui/app.h"

#include "gui/asset_source.h"
#include "gui/credentials.h"
#include "gui/folder_prompt.h"
#include "gui/keymap.h"
#include "gui/platform.h"
#include "gui/text_system.h"
#include "gui/window.h"

namespace gui {

namespace {
App* g_app = nullptr;
}

App& detail::current_app()
{
    return App::current();
}

// Starts with placeholder services for assets, credentials and folder prompts, so their pointers
// are not null before the setters replace them.
App::App(std::unique_ptr<Platform> platform, std::unique_ptr<Clock> clock)
    : dispatcher_(std::make_unique<Dispatcher>(std::move(clock)))
    , platform_(std::move(platform))
    , assets_(std::make_shared<MemoryAssetSource>())
    , credentials_(std::make_shared<UnavailableCredentialStore>())
    , folder_prompt_(std::make_shared<NoFolderPrompt>())
    , keymap_(std::make_unique<Keymap>())
{
    assert(g_app == nullptr && "one app per process at a time");
    g_app = this;
    // Recorded before the listener is installed, so that the first report is compared with a real
    // value.
    last_appearance_ = platform_->appearance();
    platform_->set_appearance_listener([this] { appearance_may_have_changed(); });
}

App::~App()
{
    // The listener captures this app, so it is removed before anything it would touch is torn
    // down.
    platform_->set_appearance_listener(nullptr);
    // Windows and globals may own entities whose destructors touch the app.
    windows_.clear();
    globals_.clear();
    // Effects still queued here are dropped without running.
    effects_.clear();
    dispatcher_.reset();
    text_system_.reset();
    // Cleared last, because destructors run by the steps above may still ask for the current app.
    if (g_app == this)
        g_app = nullptr;
}

App& App::current()
{
    assert(g_app && "no app");
    return *g_app;
}

Window* App::building_window()
{
    // Gives null without an app or outside rendering, where current() would assert.
    return g_app ? g_app->rendering_window_ : nullptr;
}

void App::push_effect(std::function<void(App&)> effect)
{
    effects_.push_back(std::move(effect));
    // Outside an update, the effect runs before this call returns, unless a flush is already under
    // way.
    if (update_depth_ == 0)
        flush_effects();
}

void App::flush_effects()
{
    // An effect that pushes another gets here again; the outer loop picks the new one up, so
    // effects run one after another and are not nested.
    if (flushing_)
        return;
    flushing_ = true;
    while (!effects_.empty()) {
        // Taken off the queue before it runs, since it may add to the queue itself.
        auto effect = std::move(effects_.front());
        effects_.pop_front();
        effect(*this);
    }
    flushing_ = false;
}

void App::notify(EntityId id)
{
    // Several notifications of one entity before the flush are one.
    if (!pending_notifies_.insert(id).second)
        return;
    push_effect([id](App& app) {
        // Forgotten before the callbacks run, so that a notification sent by one of them queues
        // another round instead of being swallowed as a duplicate.
        app.pending_notifies_.erase(id);
        for (auto& [window_id, window] : app.windows_)
            window->entity_notified(id);
        // Walks a snapshot, as callbacks may add or drop observers, and the active check skips an
        // entry ended earlier in the same round.
        for (const auto& entry : app.observers_.snapshot(id))
            if (entry->active)
                entry->callback(app);
    });
}

void App::emit_raw(EntityId emitter, std::type_index type, std::shared_ptr<const void> event)
{
    // The effect shares ownership of the event, which therefore lives until its listeners have
    // run. Listeners for all event types of an emitter sit in one list, and the type check keeps
    // each from reading the untyped pointer as something else.
    push_effect([emitter, type, event = std::move(event)](App& app) {
        for (const auto& entry : app.event_listeners_.snapshot(emitter))
            if (entry->active && entry->callback.type == type)
                entry->callback.f(event.get(), app);
    });
}

Subscription App::subscribe_raw(EntityId emitter, std::type_index type, std::function<void(const void*, App&)> f)
{
    return event_listeners_.insert(emitter, EventListener { type, std::move(f) });
}

Subscription App::observe_raw(EntityId entity, std::function<void(App&)> f)
{
    return observers_.insert(entity, std::move(f));
}

void App::defer(std::function<void(App&)> f)
{
    push_effect(std::move(f));
}

void App::notify_global(std::type_index type)
{
    push_effect([type](App& app) {
        // Views read globals without saying so: none is reused after a change.
        for (auto& [id, window] : app.windows_)
            window->drop_views();
        for (const auto& entry : app.global_observers_.snapshot(type))
            if (entry->active)
                entry->callback(app);
    });
}

void App::note_entity_read(EntityId id)
{
    // Reads outside rendering leave no trace.
    if (rendering_window_)
        rendering_window_->note_rendered(id);
}

bool App::is_shown(EntityId id) const
{
    return std::ranges::any_of(windows_, [&](const auto& entry) { return entry.second->has_rendered(id); });
}

Window* App::window(WindowId id)
{
    auto found = windows_.find(id);
    return found == windows_.end() ? nullptr : found->second.get();
}

// The pointers do not own their windows: they must not be kept past a close.
std::vector<Window*> App::windows()
{
    std::vector<Window*> result;
    for (auto& [id, window] : windows_)
        result.push_back(window.get());
    return result;
}

WindowId App::add_window(std::shared_ptr<Window> window)
{
    // Read before the pointer is moved away.
    WindowId id = window->id();
    windows_[id] = std::move(window);
    return id;
}

void App::close_window(WindowId id)
{
    auto found = windows_.find(id);
    if (found == windows_.end())
        return;
    // Keep the window alive until its removal is complete: its views may close others.
    auto window = std::move(found->second);
    windows_.erase(found);
}

void App::refresh_windows()
{
    for (auto& [id, window] : windows_)
        window->refresh();
}

Clipboard& App::clipboard()
{
    return platform_->clipboard();
}

void App::open_url(const std::string& url)
{
    platform_->open_url(url);
}

Appearance App::appearance() const
{
    return platform_->appearance();
}

Subscription App::observe_appearance(std::function<void(App&)> f)
{
    // Appearance belongs to no entity, so all its observers share the key 0.
    return appearance_observers_.insert(0, std::move(f));
}

void App::appearance_may_have_changed()
{
    push_effect([](App& app) {
        // An observer may close windows: look each one up again.
        std::vector<WindowId> ids;
        for (auto& [id, window] : app.windows_)
            ids.push_back(id);
        for (WindowId id : ids)
            if (Window* window = app.window(id))
                window->check_appearance();
        // Windows are checked at every report, but the app's observers run only when the
        // platform's value differs from the last one seen.
        Appearance now = app.appearance();
        if (now == app.last_appearance_)
            return;
        app.last_appearance_ = now;
        for (const auto& entry : app.appearance_observers_.snapshot(0))
            if (entry->active)
                entry->callback(app);
    });
}

void App::set_menus(std::vector<Menu> menus)
{
    // Shortcuts are looked up in the key context of an active window, or of the first window if
    // none is active; without windows the context is empty. They are resolved only here, so keys
    // bound later show in the menus after the next call.
    Window* context_window = nullptr;
    for (auto& [id, window] : windows_)
        if (!context_window || window->is_window_active())
            context_window = window.get();
    std::vector<KeyContext> stack;
    if (context_window)
        stack = context_window->context_stack();
    for (auto& menu : menus)
        for (auto& item : menu.items) {
            // Drops a shortcut the caller passed in, so an item without an action or binding shows
            // none.
            item.keystroke.reset();
            if (!item.action)
                continue;
            if (const KeyBinding* binding = keymap_->binding_for_action(*item.action, stack))
                item.keystroke = binding->keystroke;
        }
    menus_ = std::move(menus);
}

AssetSource& App::asset_source()
{
    return *assets_;
}

TextSystem& App::text_system()
{
    if (!text_system_)
        text_system_ = std::make_unique<TextSystem>();
    return *text_system_;
}

void App::bind_keys(std::vector<KeyBinding> bindings)
{
    keymap_->add(std::move(bindings));
}

void App::set_asset_source(std::shared_ptr<AssetSource> source)
{
    assets_ = std::move(source);
}

void App::set_credential_store(std::shared_ptr<CredentialStore> store)
{
    credentials_ = std::move(store);
}

void App::set_folder_prompt(std::shared_ptr<FolderPrompt> prompt)
{
    folder_prompt_ = std::move(prompt);
}

Subscription App::intercept_keystrokes(std::function<bool(const Keystroke&, Window&, App&)> f)
{
    return interceptors_.insert(0, std::move(f));
}

void App::run(std::function<void(App&)> on_ready)
{
    platform_->run([this, on_ready = std::move(on_ready)] { on_ready(*this); });
}

void App::quit()
{
    platform_->quit();
}

// Each pass runs tasks, then effects, then draws every dirty window, since drawing may queue more
// work. It ends after a pass in which no window drew, so a window that is dirty again after each
// draw keeps it going.
void App::run_until_parked()
{
    for (;;) {
        dispatcher_->run_until_parked();
        flush_effects();
        bool drew = false;
        for (auto* window : windows())
            drew |= window->draw_if_dirty();
        if (!drew)
            return;
    }
}

// The task is complete before the caller receives it.
Task<void> ready()
{
    auto state = std::make_shared<detail::TaskState<void>>();
    state->complete({});
    return Task<void>(std::move(state));
}

Task<void> timer(Duration delay)
{
    // Shared by the task and the scheduled callback, so the callback has a state to complete even
    // if the task is gone by then.
    auto state = std::make_shared<detail::TaskState<void>>();
    Dispatcher::current()->schedule(delay, [state] { state->complete({}); });
    return Task<void>(std::move(state));
}

} // namespace gui
