#pragma once

// Secret storage: entries under an item name, each a user name and secret bytes. The
// application uses the desktop's secret service (`platform/keychain.h`); without one,
// every call fails — secrets are never kept in the clear as a fallback. Tests install a
// `MemoryCredentialStore`. Secrets never appear in messages or logs.
//
// Calls are made on the main thread; each finishes on a later turn of it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gui/task.h"
#include "platform/base/error.h"

namespace gui {

struct Credentials {
    std::string user;
    std::vector<std::uint8_t> secret;
    bool operator==(const Credentials&) const = default;
};

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // Creates or replaces the entry `item`.
    virtual Task<Result<void>> write_credentials(std::string item, std::string user, std::vector<std::uint8_t> secret)
        = 0;
    // The entry `item`, or nothing when there is none.
    virtual Task<Result<std::optional<Credentials>>> read_credentials(std::string item) = 0;
    // Removes the entry `item`; removing one that does not exist succeeds.
    virtual Task<Result<void>> delete_credentials(std::string item) = 0;
};

// Fails every call: the store of an app that has no secret service.
class UnavailableCredentialStore final : public CredentialStore {
public:
    Task<Result<void>> write_credentials(std::string item, std::string user, std::vector<std::uint8_t> secret) override;
    Task<Result<std::optional<Credentials>>> read_credentials(std::string item) override;
    Task<Result<void>> delete_credentials(std::string item) override;
};

// Entries in memory, for tests. `set_failure` makes every later call fail with that
// message (a locked or missing keychain) until it is cleared.
class MemoryCredentialStore final : public CredentialStore {
public:
    Task<Result<void>> write_credentials(std::string item, std::string user, std::vector<std::uint8_t> secret) override;
    Task<Result<std::optional<Credentials>>> read_credentials(std::string item) override;
    Task<Result<void>> delete_credentials(std::string item) override;

    void set_failure(std::optional<std::string> message) { failure_ = std::move(message); }
    // What the store holds now, without going through a task.
    const std::map<std::string, Credentials>& entries() const { return entries_; }

private:
    std::map<std::string, Credentials> entries_;
    std::optional<std::string> failure_;
};

} // namespace gui
