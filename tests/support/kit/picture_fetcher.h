#pragma once

// A remote-image fetcher for tests: answers the pictures of its table by address, and
// fails every other address as a 404 would. Filled before it is installed.

#include <map>
#include <string>

#include "gui/remote_image.h"

namespace kit::test {

struct PictureFetcher final : gui::RemoteImageFetcher {
    std::map<std::string, std::string> pictures;

    Result<std::string> fetch(const std::string& url) const override
    {
        auto found = pictures.find(url);
        if (found == pictures.end())
            return platform::fail("404 Not Found");
        return found->second;
    }
};

// An SVG square of `side` pixels in `colour`, a picture any test can serve.
inline std::string square_picture(int side, const std::string& colour)
{
    std::string s = std::to_string(side);
    return R"(<svg xmlns="http://www.w3.org/2000/svg" width=")" + s + R"(" height=")" + s + R"("><rect width=")" + s
        + R"(" height=")" + s + R"(" fill=")" + colour + R"("/></svg>)";
}

} // namespace kit::test
