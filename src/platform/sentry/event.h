#pragma once

// What the crash-report client sends: events with their breadcrumbs, user and request,
// as plain records.

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::sentry {

// Extras, breadcrumb data and contexts: JSON values by key, ordered by key.
using Map = std::map<std::string, nlohmann::json>;

enum class Level { Debug, Info, Warning, Error, Fatal };

struct Breadcrumb {
    std::chrono::system_clock::time_point timestamp = std::chrono::system_clock::now();
    std::string type = "default";
    std::string category;
    std::string message;
    Level level = Level::Info;
    Map data;

    bool operator==(const Breadcrumb&) const = default;
};

struct User {
    std::optional<std::string> id;
    std::optional<std::string> email;
    std::optional<std::string> username;

    bool operator==(const User&) const = default;
};

// The HTTP request an event is about, when it is about one.
struct Request {
    std::optional<std::string> url;
    std::optional<std::string> method;
    std::optional<std::string> query_string;
    std::optional<std::string> cookies;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;

    bool operator==(const Request&) const = default;
};

// One error of an exception chain.
struct ExceptionValue {
    std::string type;
    std::string value;

    bool operator==(const ExceptionValue&) const = default;
};

struct Event {
    std::string event_id; // 32 lower-case hexadecimal digits
    std::chrono::system_clock::time_point timestamp = std::chrono::system_clock::now();
    Level level = Level::Error;
    std::optional<std::string> message;
    std::string release;
    std::map<std::string, std::string> tags;
    std::map<std::string, Map> contexts;
    std::optional<User> user;
    Map extra;
    std::vector<Breadcrumb> breadcrumbs;
    // Innermost cause first, the error that was captured last.
    std::vector<ExceptionValue> exceptions;
    std::optional<Request> request;

    bool operator==(const Event&) const = default;
};

} // namespace platform::sentry
