// norla-fake-backend: serves the fake backend's example world on a loopback port, so that
// the application can be tried without the real service:
//
//     norla-fake-backend [--port PORT]
//     API_BASE_URL=http://127.0.0.1:PORT norla
//
// Prints the base URL, then one line per request, until interrupted.

#include "tests/support/fake_backend/fake_backend.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void request_stop(int)
{
    g_stop = 1;
}

int usage()
{
    std::fprintf(stderr, "usage: norla-fake-backend [--port PORT]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            char* end = nullptr;
            long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value <= 0 || value > 65535)
                return usage();
            port = static_cast<int>(value);
        } else {
            return usage();
        }
    }

    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
    try {
        test_support::FakeBackend backend(port);
        std::printf("fake backend listening on %s\n", backend.base_url().c_str());
        std::printf("run the application with API_BASE_URL=%s\n", backend.base_url().c_str());
        std::printf(
            "sign-in code exchange accepts any code; token %s\n", std::string(test_support::world::kToken).c_str());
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
