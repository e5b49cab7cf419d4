#include "platform/http/libcurl.h"

#include <fmt/format.h>

#include <cassert>
#include <dlfcn.h>

namespace platform::http::detail {
namespace {

// The name libcurl's ABI has kept since 2006.
constexpr const char* kLibcurl = "libcurl.so.4";

template<typename F> bool resolve(void* library, const char* name, F& slot)
{
    slot = reinterpret_cast<F>(::dlsym(library, name));
    return slot != nullptr;
}

Result<Libcurl> open_libcurl()
{
    // Never closed: libcurl keeps global state for the life of the process.
    void* library = ::dlopen(kLibcurl, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        return platform::fail(fmt::format("could not load {}: {}", kLibcurl, why ? why : "unknown error"));
    }
    Libcurl curl {};
    const char* missing = nullptr;
    auto need = [&](const char* name, auto& slot) {
        if (!missing && !resolve(library, name, slot))
            missing = name;
    };
    need("curl_easy_init", curl.easy_init);
    need("curl_easy_setopt", curl.easy_setopt);
    need("curl_easy_perform", curl.easy_perform);
    need("curl_easy_getinfo", curl.easy_getinfo);
    need("curl_easy_cleanup", curl.easy_cleanup);
    need("curl_easy_reset", curl.easy_reset);
    need("curl_easy_strerror", curl.easy_strerror);
    need("curl_share_init", curl.share_init);
    need("curl_share_setopt", curl.share_setopt);
    need("curl_share_cleanup", curl.share_cleanup);
    need("curl_slist_append", curl.slist_append);
    need("curl_slist_free_all", curl.slist_free_all);
    need("curl_url", curl.url);
    need("curl_url_set", curl.url_set);
    need("curl_url_get", curl.url_get);
    need("curl_url_cleanup", curl.url_cleanup);
    need("curl_free", curl.free);
    decltype(&::curl_global_init) global_init = nullptr;
    need("curl_global_init", global_init);
    if (missing)
        return platform::fail(fmt::format("{} has no {}", kLibcurl, missing));
    const CURLcode code = global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK)
        return platform::fail(fmt::format("could not initialise libcurl: {}", curl.easy_strerror(code)));
    return curl;
}

const Result<Libcurl>& loaded()
{
    static const Result<Libcurl> library = open_libcurl();
    return library;
}

} // namespace

Result<const Libcurl*> load_libcurl()
{
    const Result<Libcurl>& library = loaded();
    if (!library)
        return std::unexpected(library.error());
    return &*library;
}

const Libcurl& libcurl()
{
    assert(loaded());
    return *loaded();
}

} // namespace platform::http::detail
