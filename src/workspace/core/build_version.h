#pragma once

// The build version as the user agent, update check, About page and crash reports show it.

#include <string>
#include <string_view>

namespace workspace::app_update {

// The version of this build, as the package declares it.
inline constexpr std::string_view kPackageVersion = "0.2.0";

// `version` normalised when it reads as three unsigned 64-bit decimal numbers joined by
// "." (after trimming white space and one leading lower-case "v"; each number may carry
// one leading "+" and leading zeros): those numbers printed plainly ("v01.2.3" → "1.2.3").
// Any other text is returned unchanged, untrimmed.
[[nodiscard]] std::string resolved_build_version(std::string_view version);

} // namespace workspace::app_update
