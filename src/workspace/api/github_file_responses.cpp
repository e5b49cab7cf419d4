#include "workspace/api/github_file_responses.h"

namespace workspace::api {

// clang-format off
NORLA_JSON_RECORD(GithubFileContentResponse,
    { "content", &Self::content })

NORLA_JSON_RECORD(GithubFileAssetResponse,
    { "contentBase64", &Self::content_base64 })

NORLA_JSON_RECORD(GithubAssetResolveResponse,
    { "url", &Self::url })
// clang-format on

} // namespace workspace::api
