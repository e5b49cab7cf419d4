#pragma once

// URLs as the views need them: standard relative-reference resolution (RFC 3986).

#include <optional>
#include <string>
#include <string_view>

namespace gui {

// `reference` resolved against the absolute URL `base`; none when `base` is not an
// absolute URL or the result is not valid.
std::optional<std::string> resolve_url(std::string_view base, std::string_view reference);

// The path of an absolute URL, percent-encoded; none when `url` is not one.
std::optional<std::string> url_path(std::string_view url);

} // namespace gui
