#include "workspace/stores/active_local_repo_store.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/notification_count_store.h"
#include "workspace/stores/repo_operation_queue.h"

#include "gui/test/test_app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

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

namespace {

// Operations on one repository run one after the other in the order asked for, even when
// each would finish faster than the one before; another repository does not wait.
TEST(RepoOperationQueue, OneRepositoryRunsInOrderAndADroppedTaskStillFreesTheQueue)
{
    gui::test::TestApp t;
    std::mutex mutex;
    std::vector<std::string> ran;
    std::atomic<int> running_on_a = 0;
    std::atomic<bool> overlapped = false;
    auto step = [&](std::string name, std::chrono::milliseconds cost) {
        return [&, name, cost] {
            if (++running_on_a > 1)
                overlapped = true;
            std::this_thread::sleep_for(cost);
            --running_on_a;
            std::lock_guard lock(mutex);
            ran.push_back(name);
            return name;
        };
    };
    std::vector<std::string> results;
    auto first
        = RepoOperationQueue::enqueue(t, "/r/a", step("a1", std::chrono::milliseconds(30))).then([&](std::string r) {
              results.push_back(r);
          });
    // Dropped at once: its result is discarded but it runs and the next one follows it.
    (void)RepoOperationQueue::enqueue(t, "/r/a/", step("a2", std::chrono::milliseconds(10)));
    auto third
        = RepoOperationQueue::enqueue(t, "/r/./a", step("a3", std::chrono::milliseconds(0))).then([&](std::string r) {
              results.push_back(r);
          });
    EXPECT_EQ(RepoOperationQueue::pending(t, "/r/a"), 3u);
    auto other = RepoOperationQueue::enqueue(t, "/r/b", [] { return 1; });
    EXPECT_EQ(RepoOperationQueue::pending(t, "/r/b"), 1u);
    t.run_until_parked();

    EXPECT_FALSE(overlapped);
    EXPECT_EQ(ran, (std::vector<std::string> { "a1", "a2", "a3" }));
    EXPECT_EQ(results, (std::vector<std::string> { "a1", "a3" }));
    EXPECT_EQ(RepoOperationQueue::pending(t, "/r/a"), 0u);
    EXPECT_EQ(RepoOperationQueue::pending(t, "/r/b"), 0u);
}

} // namespace
