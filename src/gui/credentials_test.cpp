/*
 * Checks both credential stores through an application object, waiting for each task by running
 * the test application until it has nothing left to do. One test uses the application's default
 * store and expects errors; the other installs a memory store and follows an entry through
 * writing, replacing, reading, failure and deletion.
 */
#include "gui/credentials.h"

#include <gtest/gtest.h>

#include "gui/folder_prompt.h"
#include "gui/test/test_app.h"

namespace gui {
namespace {

// Moves the task's value into a local through a continuation and then runs the application. The
// continuation refers to that local, so the task has to finish before this returns.
template<typename T> T wait(test::TestApp& t, Task<T> task)
{
    std::optional<T> result;
    auto done = std::move(task).then([&](T value) { result = std::move(value); });
    t.run_until_parked();
    EXPECT_TRUE(result.has_value()) << "the task did not finish";
    return std::move(*result);
}

// A zero byte and one outside ASCII show that secrets are kept as raw bytes and not cut short as
// text.
const std::vector<std::uint8_t> kToken { 't', 'o', 'k', 'e', 'n', 0, 0xff };

TEST(Credentials, WithoutASecretServiceEveryCallFailsAndNamesTheItemNeverTheSecret)
{
    test::TestApp t;
    auto& store = t.app().credentials();
    auto write = wait(t, store.write_credentials("norla_auth", "bearer", kToken));
    ASSERT_FALSE(write.has_value());
    EXPECT_EQ(write.error().to_string(),
        "write credentials \"norla_auth\": no secret service is available to keep credentials");
    auto read = wait(t, store.read_credentials("norla_auth"));
    ASSERT_FALSE(read.has_value());
    // The front of the chain is the outermost context, which names the operation and the item.
    EXPECT_EQ(read.error().chain().front(), "read credentials \"norla_auth\"");
    EXPECT_FALSE(wait(t, store.delete_credentials("norla_auth")).has_value());
    // The folder dialog of an app without a desktop answers nothing.
    EXPECT_EQ(wait(t, t.app().folder_prompt().prompt_for_folder("Select a repository")), std::nullopt);
}

TEST(Credentials, MemoryStoreKeepsEntriesUntilDeletedAndCanBeMadeToFail)
{
    test::TestApp t;
    auto memory = std::make_shared<MemoryCredentialStore>();
    t.app().set_credential_store(memory);
    auto& store = t.app().credentials();

    EXPECT_EQ(wait(t, store.read_credentials("norla_auth")).value(), std::nullopt);
    EXPECT_TRUE(wait(t, store.write_credentials("norla_auth", "bearer", { 'o', 'l', 'd' })).has_value());
    EXPECT_TRUE(wait(t, store.write_credentials("norla_auth", "bearer", kToken)).has_value());
    EXPECT_EQ(wait(t, store.read_credentials("norla_auth")).value(), (Credentials { "bearer", kToken }));
    // A longer name that starts with a stored one must not match it.
    EXPECT_EQ(wait(t, store.read_credentials("norla_auth.dev")).value(), std::nullopt);

    memory->set_failure("the keychain is locked");
    EXPECT_EQ(wait(t, store.read_credentials("norla_auth")).error().to_string(), "the keychain is locked");
    EXPECT_FALSE(wait(t, store.delete_credentials("norla_auth")).has_value());
    // Clearing the failure must bring the store back with its entry still there to delete.
    memory->set_failure(std::nullopt);

    EXPECT_TRUE(wait(t, store.delete_credentials("norla_auth")).has_value());
    EXPECT_TRUE(wait(t, store.delete_credentials("norla_auth")).has_value()); // already gone
    EXPECT_TRUE(memory->entries().empty());
}

} // namespace
} // namespace gui
