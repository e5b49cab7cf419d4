#include "workspace/api/github_notification.h"

namespace workspace::api {

// clang-format off
NORLA_JSON_RECORD(GithubNotificationRepositoryOwner,
    { "login", &Self::login },
    { "avatar_url", &Self::avatar_url })

NORLA_JSON_RECORD(GithubNotificationRepository,
    { "name", &Self::name },
    { "full_name", &Self::full_name },
    { "owner", &Self::owner })

NORLA_JSON_RECORD(GithubNotificationSubject,
    { "title", &Self::title },
    { "type", &Self::type },
    { "url", &Self::url },
    { "latest_comment_url", &Self::latest_comment_url })

NORLA_JSON_RECORD(GithubNotification,
    { "id", &Self::id },
    { "repository", &Self::repository },
    { "subject", &Self::subject },
    { "reason", &Self::reason },
    { "unread", &Self::unread },
    { "updated_at", &Self::updated_at },
    { "last_read_at", &Self::last_read_at },
    { "url", &Self::url },
    { "subscription_url", &Self::subscription_url })

NORLA_JSON_RECORD(GithubNotificationsResponse,
    { "notifications", &Self::notifications })
// clang-format on

} // namespace workspace::api
