/*
 * Makes a uniquely named temporary folder and deletes it on destruction. An empty path marks an
 * object that owns nothing.
 */
#include "tests/support/scratch_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace test_support {

ScratchDir::ScratchDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "norla-test-XXXXXX").string();
    // `mkdtemp` writes the chosen name over the X's in `pattern`.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error(
            "could not create a scratch folder in " + std::filesystem::temp_directory_path().string());
    path_ = std::filesystem::canonical(pattern);
    text_ = path_.string();
}

ScratchDir::ScratchDir(ScratchDir&& other) noexcept
    : path_(std::move(other.path_))
    , text_(std::move(other.text_))
{
    // A moved-from path has no guaranteed value, so it is emptied explicitly.
    other.path_.clear();
    other.text_.clear();
}

ScratchDir::~ScratchDir()
{
    if (path_.empty())
        return;
    std::error_code ignored;
    // The error-code overload reports failure without throwing from the destructor.
    std::filesystem::remove_all(path_, ignored);
}

} // namespace test_support
