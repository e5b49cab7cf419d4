#pragma once

// Answers of the file-content, file-asset and attachment-address calls.

#include "platform/json/record.h"

#include <optional>
#include <string>

namespace workspace::api {

// The file's text as sent, line endings untouched.
struct GithubFileContentResponse {
    std::optional<std::string> content;
};
NORLA_JSON_RECORD_DECLARE(GithubFileContentResponse);

// The file's raw bytes in Base64.
struct GithubFileAssetResponse {
    std::optional<std::string> content_base64;
};
NORLA_JSON_RECORD_DECLARE(GithubFileAssetResponse);

// An address the image can be loaded from.
struct GithubAssetResolveResponse {
    std::string url;
};
NORLA_JSON_RECORD_DECLARE(GithubAssetResolveResponse);

} // namespace workspace::api
