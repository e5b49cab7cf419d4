#include "workspace/telemetry/error_reporting.h"

#include "workspace/core/build_version.h"
#include "workspace/core/unicode_text.h"
#include "workspace/telemetry/redaction.h"

#include <cstdio>
#include <cstdlib>

namespace workspace::sentry_context {

std::string sentry_release()
{
    return "norla@" + std::string(app_update::kPackageVersion);
}

std::optional<std::string> dsn_setting()
{
    const char* value = std::getenv("NORLA_SENTRY_DSN");
    if (!value)
        return std::nullopt;
    return std::string(value);
}

Result<platform::sentry::ClientGuard> start_error_reporting(
    std::optional<std::string_view> dsn, std::shared_ptr<platform::sentry::Transport> transport)
{
    platform::sentry::ClientOptions options;
    options.release = sentry_release();
    options.sample_rate = 1.0;
    options.max_breadcrumbs = 300;
    options.before_send = redact_sensitive_event_data;
    options.transport = std::move(transport);

    std::string_view key = dsn ? trim_unicode_whitespace(*dsn) : std::string_view {};
    if (key.empty()) {
        std::fputs("Sentry error reporting is disabled.\n", stdout);
        std::fflush(stdout);
    } else {
        auto parsed = platform::sentry::parse_dsn(key);
        if (!parsed)
            return platform::fail("Invalid Sentry DSN");
        options.dsn = std::move(*parsed);
    }
    return platform::sentry::init(std::move(options));
}

} // namespace workspace::sentry_context
