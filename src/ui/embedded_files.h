#pragma once

// The files compiled into the program, generated at build time from the icon packages.

#include <cstddef>
#include <span>

namespace ui::assets {

struct EmbeddedFile {
    const char* path; // "/" separated, e.g. "icons/check.svg"
    const unsigned char* bytes;
    std::size_t size;
};

// Every embedded file, sorted by path in byte order, each path once.
std::span<const EmbeddedFile> embedded_files();

} // namespace ui::assets
