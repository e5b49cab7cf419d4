#pragma once

// The loading half of the libraries the program calls through `norla_deferred_library`
// (cmake/deferred_library.cmake; README.md beside this file says which they are and how
// one is added or upgraded). The generated code defines one `Library` per library,
// declared in "deferred/<name>.h" as `platform::deferred::<name>`; its stubs load it on
// the first call of any of its functions and jump to what that load resolved.
//
// A library that cannot be loaded is an error, not a crash: code that can fail calls
// `load` before its first call of the library and returns the error. Only a stub called
// without that panics, naming the library and the reason.

#include "platform/base/error.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

namespace platform::deferred {

struct Library {
    // The name the program would have been linked against ("libgit2.so.1.5").
    const char* soname = nullptr;
    // The folder the build found the library in, searched after the loader's own folders.
    const char* build_folder = nullptr;
    // The library's functions: `count` names, the i-th at `names + offsets[i]`, and the
    // slots the stubs jump through, filled all at once by a successful load.
    const char* names = nullptr;
    const std::uint32_t* offsets = nullptr;
    void** slots = nullptr;
    unsigned count = 0;
    // Linked with the program (where stubs are not made): always loaded.
    bool linked = false;

    // The load's outcome, settled by the first `load`; kept for the process' life.
    std::once_flag loaded;
    const Error* failure = nullptr;
};

// Loads `library` the first time (later calls answer as the first did). The file is the
// one the dynamic loader would take: the first that exists in its folders
// (LD_LIBRARY_PATH, the program's run path, the system folders), else in the build's
// folder. It is checked before the loader maps it (`check_shared_object_file`), loaded by
// that path into the global scope (as linking would: later libraries see its symbols),
// and every function is looked up. Where no folder holds it, the soname goes to the
// loader as it is. Error, one message naming library, file and reason: "could not load
// <soname> from <file>: <reason>" (a missing function: "it has no function <name>").
// A failure runs the load-failure hook once, on this thread. Any thread.
[[nodiscard]] Result<void> load(Library& library);

// Told of every library whose load fails, once each, on the thread that loaded it.
using LoadFailureHook = std::function<void(const Library&, const Error&)>;
// Installs `hook` (none: failures are only returned), returning the one it replaces. Any
// thread.
LoadFailureHook set_load_failure_hook(LoadFailureHook hook);

// Where `load` would look for `library`'s file: the first of the folders above that holds
// something of its name (a broken file too); none when no folder does.
[[nodiscard]] std::optional<std::filesystem::path> find_library_file(const Library& library);

} // namespace platform::deferred

extern "C" {

// The stubs' way into `load`: loads `library` and returns the function at `index`.
// Panics when the library cannot be loaded. Any thread.
void* norla_deferred_resolve(platform::deferred::Library* library, unsigned index);
}
