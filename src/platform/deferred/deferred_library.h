#pragma once

// The loading half of the libraries the program calls through `norla_deferred_library`
// (cmake/deferred_library.cmake): the generated stubs of a library call this on the first
// call of each of its functions, and jump to what it returns.

#include <cstdint>

extern "C" {

// Loads the library `soname` the first time (into the global scope, as linking would:
// later libraries and the program's own overrides see its symbols), looks up the function
// named at `names + offsets[index]`, stores it in `slots[index]` for the next calls and
// returns it. Panics, naming what is missing, when the library cannot be loaded or lacks
// the function. Any thread.
void* norla_deferred_resolve(
    const char* soname, const char* names, const std::uint32_t* offsets, void** slots, unsigned index);
}
