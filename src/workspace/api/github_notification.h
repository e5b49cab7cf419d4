#pragma once

// The signed-in user's notification threads.

#include "platform/json/record.h"

#include <optional>
#include <string>
#include <vector>

namespace workspace::api {

struct GithubNotificationRepositoryOwner {
    std::string login;
    std::optional<std::string> avatar_url;

    bool operator==(const GithubNotificationRepositoryOwner&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubNotificationRepositoryOwner);

struct GithubNotificationRepository {
    std::string name;
    // "owner/name"; the home page groups notifications by it.
    std::string full_name;
    std::optional<GithubNotificationRepositoryOwner> owner;

    bool operator==(const GithubNotificationRepository&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubNotificationRepository);

struct GithubNotificationSubject {
    std::string title;
    // "PullRequest", "Issue", "Release", … as the service names it.
    std::string type;
    // For a pull request or an issue the last path segment is its number.
    std::optional<std::string> url;
    std::optional<std::string> latest_comment_url;

    bool operator==(const GithubNotificationSubject&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubNotificationSubject);

struct GithubNotification {
    // A text; a JSON number rejects.
    std::string id;
    GithubNotificationRepository repository;
    GithubNotificationSubject subject;
    std::string reason;
    bool unread = false;
    std::string updated_at;
    std::optional<std::string> last_read_at;
    std::string url;
    std::string subscription_url;

    bool operator==(const GithubNotification&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubNotification);

struct GithubNotificationsResponse {
    std::vector<GithubNotification> notifications;
};
NORLA_JSON_RECORD_DECLARE(GithubNotificationsResponse);

} // namespace workspace::api
