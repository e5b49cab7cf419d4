#pragma once

// The application: one per process. Holds entities (`Entity<T>`), type-keyed globals,
// the effect queue, windows, the keymap and the platform services.
//
// Effects — notifications, emitted events, global changes and deferred calls — are queued
// and run after the outermost update, first in, first out. Updating an entity from inside
// its own update is a programming error (asserted).
//
// All of it is main-thread only; background work reports back through `Task`.

#include <cassert>
#include <concepts>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <typeindex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "gui/appearance.h"
#include "gui/focus.h"
#include "gui/menu.h"
#include "gui/subscription.h"
#include "gui/task.h"
#include "platform/base/error.h"

namespace gui {

class App;
class Window;
class Platform;
class Clipboard;
class CredentialStore;
class FolderPrompt;
class AssetSource;
class TextSystem;
class Keymap;
struct KeyBinding;
class Action;
struct Keystroke;
struct WindowOptions;
template<typename T> class Entity;
template<typename T> class WeakEntity;
template<typename T> class Context;

using EntityId = std::uint64_t;
using WindowId = std::uint64_t;

namespace detail {

struct EntityCellBase {
    EntityId id = 0;
    bool updating = false;
    virtual ~EntityCellBase() = default;
};

template<typename T> struct EntityCell final : EntityCellBase {
    std::optional<T> value; // empty only while the initialiser runs
};

template<typename F> struct CallableTraits : CallableTraits<decltype(&F::operator())> {
};
template<typename C, typename R, typename... A> struct CallableTraits<R (C::*)(A...) const> {
    using Args = std::tuple<A...>;
};
template<typename C, typename R, typename... A> struct CallableTraits<R (C::*)(A...)> {
    using Args = std::tuple<A...>;
};
template<typename F, std::size_t N>
using ArgType = std::decay_t<std::tuple_element_t<N, typename CallableTraits<F>::Args>>;

} // namespace detail

// A strong, shared handle to state owned by the app. The state lives while any strong
// handle does.
template<typename T> class Entity {
public:
    EntityId entity_id() const { return cell_->id; }
    WeakEntity<T> downgrade() const { return WeakEntity<T>(cell_); }

    // Reading during a window's render makes that window re-render when this notifies.
    const T& read(const App& app) const;
    // Calls `f(T&, Context<T>&)` and returns its result; effects run afterwards.
    template<typename F> decltype(auto) update(App& app, F&& f) const;

    bool operator==(const Entity& other) const { return cell_ == other.cell_; }

private:
    friend class App;
    friend class WeakEntity<T>;
    friend class Context<T>;
    explicit Entity(std::shared_ptr<detail::EntityCell<T>> cell)
        : cell_(std::move(cell))
    {
    }
    std::shared_ptr<detail::EntityCell<T>> cell_;
};

// A handle that does not keep the state alive. `update` fails with "entity released" once
// the state is gone; callers that only deliver late results ignore that error.
template<typename T> class WeakEntity {
public:
    WeakEntity() = default;
    std::optional<Entity<T>> upgrade() const
    {
        if (auto cell = cell_.lock())
            return Entity<T>(std::move(cell));
        return std::nullopt;
    }
    bool is_alive() const { return !cell_.expired(); }

    template<typename F> auto update(App& app, F&& f) const -> Result<std::invoke_result_t<F, T&, Context<T>&>>;

    bool operator==(const WeakEntity& other) const
    {
        return !cell_.owner_before(other.cell_) && !other.cell_.owner_before(cell_);
    }

private:
    friend class Entity<T>;
    friend class Context<T>;
    explicit WeakEntity(std::weak_ptr<detail::EntityCell<T>> cell)
        : cell_(std::move(cell))
    {
    }
    std::weak_ptr<detail::EntityCell<T>> cell_;
};

class App {
public:
    App(std::unique_ptr<Platform> platform, std::unique_ptr<Clock> clock);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The app of this process (tests create one at a time).
    static App& current();
    // The window building a frame right now, if any.
    static Window* building_window();

    // --- entities ---
    // `init(Context<T>&) -> T` runs with a context of the new entity, so it can create
    // focus handles and subscriptions bound to it.
    template<typename T, typename F>
    requires std::invocable < F, Context<T>
    & > Entity<T> new_entity(F&& init);
    template<typename T> Entity<T> new_entity(T value)
    {
        return new_entity<T>([&](Context<T>&) { return std::move(value); });
    }

    // Queues a notification of `id`: its observers run and windows that rendered it
    // re-render.
    void notify(EntityId id);
    // Calls `f(emitter, event, app)` for each event of type `E` that `emitter` emits.
    template<typename E, typename T>
    Subscription subscribe(
        const Entity<T>& emitter, std::type_identity_t<std::function<void(const Entity<T>&, const E&, App&)>> f);
    // Calls `f(entity, app)` after each notification of `entity`.
    template<typename T>
    Subscription observe(const Entity<T>& entity, std::type_identity_t<std::function<void(const Entity<T>&, App&)>> f);
    // Runs `f` after the current effects (at once when nothing is being updated).
    void defer(std::function<void(App&)> f);

    // --- globals ---
    // Installs (or replaces) the global of type G and notifies its observers, even when
    // the value did not change.
    template<typename G> void set_global(G value);
    // The global of type G; asking for one that was never set is a programming error.
    template<typename G> G& global();
    template<typename G> G* try_global();
    template<typename G> bool has_global() const { return globals_.contains(typeid(G)); }
    // Runs `f(G&, App&)` and notifies the observers of G.
    template<typename G, typename F> decltype(auto) update_global(F&& f);
    template<typename G> Subscription observe_global(std::function<void(App&)> f);

    // --- windows ---
    Window* window(WindowId id);
    std::vector<Window*> windows();
    // Whether the last frame of some window rendered entity `id` (as a view or by reading it).
    [[nodiscard]] bool is_shown(EntityId id) const;
    // Marks every window for re-render.
    void refresh_windows();
    void close_window(WindowId id);

    // --- services ---
    Platform& platform() { return *platform_; }
    Dispatcher& dispatcher() { return *dispatcher_; }
    Clipboard& clipboard();
    void open_url(const std::string& url);
    // The desktop's light or dark mode.
    Appearance appearance() const;
    // Calls `f` after the desktop's appearance changed; windows re-render and their own
    // appearance observers run first.
    Subscription observe_appearance(std::function<void(App&)> f);
    // The platform calls this whenever the appearance may have changed (it checks).
    void appearance_may_have_changed();
    AssetSource& asset_source();
    void set_asset_source(std::shared_ptr<AssetSource> source);
    // The secret store (the desktop's secret service in the application; one that fails
    // every call until one is installed).
    CredentialStore& credentials() { return *credentials_; }
    void set_credential_store(std::shared_ptr<CredentialStore> store);
    // The folder dialog (one that always answers nothing until one is installed).
    FolderPrompt& folder_prompt() { return *folder_prompt_; }
    void set_folder_prompt(std::shared_ptr<FolderPrompt> prompt);
    TextSystem& text_system();
    Keymap& keymap() { return *keymap_; }
    // Adds key bindings; nothing is ever removed (later additions win ties).
    void bind_keys(std::vector<KeyBinding> bindings);

    // Replaces the application menus. Each action item records the binding its action
    // has now: resolved in the focus context of the active window (the first window when
    // none is active, no context before any window exists).
    void set_menus(std::vector<Menu> menus);
    const std::vector<Menu>& menus() const { return menus_; }

    // Keystroke interceptors run before any other key handling; returning true marks the
    // keystroke handled and stops it.
    Subscription intercept_keystrokes(std::function<bool(const Keystroke&, Window&, App&)> f);
    // App-level action listeners run after the focus path's listeners.
    template<typename A> Subscription on_action(std::type_identity_t<std::function<void(const A&, App&)>> f);
    // Inside an action listener: let the action continue to the next listener.
    void propagate() { propagate_ = true; }

    // Runs the event loop until `quit()`.
    void run(std::function<void(App&)> on_ready);
    void quit();

    // Runs foreground work, background work and effects until nothing is left to do.
    void run_until_parked();

    // --- used by the framework itself ---
    std::uint64_t next_id() { return ++last_id_; }
    bool updating() const { return update_depth_ > 0; }
    void note_entity_read(EntityId id);
    void set_rendering_window(Window* window) { rendering_window_ = window; }
    void flush_effects();
    // Runs `f` with effects held back until it returns.
    template<typename F> void batch(F&& f)
    {
        ++update_depth_;
        struct Scope {
            App& app;
            int& depth;
            ~Scope()
            {
                if (--depth == 0)
                    app.flush_effects();
            }
        } scope { *this, update_depth_ };
        f();
    }
    void push_effect(std::function<void(App&)> effect);

    template<typename T, typename F>
    decltype(auto) update_cell(const std::shared_ptr<detail::EntityCell<T>>& cell, F&& f);

    void emit_raw(EntityId emitter, std::type_index type, std::shared_ptr<const void> event);
    Subscription subscribe_raw(EntityId emitter, std::type_index type, std::function<void(const void*, App&)> f);
    Subscription observe_raw(EntityId entity, std::function<void(App&)> f);

    struct ActionListener {
        std::type_index type;
        std::function<void(const Action&, App&)> f;
    };
    const detail::SubscriberSet<int, ActionListener>& global_action_listeners() const { return action_listeners_; }
    const detail::SubscriberSet<int, std::function<bool(const Keystroke&, Window&, App&)>>& interceptors() const
    {
        return interceptors_;
    }
    bool take_propagate() { return std::exchange(propagate_, false); }
    WindowId add_window(std::shared_ptr<Window> window);

private:
    void notify_global(std::type_index type);

    std::unique_ptr<Dispatcher> dispatcher_;
    std::unique_ptr<Platform> platform_;
    std::shared_ptr<AssetSource> assets_;
    std::shared_ptr<CredentialStore> credentials_;
    std::shared_ptr<FolderPrompt> folder_prompt_;
    std::unique_ptr<TextSystem> text_system_;
    std::unique_ptr<Keymap> keymap_;
    std::uint64_t last_id_ = 0;
    int update_depth_ = 0;
    bool flushing_ = false;
    bool propagate_ = false;
    std::deque<std::function<void(App&)>> effects_;
    std::unordered_set<EntityId> pending_notifies_;
    std::map<std::type_index, std::shared_ptr<void>> globals_;
    detail::SubscriberSet<EntityId, std::function<void(App&)>> observers_;
    struct EventListener {
        std::type_index type;
        std::function<void(const void*, App&)> f;
    };
    detail::SubscriberSet<EntityId, EventListener> event_listeners_;
    detail::SubscriberSet<std::type_index, std::function<void(App&)>> global_observers_;
    detail::SubscriberSet<int, ActionListener> action_listeners_;
    detail::SubscriberSet<int, std::function<bool(const Keystroke&, Window&, App&)>> interceptors_;
    detail::SubscriberSet<int, std::function<void(App&)>> appearance_observers_;
    Appearance last_appearance_;
    std::vector<Menu> menus_;
    std::map<WindowId, std::shared_ptr<Window>> windows_;
    Window* rendering_window_ = nullptr;
};

// The view of an entity while it is being updated: notify, emit, subscribe, observe,
// defer and spawn on behalf of that entity. Converts to `App&`.
template<typename T> class Context {
public:
    Context(App& app, std::shared_ptr<detail::EntityCell<T>> cell)
        : app_(app)
        , cell_(std::move(cell))
    {
    }

    App& app() { return app_; }
    operator App&() { return app_; }

    Entity<T> entity() const { return Entity<T>(cell_); }
    WeakEntity<T> weak_entity() const { return WeakEntity<T>(cell_); }
    EntityId entity_id() const { return cell_->id; }

    // Observers of this entity run and windows that rendered it re-render (queued).
    void notify() { app_.notify(cell_->id); }
    // Delivers `event` to this entity's subscribers of type E (queued).
    template<typename E> void emit(E event)
    {
        app_.emit_raw(cell_->id, typeid(E), std::make_shared<const E>(std::move(event)));
    }

    // `f(T& self, const Entity<S>& emitter, const Event& event, Context<T>& cx)`; the event
    // type is the third parameter's. Dropped quietly once this entity is gone.
    template<typename S, typename F> Subscription subscribe(const Entity<S>& emitter, F f)
    {
        using E = detail::ArgType<F, 2>;
        WeakEntity<T> self = weak_entity();
        return app_.subscribe<E, S>(
            emitter, [self, f = std::move(f)](const Entity<S>& emitter, const E& event, App& app) mutable {
                (void)self.update(app, [&](T& value, Context<T>& cx) { f(value, emitter, event, cx); });
            });
    }
    // `f(T& self, const Entity<S>& observed, Context<T>& cx)` after each notification.
    template<typename S, typename F> Subscription observe(const Entity<S>& observed, F f)
    {
        WeakEntity<T> self = weak_entity();
        return app_.observe<S>(observed, [self, f = std::move(f)](const Entity<S>& observed, App& app) mutable {
            (void)self.update(app, [&](T& value, Context<T>& cx) { f(value, observed, cx); });
        });
    }
    // `f(T& self, Context<T>& cx)` whenever the global G is set or updated.
    template<typename G, typename F> Subscription observe_global(F f)
    {
        WeakEntity<T> self = weak_entity();
        return app_.observe_global<G>([self, f = std::move(f)](App& app) mutable {
            (void)self.update(app, [&](T& value, Context<T>& cx) { f(value, cx); });
        });
    }
    // `f(T& self, Window& window, Context<T>& cx)` after `window`'s appearance changed
    // (defined in window.h).
    template<typename F> Subscription observe_window_appearance(Window& window, F f);
    // `f(T& self, Context<T>& cx)` after the current update and its effects.
    template<typename F> void defer(F f)
    {
        WeakEntity<T> self = weak_entity();
        app_.defer([self, f = std::move(f)](
                       App& app) mutable { (void)self.update(app, [&](T& value, Context<T>& cx) { f(value, cx); }); });
    }
    // Runs `f(T& self, Context<T>& cx)` on a later turn of the main thread if the entity
    // still exists.
    template<typename F> Task<void> spawn(F f)
    {
        return spawn_foreground([] {}).then(
            weak_entity(), [f = std::move(f)](T& value, Context<T>& cx) mutable { f(value, cx); });
    }

    FocusHandle focus_handle() { return FocusHandle::create(); }

    template<typename U, typename F>
    requires std::invocable < F, Context<U>
    & > Entity<U> new_entity(F&& init) { return app_.new_entity<U>(std::forward<F>(init)); }
    template<typename U> Entity<U> new_entity(U value) { return app_.new_entity<U>(std::move(value)); }
    template<typename G> G& global() { return app_.global<G>(); }

private:
    App& app_;
    std::shared_ptr<detail::EntityCell<T>> cell_;
};

// ---- implementation ----

namespace detail {
struct UpdateScope {
    App& app;
    EntityCellBase& cell;
    UpdateScope(App& app, EntityCellBase& cell, int& depth)
        : app(app)
        , cell(cell)
        , depth(depth)
    {
        assert(!cell.updating && "an entity must not be updated while it is being updated");
        cell.updating = true;
        ++depth;
    }
    ~UpdateScope()
    {
        cell.updating = false;
        if (--depth == 0)
            app.flush_effects();
    }
    int& depth;
};
} // namespace detail

template<typename T, typename F>
decltype(auto) App::update_cell(const std::shared_ptr<detail::EntityCell<T>>& cell, F&& f)
{
    auto keep_alive = cell;
    detail::UpdateScope scope(*this, *cell, update_depth_);
    Context<T> cx(*this, keep_alive);
    return std::forward<F>(f)(*cell->value, cx);
}

template<typename T> const T& Entity<T>::read(const App& app) const
{
    const_cast<App&>(app).note_entity_read(cell_->id);
    return *cell_->value;
}

template<typename T> template<typename F> decltype(auto) Entity<T>::update(App& app, F&& f) const
{
    return app.update_cell(cell_, std::forward<F>(f));
}

template<typename T>
template<typename F>
auto WeakEntity<T>::update(App& app, F&& f) const -> Result<std::invoke_result_t<F, T&, Context<T>&>>
{
    auto cell = cell_.lock();
    if (!cell || !cell->value)
        return platform::fail("entity released");
    if constexpr (std::is_void_v<std::invoke_result_t<F, T&, Context<T>&>>) {
        app.update_cell(cell, std::forward<F>(f));
        return {};
    } else {
        return app.update_cell(cell, std::forward<F>(f));
    }
}

template<typename T, typename F>
requires std::invocable < F, Context<T>
& > Entity<T> App::new_entity(F&& init)
{
    auto cell = std::make_shared<detail::EntityCell<T>>();
    cell->id = next_id();
    {
        detail::UpdateScope scope(*this, *cell, update_depth_);
        Context<T> cx(*this, cell);
        cell->value.emplace(std::forward<F>(init)(cx));
    }
    return Entity<T>(std::move(cell));
}

template<typename E, typename T>
Subscription App::subscribe(
    const Entity<T>& emitter, std::type_identity_t<std::function<void(const Entity<T>&, const E&, App&)>> f)
{
    WeakEntity<T> weak = emitter.downgrade();
    return subscribe_raw(emitter.entity_id(), typeid(E), [weak, f = std::move(f)](const void* event, App& app) {
        if (auto strong = weak.upgrade())
            f(*strong, *static_cast<const E*>(event), app);
    });
}

template<typename T>
Subscription App::observe(const Entity<T>& entity, std::type_identity_t<std::function<void(const Entity<T>&, App&)>> f)
{
    WeakEntity<T> weak = entity.downgrade();
    return observe_raw(entity.entity_id(), [weak, f = std::move(f)](App& app) {
        if (auto strong = weak.upgrade())
            f(*strong, app);
    });
}

template<typename G> void App::set_global(G value)
{
    globals_[typeid(G)] = std::make_shared<G>(std::move(value));
    notify_global(typeid(G));
}

template<typename G> G& App::global()
{
    auto found = globals_.find(typeid(G));
    assert(found != globals_.end() && "global was never set");
    return *static_cast<G*>(found->second.get());
}

template<typename G> G* App::try_global()
{
    auto found = globals_.find(typeid(G));
    return found == globals_.end() ? nullptr : static_cast<G*>(found->second.get());
}

template<typename G, typename F> decltype(auto) App::update_global(F&& f)
{
    ++update_depth_;
    struct Scope {
        App& app;
        int& depth;
        ~Scope()
        {
            app.notify_global(typeid(G));
            if (--depth == 0)
                app.flush_effects();
        }
    } scope { *this, update_depth_ };
    return std::forward<F>(f)(global<G>(), *this);
}

template<typename G> Subscription App::observe_global(std::function<void(App&)> f)
{
    return global_observers_.insert(typeid(G), std::move(f));
}

template<typename A> Subscription App::on_action(std::type_identity_t<std::function<void(const A&, App&)>> f)
{
    return action_listeners_.insert(0, ActionListener { typeid(A), [f = std::move(f)](const Action& action, App& app) {
                                                           f(static_cast<const A&>(action), app);
                                                       } });
}

} // namespace gui
