/*
 * Implements a store that refuses each request and one that keeps entries in a map. Results are
 * computed during the call and wrapped in tasks that are already complete, so callers use them
 * like those of a store that has to wait.
 */
#include "gui/credentials.h"

namespace gui {

namespace {

constexpr const char* kNoSecretService = "no secret service is available to keep credentials";

template<typename T> Task<Result<T>> finished(Result<T> result)
{
    return ready(std::move(result));
}

std::unexpected<Error> unavailable(std::string what, const std::string& item)
{
    // Puts the operation and the item in front of the cause. The secret is not passed in, so it
    // cannot reach the message.
    return std::unexpected(Error(kNoSecretService).context(std::move(what) + " \"" + item + "\""));
}

} // namespace

Task<Result<void>> UnavailableCredentialStore::write_credentials(
    std::string item, std::string, std::vector<std::uint8_t>)
{
    return finished<void>(unavailable("write credentials", item));
}

Task<Result<std::optional<Credentials>>> UnavailableCredentialStore::read_credentials(std::string item)
{
    return finished<std::optional<Credentials>>(unavailable("read credentials", item));
}

Task<Result<void>> UnavailableCredentialStore::delete_credentials(std::string item)
{
    return finished<void>(unavailable("delete credentials", item));
}

Task<Result<void>> MemoryCredentialStore::write_credentials(
    std::string item, std::string user, std::vector<std::uint8_t> secret)
{
    // The failure check comes before the map is touched, so a failed write leaves the old entry in
    // place.
    if (failure_)
        return finished<void>(platform::fail(*failure_));
    entries_[std::move(item)] = Credentials { std::move(user), std::move(secret) };
    return finished<void>({});
}

Task<Result<std::optional<Credentials>>> MemoryCredentialStore::read_credentials(std::string item)
{
    if (failure_)
        return finished<std::optional<Credentials>>(platform::fail(*failure_));
    auto found = entries_.find(item);
    // A missing entry is a success holding an empty optional, which callers can tell apart from a
    // failure.
    if (found == entries_.end())
        return finished<std::optional<Credentials>>(std::optional<Credentials>());
    return finished<std::optional<Credentials>>(std::optional<Credentials>(found->second));
}

Task<Result<void>> MemoryCredentialStore::delete_credentials(std::string item)
{
    if (failure_)
        return finished<void>(platform::fail(*failure_));
    entries_.erase(item);
    return finished<void>({});
}

} // namespace gui
