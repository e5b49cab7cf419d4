#include "platform/deferred/deferred_library.h"

#include "platform/base/panic.h"

#include <dlfcn.h>
#include <string>

extern "C" void* norla_deferred_resolve(
    const char* soname, const char* names, const std::uint32_t* offsets, void** slots, unsigned index)
{
    // Once loaded, the library is found again by its name; the loader serialises threads'
    // first calls itself. Never closed: the slots keep pointing into it.
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_GLOBAL);
    if (!library) {
        const char* why = ::dlerror();
        norla::panic(std::string("could not load ") + soname + ": " + (why ? why : "unknown error"));
    }
    const char* name = names + offsets[index];
    void* function = ::dlsym(library, name);
    if (!function)
        norla::panic(std::string(soname) + " has no " + name);
    __atomic_store_n(&slots[index], function, __ATOMIC_RELEASE);
    return function;
}
