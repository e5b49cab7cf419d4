#pragma once

// The files compiled into the program: the interface icons under "icons/" and the
// file-type icons under "file-icons/". Read-only; safe from any thread.

#include <optional>
#include <string_view>
#include <vector>

namespace ui::assets {

class UiAssets {
public:
    // The bytes of the file at `path` ("\" read as "/"; exact, case-sensitive match),
    // borrowed from the program image; nothing when there is no such file.
    static std::optional<std::string_view> get(std::string_view path);
    // The paths that start with `prefix` (byte-wise; empty takes all), in table order,
    // which is ascending byte order.
    static std::vector<std::string_view> list(std::string_view prefix);
};

} // namespace ui::assets
