#pragma once

// The operating-system and processor words of this build, as the backend's user agent, the
// update check and crash reports name them.

#include <string_view>

namespace workspace {

#if defined(__APPLE__)
inline constexpr std::string_view kBuildTargetOs = "macos";
#elif defined(__linux__)
inline constexpr std::string_view kBuildTargetOs = "linux";
#else
#error "unknown operating system"
#endif

#if defined(__x86_64__)
inline constexpr std::string_view kBuildTargetArch = "x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view kBuildTargetArch = "aarch64";
#else
#error "unknown processor"
#endif

} // namespace workspace
