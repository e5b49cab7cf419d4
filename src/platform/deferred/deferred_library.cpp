#include "platform/deferred/deferred_library.h"

#include "platform/base/panic.h"
#include "platform/deferred/shared_object_check.h"

#include <fmt/format.h>

#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace platform::deferred {
namespace {

namespace fs = std::filesystem;

struct HookSlot {
    std::mutex mutex;
    LoadFailureHook hook;
};

// Never freed: a load may fail while static objects are being destroyed.
HookSlot& hook_slot()
{
    static auto* slot = new HookSlot();
    return *slot;
}

LoadFailureHook failure_hook()
{
    std::lock_guard lock(hook_slot().mutex);
    return hook_slot().hook;
}

// The folders the loader searches for a library the program opens, in its order, as the
// loader itself lists them (LD_LIBRARY_PATH as the process started, unless it runs
// set-user-ID; the program's run path; the system folders). The loader's cache of
// further folders is not listed; the build's folder stands in for it.
std::vector<fs::path> loader_folders()
{
    std::vector<fs::path> folders;
    void* program = ::dlopen(nullptr, RTLD_NOW);
    Dl_serinfo size {};
    if (!program || ::dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0)
        return folders;
    std::unique_ptr<Dl_serinfo, decltype(&std::free)> info(
        static_cast<Dl_serinfo*>(std::malloc(size.dls_size)), &std::free);
    if (!info)
        return folders;
    *info = size;
    if (::dlinfo(program, RTLD_DI_SERINFO, info.get()) != 0)
        return folders;
    for (unsigned i = 0; i < info->dls_cnt; ++i)
        folders.emplace_back(info->dls_serpath[i].dls_name);
    return folders;
}

// The loader's last error without the leading "<name>: " it repeats.
std::string loader_reason(std::string_view name)
{
    const char* why = ::dlerror();
    std::string_view text = why ? why : "unknown error";
    if (text.size() > name.size() + 2 && text.starts_with(name) && text.substr(name.size(), 2) == ": ")
        text.remove_prefix(name.size() + 2);
    return std::string(text);
}

// Looks up every function before any slot is set, so that a library lacking one is never
// half in use.
Result<void> resolve_all(Library& library, void* handle, const std::string& failure)
{
    std::vector<void*> functions(library.count);
    for (unsigned i = 0; i < library.count; ++i) {
        const char* name = library.names + library.offsets[i];
        functions[i] = ::dlsym(handle, name);
        if (!functions[i]) {
            ::dlclose(handle);
            return fail(fmt::format("{}: it has no function {}", failure, name));
        }
    }
    for (unsigned i = 0; i < library.count; ++i)
        __atomic_store_n(&library.slots[i], functions[i], __ATOMIC_RELEASE);
    return {};
}

Result<void> load_now(Library& library)
{
    // Already in the process (another library brought it): nothing to map or check.
    if (void* handle = ::dlopen(library.soname, RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD))
        return resolve_all(library, handle, fmt::format("could not load {}", library.soname));
    (void)::dlerror();
    const std::optional<fs::path> file = find_library_file(library);
    if (!file) {
        void* handle = ::dlopen(library.soname, RTLD_NOW | RTLD_GLOBAL);
        const std::string failure = fmt::format("could not load {}", library.soname);
        if (!handle)
            return fail(fmt::format("{}: {}", failure, loader_reason(library.soname)));
        return resolve_all(library, handle, failure);
    }
    const std::string failure = fmt::format("could not load {} from {}", library.soname, file->string());
    if (auto checked = check_shared_object_file(*file); !checked)
        return fail(fmt::format("{}: {}", failure, checked.error().to_string()));
    void* handle = ::dlopen(file->c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle)
        return fail(fmt::format("{}: {}", failure, loader_reason(file->string())));
    return resolve_all(library, handle, failure);
}

} // namespace

Result<void> load(Library& library)
{
    if (library.linked)
        return {};
    std::call_once(library.loaded, [&library] {
        Result<void> outcome = load_now(library);
        if (outcome)
            return;
        // Kept for the process' life: stubs and callers answer with it from any thread.
        library.failure = new Error(std::move(outcome).error());
        if (LoadFailureHook hook = failure_hook())
            hook(library, *library.failure);
    });
    if (library.failure)
        return std::unexpected(*library.failure);
    return {};
}

LoadFailureHook set_load_failure_hook(LoadFailureHook hook)
{
    std::lock_guard lock(hook_slot().mutex);
    return std::exchange(hook_slot().hook, std::move(hook));
}

std::optional<fs::path> find_library_file(const Library& library)
{
    std::vector<fs::path> folders = loader_folders();
    if (library.build_folder && *library.build_folder)
        folders.emplace_back(library.build_folder);
    for (const fs::path& folder : folders) {
        fs::path candidate = folder / library.soname;
        struct stat info { };
        if (::stat(candidate.c_str(), &info) == 0)
            return candidate;
    }
    return std::nullopt;
}

} // namespace platform::deferred

extern "C" void* norla_deferred_resolve(platform::deferred::Library* library, unsigned index)
{
    if (auto loaded = platform::deferred::load(*library); !loaded)
        norla::panic(
            fmt::format("{} (called for {})", loaded.error().to_string(), library->names + library->offsets[index]));
    return __atomic_load_n(&library->slots[index], __ATOMIC_ACQUIRE);
}
