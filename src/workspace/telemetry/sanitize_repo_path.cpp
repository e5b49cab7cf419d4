#include "workspace/telemetry/sanitize_repo_path.h"

#include "workspace/core/unicode_text.h"

#include "deferred/openssl_crypto_deferred.h"

#include <fmt/format.h>
#include <openssl/sha.h>

#include <optional>
#include <string_view>

namespace workspace::sentry_context {
namespace {

// The file name as path operations see it: "." components are skipped, a final ".." or a
// bare root has none.
std::optional<std::string_view> last_component(std::string_view path)
{
    std::optional<std::string_view> last;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        std::string_view part = path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
        if (!part.empty() && part != ".")
            last = part;
        if (slash == std::string_view::npos)
            break;
        at = slash + 1;
    }
    if (last == "..")
        return std::nullopt;
    return last;
}

} // namespace

SanitizedRepoPath sanitize_repo_path(const std::filesystem::path& path)
{
    const std::string& text = path.native();
    SanitizedRepoPath out;
    auto name = last_component(text);
    out.name = name && is_valid_utf8(*name) ? std::string(*name) : "repo";

    // Without its hashing library the name goes alone, rather than ending the program.
    if (!platform::deferred::load(platform::deferred::openssl_crypto_deferred))
        return out;
    std::string utf8 = to_utf8_lossy(text);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), digest);
    for (int i = 0; i < 6; ++i)
        out.hash += fmt::format("{:02x}", digest[i]);
    return out;
}

} // namespace workspace::sentry_context
