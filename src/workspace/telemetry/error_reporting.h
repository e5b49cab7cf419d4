#pragma once

// Starting error reporting at program start.

#include "platform/base/error.h"
#include "platform/sentry/client.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace workspace::sentry_context {

// The release name events carry: "norla@<package version>".
[[nodiscard]] std::string sentry_release();

// The DSN setting: the environment variable NORLA_SENTRY_DSN, none when unset.
[[nodiscard]] std::optional<std::string> dsn_setting();

// Installs the crash-report client with the program's options (release, 300 breadcrumbs,
// every event sampled, the redaction hook). A missing or blank DSN prints "Sentry error
// reporting is disabled." on standard output and installs an inactive client; a DSN that
// does not parse fails with "Invalid Sentry DSN". `transport` replaces HTTP delivery.
[[nodiscard]] Result<platform::sentry::ClientGuard> start_error_reporting(
    std::optional<std::string_view> dsn, std::shared_ptr<platform::sentry::Transport> transport = nullptr);

} // namespace workspace::sentry_context
