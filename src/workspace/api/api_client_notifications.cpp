// The signed-in user's notification threads: the list, and marking one read or done.

#include "workspace/api/api_call.h"

namespace workspace::api {

using detail::Method;
using detail::StatusMapping;

// Takes no filter or page arguments. A failed send or an unreadable body comes back as the error,
// so an empty vector means the server listed none.
ApiResult<std::vector<GithubNotification>> ApiClient::fetch_github_notifications() const
{
    auto call = detail::authed_call(*this, Method::Get, "/github/notifications");
    auto response = TRY(detail::send(*this, call, StatusMapping::Plain));
    return TRY(detail::read_body<GithubNotificationsResponse>(response)).notifications;
}

ApiResult<void> ApiClient::mark_notification_read(std::string_view id) const
{
    // The id is encoded as one segment, so an id holding "/" cannot add path levels: "a/b" becomes
    // "a%2Fb".
    auto path = "/github/notifications/" + detail::encode_path_segment(id) + "/read";
    TRY(detail::send(*this, detail::authed_call(*this, Method::Patch, std::move(path)), StatusMapping::Plain));
    return {};
}

ApiResult<void> ApiClient::mark_notification_done(std::string_view id) const
{
    auto path = "/github/notifications/" + detail::encode_path_segment(id) + "/done";
    // Same id encoding as marking read, but the Delete method; only the status counts, since the
    // answer's body is not read.
    TRY(detail::send(*this, detail::authed_call(*this, Method::Delete, std::move(path)), StatusMapping::Plain));
    return {};
}

} // namespace workspace::api
