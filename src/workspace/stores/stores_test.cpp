#include "workspace/stores/active_local_repo_store.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/notification_count_store.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace workspace;

// Leaves the store's lock poisoned, as a holder that failed half-way would.
template <typename Store>
void poison(const Store& store)
{
    EXPECT_THROW(store.shared_state().with_lock([](auto&) { throw std::runtime_error("failed while holding"); }),
        std::runtime_error);
}

TEST(AuthStateStore, CopiesShareTheStateAndEverySetNotifies)
{
    AuthStateStore store;
    EXPECT_EQ(store.get(), AuthState { AuthUnknown {} });

    int notified = 0;
    store.set_observer([&] { ++notified; });
    AuthStateStore copy = store;
    User user { .id = "u1", .name = "Ann", .email = "a@b.c" };
    copy.set(AuthAuthenticated { user });
    store.set(AuthAuthenticated { user });
    EXPECT_EQ(store.get(), AuthState { AuthAuthenticated { user } });
    EXPECT_EQ(notified, 2);
}

TEST(AuthStateStore, PoisonedLockReadsUnknownAndIgnoresWrites)
{
    AuthStateStore store;
    store.set(AuthUnauthenticated {});
    poison(store);
    EXPECT_EQ(store.get(), AuthState { AuthUnknown {} });
    store.set(AuthAuthenticated {});
    EXPECT_EQ(store.get(), AuthState { AuthUnknown {} });
}

TEST(SharedValueStores, HoldValuesAndFallBackWhenPoisoned)
{
    ActiveLocalRepoStore repos;
    NotificationCountStore count;
    EXPECT_EQ(repos.get(), std::nullopt);
    EXPECT_EQ(count.get(), 0u);

    ActiveLocalRepo repo { .path = "/src/app", .branch = "main", .has_changes = true };
    repos.set(repo);
    NotificationCountStore count_copy = count;
    count_copy.set(7);
    EXPECT_EQ(repos.get(), repo);
    EXPECT_EQ(count.get(), 7u);

    poison(repos);
    poison(count);
    repos.set(ActiveLocalRepo { .path = "/other" });
    count.set(9);
    EXPECT_EQ(repos.get(), std::nullopt);
    EXPECT_EQ(count.get(), 0u);
}

} // namespace
