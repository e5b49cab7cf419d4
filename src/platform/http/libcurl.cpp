#include "platform/http/libcurl.h"

#include "deferred/libcurl_deferred.h"

#include <fmt/format.h>

namespace platform::http::detail {
namespace {

Result<void> start_libcurl()
{
    TRY(platform::deferred::load(platform::deferred::libcurl_deferred));
    // Never cleaned up: transfers may still run on other threads as the process ends.
    const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK)
        return platform::fail(fmt::format("could not initialise libcurl: {}", curl_easy_strerror(code)));
    return {};
}

} // namespace

Result<void> load_libcurl()
{
    static const Result<void> started = start_libcurl();
    return started;
}

} // namespace platform::http::detail
