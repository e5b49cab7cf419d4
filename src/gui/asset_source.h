#pragma once

// Read-only files bundled with the program (icons, images), addressed by relative paths
// such as "icons/check.svg". Implementations are thread-safe.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"

namespace gui {

class AssetSource {
public:
    virtual ~AssetSource() = default;
    // The bytes of `path`; nothing when there is no such asset; an error naming the
    // path when it exists but cannot be read.
    virtual Result<std::optional<std::string>> load(std::string_view path) const = 0;
    // Paths that start with `prefix`, sorted.
    virtual Result<std::vector<std::string>> list(std::string_view prefix) const = 0;
};

// Assets read from a folder on disk.
class DirectoryAssetSource final : public AssetSource {
public:
    explicit DirectoryAssetSource(std::string root)
        : root_(std::move(root))
    {
    }
    Result<std::optional<std::string>> load(std::string_view path) const override;
    Result<std::vector<std::string>> list(std::string_view prefix) const override;

private:
    std::string root_;
};

// Assets held in memory (tests, embedded sets).
class MemoryAssetSource final : public AssetSource {
public:
    MemoryAssetSource() = default;
    explicit MemoryAssetSource(std::map<std::string, std::string, std::less<>> files)
        : files_(std::move(files))
    {
    }
    void insert(std::string path, std::string bytes) { files_[std::move(path)] = std::move(bytes); }
    Result<std::optional<std::string>> load(std::string_view path) const override;
    Result<std::vector<std::string>> list(std::string_view prefix) const override;

private:
    std::map<std::string, std::string, std::less<>> files_;
};

} // namespace gui
