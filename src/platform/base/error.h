#pragma once

// Errors are values. An `Error` is a chain of lower-case messages, outermost context
// first and the library's or command's own message last; `to_string()` joins them with
// ": " ("open repo at /x: could not find repository").

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class Error {
public:
    Error() = default;
    // An error whose only message is `message` (the innermost cause).
    explicit Error(std::string message) { chain_.push_back(std::move(message)); }

    // Returns this error with `context` added in front of its messages.
    [[nodiscard]] Error context(std::string context) &&;
    [[nodiscard]] Error context(std::string context) const&;

    // The messages joined by ": ".
    [[nodiscard]] std::string to_string() const;
    // Outermost context first, innermost cause last.
    [[nodiscard]] const std::vector<std::string>& chain() const { return chain_; }
    // The innermost message (the library's or command's own), empty for an empty error.
    [[nodiscard]] std::string_view root_cause() const;
    // What a user is shown: the outermost message, then the root cause when there is
    // another ("failed to switch to main: 2 files would be overwritten"); the contexts in
    // between are left out.
    [[nodiscard]] std::string summary() const;

    bool operator==(const Error&) const = default;

private:
    std::vector<std::string> chain_;
};

template<typename T> using Result = std::expected<T, Error>;

// Shorthand for `std::unexpected(Error(message))`.
inline std::unexpected<Error> fail(std::string message)
{
    return std::unexpected(Error(std::move(message)));
}

// Adds `message` in front of the error of `result`, if any; passes a value through.
template<typename T> Result<T> with_context(Result<T> result, std::string message)
{
    if (!result)
        return std::unexpected(std::move(result).error().context(std::move(message)));
    return result;
}

} // namespace platform

using platform::Error;
using platform::Result;

// TRY(expr): evaluates a Result; on error returns it from the enclosing function
// (which must return a Result of any type); otherwise yields the value.
#define TRY(expression)                                                                                                \
    ({                                                                                                                 \
        auto _norla_try_result = (expression);                                                                         \
        if (!_norla_try_result)                                                                                        \
            return std::unexpected(std::move(_norla_try_result).error());                                              \
        std::move(_norla_try_result).value();                                                                          \
    })

// TRY_CONTEXT(expr, message): as TRY, with `message` added to the error's chain.
#define TRY_CONTEXT(expression, message)                                                                               \
    ({                                                                                                                 \
        auto _norla_try_result = (expression);                                                                         \
        if (!_norla_try_result)                                                                                        \
            return std::unexpected(std::move(_norla_try_result).error().context(message));                             \
        std::move(_norla_try_result).value();                                                                          \
    })
