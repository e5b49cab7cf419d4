#pragma once

// What can be checked of a shared library before the dynamic loader maps it. The loader
// maps each loadable segment as far as the program headers say, whatever the file's size,
// and touching a page past the file's end raises SIGBUS inside it: a truncated copy would
// end the process instead of failing its load. These checks turn such a file, and anything
// that is no library of this machine, into an error that names the reason.

#include "platform/base/error.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace platform::deferred {

// How much of the start of a file `check_shared_object` reads: the ELF header and, in any
// library a linker writes, its program headers.
inline constexpr std::size_t kSharedObjectHeadBytes = 64 * 1024;

// Checks the start of a file of `file_size` bytes (`head`: its first bytes, at most
// `kSharedObjectHeadBytes`, all of them when the file is shorter) as a 64-bit
// little-endian ELF shared object of this machine whose program headers, and every
// segment they describe, lie within the file. Error: the reason, lower-case ("not an ELF
// file", "truncated: ..."). Reads nothing outside `head`; any bytes.
[[nodiscard]] Result<void> check_shared_object(std::string_view head, std::uint64_t file_size);

// Opens `path` without following it into a device or a pipe, and checks it as
// `check_shared_object` does. Error: the reason ("a folder, not a file", "the file is
// empty", "cannot open: <errno text>", ...). Any thread.
[[nodiscard]] Result<void> check_shared_object_file(const std::filesystem::path& path);

} // namespace platform::deferred
