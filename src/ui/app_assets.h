#pragma once

// The application's asset source: its own embedded files first, then the widget kit's
// source. An own file therefore replaces the kit's file of the same path for every
// user, the kit's own widgets included. Stateless; safe from any thread.

#include <memory>

#include "gui/asset_source.h"

namespace ui::assets {

class AppAssets final : public gui::AssetSource {
public:
    // `kit` is the widget kit's asset source; never null.
    explicit AppAssets(std::shared_ptr<const gui::AssetSource> kit);

    // The own file's bytes when the embedded table holds `path`; otherwise the kit's
    // answer, unchanged (its bytes, nothing, or its error).
    Result<std::optional<std::string>> load(std::string_view path) const override;
    // Paths under `prefix` from both sources, sorted, each once; the kit's error if it
    // cannot list.
    Result<std::vector<std::string>> list(std::string_view prefix) const override;

private:
    std::shared_ptr<const gui::AssetSource> kit_;
};

} // namespace ui::assets
