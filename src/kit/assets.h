#pragma once

// The kit's own files: its icon set under "icons/" ("icons/<name>.svg" for every kit icon
// name), compiled into the program. `kit::init` installs this source when the app has no
// icons yet; an application with files of its own wraps it (its own files first) and
// installs the wrapper instead, which replaces kit drawings of the same path everywhere.

#include <memory>

#include "gui/asset_source.h"

namespace kit {

class KitAssets final : public gui::AssetSource {
public:
    // The bytes of `path` (exact match); nothing when the kit has no such file.
    Result<std::optional<std::string>> load(std::string_view path) const override;
    // The kit's paths that start with `prefix`, sorted.
    Result<std::vector<std::string>> list(std::string_view prefix) const override;
};

// The kit's asset source (one shared, stateless instance).
std::shared_ptr<KitAssets> asset_source();

} // namespace kit
