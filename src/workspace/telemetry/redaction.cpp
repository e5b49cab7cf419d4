#include "workspace/telemetry/redaction.h"

#include "workspace/core/unicode_text.h"

#include <array>

namespace workspace::sentry_context {
namespace {

using platform::sentry::Event;
using platform::sentry::Map;
using platform::sentry::Request;

constexpr std::array<std::string_view, 5> kSensitiveHeaders = {
    "cookie",
    "x-api-key",
    "set-cookie",
    "x-auth-token",
    "authorization",
};
constexpr std::array<std::string_view, 4> kSensitiveWords = { "token", "secret", "password", "authorization" };

std::string normalized(std::string_view name)
{
    return ascii_lowercase(trim_unicode_whitespace(name));
}

bool mentions_sensitive_word(std::string_view lowered)
{
    for (auto word : kSensitiveWords) {
        if (lowered.find(word) != std::string_view::npos)
            return true;
    }
    return false;
}

bool is_sensitive_key(std::string_view key)
{
    return mentions_sensitive_word(normalized(key));
}

void redact_json(nlohmann::json& value)
{
    if (value.is_object()) {
        for (auto& [key, member] : value.items()) {
            if (is_sensitive_key(key))
                member = kRedacted;
            else
                redact_json(member);
        }
    } else if (value.is_array()) {
        for (auto& element : value)
            redact_json(element);
    }
}

void redact_map(Map& map)
{
    for (auto& [key, value] : map) {
        if (is_sensitive_key(key))
            value = kRedacted;
        else
            redact_json(value);
    }
}

// "scheme://user:pass@host/path?query#fragment" → "scheme://[REDACTED]@host/path".
std::string redact_url(std::string_view url)
{
    url = url.substr(0, url.find_first_of("?#"));
    std::string out(url);
    size_t authority = out.find("://");
    if (authority == std::string::npos)
        return out;
    authority += 3;
    size_t authority_end = out.find('/', authority);
    size_t at = out.rfind('@', authority_end == std::string::npos ? std::string::npos : authority_end);
    if (at != std::string::npos && at >= authority)
        out.replace(authority, at - authority, kRedacted);
    return out;
}

void redact_request(Request& request)
{
    if (request.query_string)
        request.query_string = std::string(kRedacted);
    if (request.cookies)
        request.cookies = std::string(kRedacted);
    for (auto& [name, value] : request.headers) {
        auto lowered = normalized(name);
        for (auto sensitive : kSensitiveHeaders) {
            if (lowered == sensitive) {
                value = kRedacted;
                break;
            }
        }
    }
    if (request.body && mentions_sensitive_word(ascii_lowercase(*request.body)))
        request.body = std::string(kRedacted);
    if (request.url)
        request.url = redact_url(*request.url);
}

} // namespace

std::optional<Event> redact_sensitive_event_data(Event event)
{
    if (event.request)
        redact_request(*event.request);
    redact_map(event.extra);
    for (auto& crumb : event.breadcrumbs)
        redact_map(crumb.data);
    return event;
}

} // namespace workspace::sentry_context
