/*
 * Builds and prints chains of messages kept outermost first, so adding context inserts at the
 * front and the root cause stays at the back.
 */
#include "platform/base/error.h"

namespace platform {

Error Error::context(std::string context) &&
{
    chain_.insert(chain_.begin(), std::move(context));
    return std::move(*this);
}

Error Error::context(std::string context) const&
{
    Error copy = *this;
    // Moving the copy picks the rvalue overload; a plain call on `copy` would come back here for
    // ever.
    return std::move(copy).context(std::move(context));
}

std::string Error::to_string() const
{
    std::string out;
    for (const auto& message : chain_) {
        if (!out.empty())
            out += ": ";
        out += message;
    }
    return out;
}

std::string_view Error::root_cause() const
{
    return chain_.empty() ? std::string_view {} : std::string_view { chain_.back() };
}

std::string Error::summary() const
{
    if (chain_.empty())
        return {};
    if (chain_.size() == 1)
        return chain_.front();
    return chain_.front() + ": " + chain_.back();
}

} // namespace platform
