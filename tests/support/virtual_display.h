#pragma once

// A private X server (Xvfb) for tests and benchmarks that drive a real window: programs
// run against it (`xdotool` for input) and its screen is read back from the server.
//
//   test_support::VirtualDisplay display(640, 480);
//   if (display.absent()) GTEST_SKIP() << display.error();
//   ASSERT_TRUE(display.running()) << display.error();
//   setenv("DISPLAY", display.name().c_str(), 1);

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <sys/types.h>
#include <vector>

namespace test_support {

// 8-bit RGB pixels, row by row.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;

    std::array<std::uint8_t, 3> pixel(int x, int y) const;
};

// Reads a binary PPM (P6, maxval 255).
std::expected<RgbImage, std::string> parse_ppm(const std::string& bytes);

class VirtualDisplay {
public:
    // Starts Xvfb with one 24-bit screen of width × height; running() says whether it
    // came up, error() why not.
    VirtualDisplay(int width, int height);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool running() const { return pid_ > 0; }
    // Xvfb is not installed: the one reason a real-window test may skip.
    bool absent() const { return absent_; }
    const std::string& error() const { return error_; }
    // The DISPLAY value, ":N".
    const std::string& name() const { return name_; }

    // Runs `argv` (searched on PATH) with DISPLAY set to this server; returns its standard
    // output, or why it failed (start failure, non-zero exit, more than `timeout`).
    std::expected<std::string, std::string> run(
        const std::vector<std::string>& argv, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

    // Starts `argv` (searched on PATH) on this server with `extra_env` ("NAME=value")
    // added, its output discarded; returns its process id. The caller ends it.
    std::expected<pid_t, std::string> start(
        const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {}) const;

    // The screen's pixels in the rectangle, as the server holds them.
    std::expected<RgbImage, std::string> grab(int x, int y, int width, int height) const;

private:
    pid_t pid_ = -1;
    bool absent_ = false;
    std::string name_;
    std::string error_;
};

} // namespace test_support
