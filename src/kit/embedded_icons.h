#pragma once

// The kit's files compiled into the program, generated at build time from the icon
// packages (src/kit/assets/manifest.txt).

#include <cstddef>
#include <span>

namespace kit::assets {

struct EmbeddedFile {
    const char* path; // "/" separated, e.g. "icons/check.svg"
    const unsigned char* bytes;
    std::size_t size;
};

// Every embedded file, sorted by path in byte order, each path once.
std::span<const EmbeddedFile> embedded_files();

} // namespace kit::assets
