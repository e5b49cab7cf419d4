#include "git/libgit2.h"

#include "deferred/libgit2_deferred.h"

#include <fmt/format.h>

#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace {

// libgit2's start decodes the system's whole certificate bundle (its TLS library parses
// every certificate in it), which was the largest part of a short read's process time;
// only a fetch or push over TLS needs it. While libgit2 starts, the bundle's load is
// noted here instead of done, and `ensure_libgit2_certificates` loads it through
// libgit2's own option before the first network operation.
std::atomic<bool> deferring_certificates { false };
std::string deferred_bundle; // written only while libgit2 starts, under its once-flag
std::atomic<int> bundle_reads { 0 };

struct BundleLoad {
    std::mutex mutex;
    bool loaded = false;
    std::optional<std::string> file_for_testing;
};

// Never freed, as libgit2 is never shut down: other threads may still fetch after main.
BundleLoad& bundle_load()
{
    static auto* load = new BundleLoad();
    return *load;
}

} // namespace

struct mbedtls_x509_crt;

// The TLS library's entry point as libgit2 calls it, found before the library's own.
extern "C" __attribute__((visibility("default"))) int mbedtls_x509_crt_parse_file(
    mbedtls_x509_crt* chain, const char* path)
{
    using Parse = int (*)(mbedtls_x509_crt*, const char*);
    if (deferring_certificates.load() && path) {
        deferred_bundle = path;
        return 0;
    }
    static const Parse library = reinterpret_cast<Parse>(dlsym(RTLD_NEXT, "mbedtls_x509_crt_parse_file"));
    if (!library)
        return -1;
    bundle_reads.fetch_add(1);
    return library(chain, path);
}

namespace git {

namespace {

Result<void> start_libgit2()
{
    TRY(platform::deferred::load(platform::deferred::libgit2_deferred));
    deferring_certificates = true;
    const int code = git_libgit2_init();
    deferring_certificates = false;
    if (code < 0)
        return std::unexpected(libgit2_error(code).context("could not start libgit2"));
    // Objects are read as git itself reads them, without hashing each one again: the
    // second hash doubled the cost of every object read. zlib's checksum still catches
    // damaged pack data.
    git_libgit2_opts(GIT_OPT_ENABLE_STRICT_HASH_VERIFICATION, 0);
    return {};
}

} // namespace

Result<void> ensure_libgit2()
{
    // Never shut down, nor freed: handles may be released by static destructors after
    // main, and other threads may still ask.
    static const Result<void>* started = new Result<void>(start_libgit2());
    return *started;
}

Result<void> ensure_libgit2_certificates()
{
    TRY(ensure_libgit2());
    BundleLoad& load = bundle_load();
    std::lock_guard lock(load.mutex);
    const std::string& file = load.file_for_testing ? *load.file_for_testing : deferred_bundle;
    // None named: libgit2 found no bundle at its start and has none to load either.
    if (load.loaded || file.empty())
        return {};
    const int code = git_libgit2_opts(GIT_OPT_SET_SSL_CERT_LOCATIONS, file.c_str(), nullptr);
    if (code < 0)
        return std::unexpected(
            libgit2_error(code).context(fmt::format("could not load the certificate bundle {}", file)));
    load.loaded = true;
    return {};
}

void set_certificate_bundle_for_testing(std::string file)
{
    BundleLoad& load = bundle_load();
    std::lock_guard lock(load.mutex);
    load.file_for_testing = std::move(file);
}

int certificate_bundle_reads()
{
    return bundle_reads.load();
}

Error libgit2_error(int code)
{
    const git_error* error = git_error_last();
    if (error && error->message && *error->message)
        return Error(error->message);
    return Error(fmt::format("libgit2 error {}", code));
}

Result<void> check(int code)
{
    if (code < 0)
        return std::unexpected(libgit2_error(code));
    return {};
}

std::string oid_text(const git_oid& oid)
{
    char buffer[GIT_OID_HEXSZ + 1];
    git_oid_tostr(buffer, sizeof buffer, &oid);
    return buffer;
}

} // namespace git
