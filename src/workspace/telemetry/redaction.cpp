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

bool is_word_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == '.';
}

bool is_value_end(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\'' || c == '&' || c == ',' || c == ';'
        || c == ')' || c == ']' || c == '}' || c == '>';
}

bool is_url_end(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\'' || c == '<' || c == '>' || c == ')'
        || c == ']';
}

bool is_auth_scheme(std::string_view word)
{
    std::string lowered = ascii_lowercase(word);
    return lowered == "bearer" || lowered == "basic" || lowered == "token";
}

// Copies the value that starts at `at` (a quoted value up to its closing quote) as
// "[REDACTED]"; returns where the value ends.
std::size_t redact_value_at(std::string_view text, std::size_t at, std::string& out)
{
    // "Authorization: Bearer abc" — the scheme word is not the secret, the word after it
    // is. A loop steps over the scheme words, which a hostile text can repeat endlessly.
    for (;;) {
        if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
            char quote = text[at];
            std::size_t close = text.find(quote, at + 1);
            std::size_t end = close == std::string_view::npos ? text.size() : close + 1;
            out += quote;
            out += kRedacted;
            if (close != std::string_view::npos)
                out += quote;
            return end;
        }
        std::size_t end = at;
        while (end < text.size() && !is_value_end(text[end]))
            ++end;
        if (is_auth_scheme(text.substr(at, end - at)) && end < text.size() && text[end] == ' ') {
            out.append(text.substr(at, end - at + 1));
            at = end + 1;
            continue;
        }
        if (end > at)
            out += kRedacted;
        return end;
    }
}

// Where the separator after a key ends ("=", ":", a closing quote and blanks around
// them), or none when no separator follows.
std::optional<std::size_t> after_separator(std::string_view text, std::size_t at)
{
    if (at < text.size() && (text[at] == '"' || text[at] == '\''))
        ++at;
    while (at < text.size() && text[at] == ' ')
        ++at;
    if (at >= text.size() || (text[at] != '=' && text[at] != ':'))
        return std::nullopt;
    // "Tokenizer::next" in a backtrace names a function, not a value.
    if (text.substr(at, 2) == "::")
        return std::nullopt;
    ++at;
    while (at < text.size() && text[at] == ' ')
        ++at;
    return at;
}

} // namespace

std::string redact_sensitive_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (!is_word_char(text[at])) {
            out += text[at++];
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && is_word_char(text[end]))
            ++end;
        std::string_view word = text.substr(at, end - at);
        if (text.substr(end, 3) == "://") {
            std::size_t url_end = end;
            while (url_end < text.size() && !is_url_end(text[url_end]))
                ++url_end;
            out += redact_url(text.substr(at, url_end - at));
            at = url_end;
            continue;
        }
        out.append(word);
        at = end;
        if (is_sensitive_key(word)) {
            if (auto value = after_separator(text, at)) {
                out.append(text.substr(at, *value - at));
                at = redact_value_at(text, *value, out);
            }
        } else if (is_auth_scheme(word) && ascii_lowercase(word) != "token" && at < text.size() && text[at] == ' ') {
            out += ' ';
            at = redact_value_at(text, at + 1, out);
        }
    }
    return out;
}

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
