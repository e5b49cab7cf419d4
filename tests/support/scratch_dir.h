#pragma once

// A fresh, empty temporary folder for one test, removed with everything in it when the
// object goes. The path is canonical, so it compares equal to what libgit2 and realpath
// report. Failing to create the folder throws std::runtime_error, which GoogleTest
// reports as a test failure.

#include <filesystem>
#include <string>

namespace test_support {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    // The moved-from object owns nothing and removes nothing.
    ScratchDir(ScratchDir&& other) noexcept;
    ScratchDir& operator=(ScratchDir&&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path as text.
    const std::string& string() const { return text_; }
    // path() / relative.
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

private:
    std::filesystem::path path_;
    std::string text_;
};

} // namespace test_support
