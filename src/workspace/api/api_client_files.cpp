// Single files of a repository, as text or as bytes, and attachment addresses.

#include "workspace/api/api_call.h"
#include "workspace/api/strict_base64.h"

namespace workspace::api {

using detail::Method;
using detail::StatusMapping;

namespace {

// Owner, repository, path and ref travel only in the query, all four always, unchanged.
Result<detail::Call> file_call(const ApiClient& client, std::string path, std::string_view owner, std::string_view repo,
    std::string_view file_path, std::string_view ref)
{
    // The names go only into the query here, yet they pass the same check as names in a path, and
    // a refused one returns before a call is built.
    TRY(detail::check_repository(owner, repo));
    auto call = detail::authed_call(client, Method::Get, std::move(path));
    // The answer carries a whole file, so this request sets its own body limit.
    call.request.max_body_size = platform::http::kFileBodyLimit;
    // The pairs go out in the order they are added: org, repo, path, ref. An empty ref is still
    // sent, as "ref=".
    call.query("org", std::string(owner));
    call.query("repo", std::string(repo));
    call.query("path", std::string(file_path));
    call.query("ref", std::string(ref));
    return call;
}

} // namespace

ApiResult<std::optional<std::string>> ApiClient::fetch_github_file_content(
    std::string_view owner, std::string_view repo, std::string_view path, std::string_view ref) const
{
    auto call = TRY(file_call(*this, "/github/file", owner, repo, path, ref));
    auto response = TRY(detail::send(*this, call, StatusMapping::Plain));
    return TRY(detail::read_body<GithubFileContentResponse>(response)).content;
}

ApiResult<std::optional<std::string>> ApiClient::fetch_github_file_asset(
    std::string_view owner, std::string_view repo, std::string_view path, std::string_view ref) const
{
    auto call = TRY(file_call(*this, "/github/file/asset", owner, repo, path, ref));
    auto response = TRY(detail::send(*this, call, StatusMapping::Plain));
    auto encoded = TRY(detail::read_body<GithubFileAssetResponse>(response)).content_base64;
    // A missing field and a null one both end here as "no bytes". An empty string goes on to the
    // decoder and gives an empty, present value.
    if (!encoded)
        return std::nullopt;
    return TRY(decode_base64_strict(*encoded));
}

ApiResult<std::string> ApiClient::resolve_github_asset_url(std::string_view url) const
{
    auto call = detail::authed_call(*this, Method::Get, "/github/asset/resolve");
    call.query("url", std::string(url));
    // ApiErrors keeps the service's message: a 403 with {"error":"Attachment is private"} fails
    // with that text, while Plain, used for files above, gives "unexpected status: 403 Forbidden".
    auto response = TRY(detail::send(*this, call, StatusMapping::ApiErrors));
    return TRY(detail::read_body<GithubAssetResolveResponse>(response)).url;
}

} // namespace workspace::api
