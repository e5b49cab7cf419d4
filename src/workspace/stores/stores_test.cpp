#include "workspace/stores/active_local_repo_store.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/notification_count_store.h"

#include "gui/test/test_app.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace workspace;

// Leaves the store's lock poisoned, as a holder that failed half-way would.
template<typename Store> void poison(const Store& store)
{
    EXPECT_THROW(store.shared_state().with_lock([](auto&) { throw std::runtime_error("failed while holding"); }),
        std::runtime_error);
}

TEST(AuthStateStore, GlobalStateIsSharedAndEverySetNotifiesObservers)
{
    gui::test::TestApp t;
    AuthStateStore::install(t);
    EXPECT_EQ(AuthStateStore::get(t), AuthState { AuthUnknown {} });

    int notified = 0;
    auto subscription = t.app().observe_global<AuthStateStore>([&](gui::App&) { ++notified; });
    AuthStateStore background_copy = t.app().global<AuthStateStore>();
    User user { .id = "u1", .name = "Ann", .email = "a@b.c" };
    AuthStateStore::set(t, AuthAuthenticated { user });
    AuthStateStore::set(t, AuthAuthenticated { user });
    t.run_until_parked();

    EXPECT_EQ(notified, 2);
    EXPECT_EQ(AuthStateStore::get(t), AuthState { AuthAuthenticated { user } });
    EXPECT_EQ(background_copy.value(), AuthState { AuthAuthenticated { user } });
}

TEST(AuthStateStore, PoisonedLockReadsUnknownAndIgnoresWrites)
{
    gui::test::TestApp t;
    AuthStateStore::install(t);
    AuthStateStore::set(t, AuthUnauthenticated {});
    poison(t.app().global<AuthStateStore>());
    EXPECT_EQ(AuthStateStore::get(t), AuthState { AuthUnknown {} });
    AuthStateStore::set(t, AuthAuthenticated {});
    EXPECT_EQ(AuthStateStore::get(t), AuthState { AuthUnknown {} });
}

TEST(SharedValueStores, HoldValuesSilentlyAndFallBackWhenPoisoned)
{
    gui::test::TestApp t;
    ActiveLocalRepoStore::install(t);
    NotificationCountStore::install(t);
    EXPECT_EQ(ActiveLocalRepoStore::get(t), std::nullopt);
    EXPECT_EQ(NotificationCountStore::get(t), 0u);

    int notified = 0;
    auto subscription = t.app().observe_global<NotificationCountStore>([&](gui::App&) { ++notified; });
    ActiveLocalRepo repo { .path = "/src/app", .branch = "main", .has_changes = true };
    ActiveLocalRepoStore::set(t, repo);
    NotificationCountStore background_copy = t.app().global<NotificationCountStore>();
    background_copy.replace(7);
    t.run_until_parked();
    EXPECT_EQ(ActiveLocalRepoStore::get(t), repo);
    EXPECT_EQ(NotificationCountStore::get(t), 7u);
    EXPECT_EQ(notified, 0);

    poison(t.app().global<ActiveLocalRepoStore>());
    poison(t.app().global<NotificationCountStore>());
    ActiveLocalRepoStore::set(t, ActiveLocalRepo { .path = "/other" });
    NotificationCountStore::set(t, 9);
    EXPECT_EQ(ActiveLocalRepoStore::get(t), std::nullopt);
    EXPECT_EQ(NotificationCountStore::get(t), 0u);
}

} // namespace
