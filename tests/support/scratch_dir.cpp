#include "tests/support/scratch_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace test_support {

ScratchDir::ScratchDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "norla-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error(
            "could not create a scratch folder in " + std::filesystem::temp_directory_path().string());
    path_ = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace test_support
