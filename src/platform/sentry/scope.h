#pragma once

// What every event captured under a scope carries: tags, named contexts, the user,
// extras and the most recent breadcrumbs.

#include "platform/sentry/event.h"

#include <deque>
#include <map>
#include <optional>
#include <string>

namespace platform::sentry {

class Scope {
public:
    // Keeps at most `max_breadcrumbs`, dropping the oldest first.
    explicit Scope(size_t max_breadcrumbs = 100)
        : max_breadcrumbs_(max_breadcrumbs)
    {
    }

    void set_tag(const std::string& key, std::string value) { tags_[key] = std::move(value); }
    void remove_tag(const std::string& key) { tags_.erase(key); }
    // Replaces the whole context of that name.
    void set_context(const std::string& name, Map fields) { contexts_[name] = std::move(fields); }
    void remove_context(const std::string& name) { contexts_.erase(name); }
    // None clears the user.
    void set_user(std::optional<User> user) { user_ = std::move(user); }
    void set_extra(const std::string& key, nlohmann::json value) { extra_[key] = std::move(value); }
    void add_breadcrumb(Breadcrumb breadcrumb);

    const std::map<std::string, std::string>& tags() const { return tags_; }
    const std::map<std::string, Map>& contexts() const { return contexts_; }
    const std::optional<User>& user() const { return user_; }
    const Map& extra() const { return extra_; }
    const std::deque<Breadcrumb>& breadcrumbs() const { return breadcrumbs_; }

    // Adds the scope's data to `event`; what the event already holds under the same key wins.
    void apply_to(Event& event) const;

private:
    size_t max_breadcrumbs_;
    std::map<std::string, std::string> tags_;
    std::map<std::string, Map> contexts_;
    std::optional<User> user_;
    Map extra_;
    std::deque<Breadcrumb> breadcrumbs_;
};

} // namespace platform::sentry
