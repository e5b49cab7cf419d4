// norla-fake-backend: serves the fake backend's example world on a loopback port, so that
// the application can be tried without the real service:
//
//     norla-fake-backend [--port PORT] [--world fixed|large] [--offer-update ARCHIVE [--offer-version VERSION]]
//                        [--pull-request-head SHA] [--inflate WHAT=COUNT]... [--deep-path LEVELS]
//     API_BASE_URL=http://127.0.0.1:PORT norla
//
// The world keeps what the application writes (comments, reviews, merges, labels, people,
// descriptions) until the program ends. --world large serves the generated large world
// (acme/atlas, pull request #1) instead of the example one.
//
// --pull-request-head makes acme/widgets#42 of the fixed world name SHA as its head; it is
// refused with --world large, which has no such pull request.
//
// --inflate adds COUNT numbered entries to acme/widgets#42's labels, reviewers (requested)
// or assignees, or to issue #17's issue-labels (fixed world), to try answers of many.
//
// --deep-path adds the file "a/" × LEVELS + "deep.txt" (1 to 1,000,000 levels) to the
// changed files of acme/widgets#42 and to every commit of acme/widgets (fixed world), to
// try a path deeper than the file trees show.
//
// With --offer-update the update check offers VERSION (default 0.3.0) with ARCHIVE as its
// artifact, served at /downloads/<file name> with its real size and SHA-256.
//
// Prints the base URL, then one line per request, until interrupted.

#include "tests/support/fake_backend/arguments.h"
#include "tests/support/fake_backend/fake_backend.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <openssl/evp.h>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void request_stop(int)
{
    g_stop = 1;
}

std::string sha256_hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += "0123456789abcdef"[digest[i] >> 4];
        hex += "0123456789abcdef"[digest[i] & 0xF];
    }
    return hex;
}

// Makes the update check offer `version` with the archive at `path` as its artifact.
void offer_update(test_support::FakeBackend& backend, const std::string& path, const std::string& version)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    auto bytes = std::make_shared<std::string>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    std::string target = "/downloads/" + std::filesystem::path(path).filename().string();
    backend.server().route("GET", target, [bytes](const test_support::RecordedRequest&) {
        return test_support::CannedResponse { 200, *bytes, "application/octet-stream" };
    });
    backend.respond("POST", "/desktop/update/check", 200,
        R"({"updateAvailable":true,"forceUpdate":false,"currentVersion":"0.2.0","latestVersion":")" + version
            + R"(","minimumSupportedVersion":"0.1.0","releaseNotesUrl":"https://norla.example.com/releases/)" + version
            + R"(","artifact":{"url":")" + backend.base_url() + target + R"(","sha256":")" + sha256_hex(*bytes)
            + R"(","size":)" + std::to_string(bytes->size()) + "}}");
    std::printf("offering update %s: %s%s (%zu bytes)\n", version.c_str(), backend.base_url().c_str(), target.c_str(),
        bytes->size());
}

} // namespace

int main(int argc, char** argv)
{
    auto arguments = test_support::parse_fake_backend_arguments(std::span<const char* const>(argv + 1, argc - 1));
    if (!arguments) {
        std::fprintf(stderr, "%s\n", arguments.error().c_str());
        return 2;
    }
    const test_support::FakeBackendOptions& options = arguments->options;

    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
    try {
        test_support::FakeBackend backend(options, arguments->port);
        if (!arguments->offered_archive.empty())
            offer_update(backend, arguments->offered_archive, arguments->offered_version);
        std::printf("fake backend listening on %s (%s world, writes kept while it runs)\n", backend.base_url().c_str(),
            options.world == test_support::world::Size::large ? "large" : "fixed");
        if (options.world == test_support::world::Size::large)
            std::printf("the big pull request: https://github.com/%s/%s/pull/%llu\n",
                std::string(test_support::world::large::kOwner).c_str(),
                std::string(test_support::world::large::kRepo).c_str(),
                static_cast<unsigned long long>(test_support::world::large::kPullRequest));
        std::printf("run the application with API_BASE_URL=%s\n", backend.base_url().c_str());
        std::printf("sign in: the application's \"Sign in with GitHub\" opens %s/auth/desktop/start, whose link hands "
                    "the program a code; the code exchange accepts any code; token %s\n",
            backend.base_url().c_str(), std::string(test_support::world::kToken).c_str());
        std::fflush(stdout);
        std::size_t shown = 0;
        while (!g_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            auto requests = backend.requests();
            for (; shown < requests.size(); ++shown) {
                const auto& request = requests[shown];
                std::printf("%s %s%s%s\n", request.method.c_str(), request.path.c_str(),
                    request.query.empty() ? "" : "?", request.query.c_str());
            }
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "norla-fake-backend: %s\n", error.what());
        return 1;
    }
    return 0;
}
