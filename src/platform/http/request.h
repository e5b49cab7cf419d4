#pragma once

// A request to send with `platform::http::Client`: method, URL, query pairs, headers and
// an optional body. Plain data; building one never fails, sending checks it.

#include "platform/base/error.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::http {

enum class Method { Get, Post, Put, Patch, Delete };

// "GET", "POST", "PUT", "PATCH" or "DELETE".
std::string_view method_name(Method method);

struct Header {
    std::string name;
    std::string value;
    bool operator==(const Header&) const = default;
};

struct QueryPair {
    std::string key;
    std::string value;
    bool operator==(const QueryPair&) const = default;
};

// Receives the body of a successful (2xx) final response piece by piece instead of the
// response keeping it in memory. An error stops the transfer; the response's body then
// holds that error.
using BodySink = std::function<Result<void>(std::string_view chunk)>;

// Largest bodies a response may hold in memory, by what the caller asks for. A body that
// announces or sends more fails the read instead of growing the process without end.
inline constexpr std::size_t kJsonBodyLimit = std::size_t { 32 } << 20;
inline constexpr std::size_t kImageBodyLimit = std::size_t { 32 } << 20;
// File contents travel Base64-encoded inside JSON: room for files of about 48 MiB.
inline constexpr std::size_t kFileBodyLimit = std::size_t { 64 } << 20;

struct Request {
    Method method = Method::Get;
    // Absolute http or https URL; it may already hold a query, the pairs are appended.
    std::string url;
    // Form-encoded and appended in this order; keys may repeat.
    std::vector<QueryPair> query;
    // Sent in this order after the client's user agent. A value holding a control
    // character other than tab, or DEL, makes sending fail before anything is sent.
    std::vector<Header> headers;
    std::optional<std::string> body;
    BodySink body_sink;
    // The most bytes of body the response may hold (a body sink's bytes do not count).
    std::size_t max_body_size = kJsonBodyLimit;
    // When set, called with the request's URL and with every redirect target before it is
    // requested; an error stops the request, which fails with it.
    std::function<Result<void>(std::string_view url)> url_check;

    Request& add_query(std::string key, std::string value);
    Request& add_header(std::string name, std::string value);
    // Sends `json` (already serialised) as the body with "Content-Type: application/json".
    Request& set_json_body(std::string json);
};

// `application/x-www-form-urlencoded` form of the pairs, joined by "&": letters, digits and
// "*-._" stay, a space becomes "+", every other byte becomes "%XX".
std::string form_encode(const std::vector<QueryPair>& pairs);

// `url` with the encoded pairs appended to its query (before any fragment); unchanged when
// there are no pairs.
std::string url_with_query(std::string_view url, const std::vector<QueryPair>& pairs);

} // namespace platform::http
