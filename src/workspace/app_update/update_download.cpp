/*
 * Downloads an offered update to a ".part" file in the updates folder, verifies it and renames it
 * to its final name. Control runs from download_update_artifact to fetch, whose HTTP client hands
 * each body piece to Transfer::take; the Transfer records what happened, and both functions read
 * it to choose an error and decide on clean-up. The order matters: the bytes are written and
 * synced, then size and digest are compared, and only then does the final name appear.
 */
#include "workspace/app_update/update_download.h"

#include "platform/http/client.h"
#include "workspace/core/app_data_dir.h"
#include "workspace/core/app_profile.h"
#include "workspace/core/unicode_text.h"

#include "deferred/openssl_crypto_deferred.h"

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace workspace::app_update {
namespace {

namespace fs = std::filesystem;

// The digest is fed in pieces of this size, so memory use does not grow with the artifact.
constexpr std::size_t kDigestChunk = 16384;
constexpr std::string_view kFallbackName = "norla-update.bin";

// Addresses can carry signatures in their query; messages show the address without it.
std::string url_for_messages(std::string_view url)
{
    return std::string(url.substr(0, url.find_first_of("?#")));
}

Error system_error(std::string message)
{
    // Reads errno, so call it before any clean-up that makes system calls of its own.
    return Error(std::strerror(errno)).context(std::move(message));
}

// "localhost", "[::1]" or an IPv4 literal in 127.0.0.0/8 (four decimal parts, so that a
// name such as "127.0.0.1.example.com" is not taken for one).
bool is_loopback_host(std::string_view host)
{
    std::string lowered = ascii_lowercase(host);
    if (lowered == "localhost" || lowered == "[::1]")
        return true;
    int parts = 0;
    std::size_t at = 0;
    while (at <= host.size()) {
        std::size_t dot = host.find('.', at);
        std::string_view part = host.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
        // Limiting a part to one to three digits also keeps std::stoi below from throwing.
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        if (std::stoi(std::string(part)) > 255 || (parts == 0 && part != "127"))
            return false;
        ++parts;
        if (dot == std::string_view::npos)
            break;
        at = dot + 1;
    }
    return parts == 4;
}

// Closes the descriptor it holds when it goes.
struct OwnedFd {
    int fd = -1;
    ~OwnedFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Removes `path` only when it is a regular file (never a link, a folder or a device).
void remove_regular_file(const fs::path& path)
{
    // lstat looks at the name itself; stat would follow a link and report on its target.
    struct stat info { };
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        ::unlink(path.c_str());
}

// The transfer's state as the body sink sees it.
struct Transfer {
    fs::path temporary;
    std::uint64_t expected = 0;
    // Counts bytes as they arrive, before they are written, so after a refusal it includes the
    // piece that was not stored.
    std::uint64_t received = 0;
    int fd = -1;
    bool create_failed = false;
    // Set once open() has made the file. Clean-up that can run before that point asks this first,
    // so a name already in the way is not taken for ours.
    bool created = false;
    bool oversized = false;
    std::optional<Error> write_error;

    ~Transfer()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // Clears an older regular ".part" away and makes a new one; a link, folder or other kind of
    // entry at that name is an error and stays.
    Result<void> open_file()
    {
        struct stat info { };
        if (::lstat(temporary.c_str(), &info) == 0) {
            if (!S_ISREG(info.st_mode)) {
                create_failed = true;
                return platform::fail("something other than a file is in the way");
            }
            ::unlink(temporary.c_str());
        }
        // O_EXCL makes this fail if the name came back after the unlink, so the descriptor belongs
        // to a file created by this very call.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            create_failed = true;
            return platform::fail(std::strerror(errno));
        }
        created = true;
        return {};
    }

    Result<void> take(std::string_view chunk)
    {
        // The file is made when the first piece arrives, so a refused address or a failed
        // connection creates none.
        if (fd < 0)
            TRY(open_file());
        received += chunk.size();
        // Checked before writing: with 10 bytes expected and 8 received, a piece of 4 brings the
        // count to 12 and none of it is stored.
        if (received > expected) {
            oversized = true;
            return platform::fail("more bytes than announced");
        }
        // write() may take fewer bytes than offered, so the loop drops what was accepted and
        // offers the rest.
        while (!chunk.empty()) {
            ssize_t written = ::write(fd, chunk.data(), chunk.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0) {
                // Kept besides being returned, because fetch sees a full disk and a dropped
                // connection alike as a failed body and needs this to tell them apart.
                write_error = Error(std::strerror(errno));
                return std::unexpected(*write_error);
            }
            chunk.remove_prefix(static_cast<std::size_t>(written));
        }
        return {};
    }
};

// The order of the checks decides which error is reported: network, then status, file creation,
// size, and last writing. An error page larger than the announced artifact is therefore reported
// by its status, not as a size mismatch.
Result<void> fetch(const AvailableAppUpdate& update, Transfer& transfer)
{
    const std::string& url = update.artifact.url;
    const std::string shown_url = url_for_messages(url);
    platform::http::ClientOptions options;
    options.response_timeout = std::chrono::seconds(30);
    // Zero lifts the limit on the whole body, since a large artifact on a slow line may take long;
    // the stall time-out still ends a transfer that goes silent.
    options.body_timeout = std::chrono::milliseconds(0);
    options.stall_timeout = std::chrono::seconds(30);
    auto client = platform::http::Client::create(options);
    if (!client)
        return std::unexpected(client.error().context("failed to download update artifact from " + shown_url));

    platform::http::Request request;
    request.url = url;
    // Handed to the client instead of being called once here, so that redirect targets are checked
    // as well.
    request.url_check = check_download_url;
    // Captures by reference; the Transfer belongs to the caller and outlives send().
    request.body_sink = [&transfer](std::string_view chunk) { return transfer.take(chunk); };
    auto response = client->send(request);
    if (!response)
        return std::unexpected(response.error().context("failed to download update artifact from " + shown_url));
    if (!response->body && !transfer.write_error && !transfer.oversized && !transfer.create_failed)
        // The connection closed or stalled: a network failure, not a write one.
        return std::unexpected(response->body.error().context("failed to download update artifact from " + shown_url));
    if (!response->is_success()) {
        // An error page the sink may have begun to store is not an artifact.
        if (transfer.created)
            remove_regular_file(transfer.temporary);
        return platform::fail("update artifact download failed with status " + std::to_string(response->status) + " "
            + std::string(response->reason()));
    }

    const std::string temporary = transfer.temporary.string();
    if (transfer.create_failed)
        return platform::fail("failed to create temp artifact " + temporary);
    if (transfer.oversized) {
        remove_regular_file(transfer.temporary);
        return platform::fail("update artifact size mismatch: expected " + std::to_string(transfer.expected)
            + " bytes, got " + std::to_string(transfer.received) + " bytes");
    }
    // The network, creation and size cases have returned by now, so a failed body here means that
    // write_error is set.
    if (!response->body)
        return std::unexpected(response->body.error().context("failed while writing " + temporary));
    if (transfer.fd < 0) {
        // An empty body sent no piece to the sink.
        if (auto opened = transfer.open_file(); !opened)
            return std::unexpected(opened.error().context("failed to create temp artifact " + temporary));
    }
    // Synced before the caller renames the file, so the final name is not given to data still
    // waiting to be written. The descriptor is then closed and set to -1, which keeps ~Transfer
    // from closing it again.
    if (::fsync(transfer.fd) != 0)
        return std::unexpected(system_error("failed while writing " + temporary));
    ::close(std::exchange(transfer.fd, -1));
    return {};
}

} // namespace

std::optional<fs::path> updates_dir()
{
    auto data = app_data_dir(app_profile::current());
    if (!data)
        return std::nullopt;
    return *data / "updates";
}

std::string update_artifact_file_name(std::string_view url, std::string_view version)
{
    std::string_view segment = url.substr(url.rfind('/') == std::string_view::npos ? 0 : url.rfind('/') + 1);
    segment = segment.substr(0, segment.find('?'));
    segment = trim_unicode_whitespace(segment);
    // The version passes through the same filter below, so "0.3.0 beta" gives
    // "norla-0.3.0_beta-update.bin".
    std::string raw = segment.empty() ? "norla-" + std::string(version) + "-update.bin" : std::string(segment);
    std::string name;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        auto byte = static_cast<unsigned char>(raw[i]);
        // In UTF-8 the bytes after a character's first one match this pattern.
        if ((byte & 0xC0) == 0x80)
            continue; // one "_" per character, not per byte
        bool allowed = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || byte == '.' || byte == '_' || byte == '-';
        name += allowed ? static_cast<char>(byte) : '_';
    }
    // The name is empty when the segment held nothing but such continuation bytes.
    if (name.empty() || name.starts_with('.'))
        return std::string(kFallbackName);
    return name;
}

Result<void> check_download_url(std::string_view url)
{
    std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos)
        return platform::fail("not an absolute address");
    std::string scheme = ascii_lowercase(url.substr(0, scheme_end));
    if (scheme == "https")
        return {};
    std::string_view authority = url.substr(scheme_end + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    // A bracketed host keeps its brackets, as is_loopback_host expects. With no closing bracket,
    // npos + 1 wraps to 0 and the empty host is refused.
    std::string_view host = authority.starts_with('[') ? authority.substr(0, authority.find(']') + 1)
                                                       : authority.substr(0, authority.find(':'));
    if (scheme == "http" && is_loopback_host(host))
        return {};
    return platform::fail("only https addresses are accepted");
}

Result<std::string> sha256_hex(const fs::path& path)
{
    // Has to succeed before the first EVP call below.
    TRY(platform::deferred::load(platform::deferred::openssl_crypto_deferred));
    OwnedFd file { ::open(path.c_str(), O_RDONLY | O_CLOEXEC) };
    if (file.fd < 0)
        return std::unexpected(system_error("failed to open " + path.string()));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
        return platform::fail("failed to read " + path.string());
    std::array<unsigned char, kDigestChunk> chunk {};
    while (true) {
        ssize_t got = ::read(file.fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::unexpected(system_error("failed to read " + path.string()));
        if (got == 0)
            break;
        EVP_DigestUpdate(digest.get(), chunk.data(), static_cast<std::size_t>(got));
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> value {};
    unsigned int length = 0;
    EVP_DigestFinal_ex(digest.get(), value.data(), &length);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xA7 becomes "a7". A SHA-256 value is 32 bytes, hence 64
        // digits.
        hex += "0123456789abcdef"[value[i] >> 4];
        hex += "0123456789abcdef"[value[i] & 0xF];
    }
    return hex;
}

Result<ReadyToInstallAppUpdate> download_update_artifact(const AvailableAppUpdate& update)
{
    auto dir = updates_dir();
    if (!dir)
        return platform::fail("missing system config directory");
    TRY_CONTEXT(create_private_directories(*dir), "failed to create updates directory " + dir->string());

    fs::path final_path = *dir / update_artifact_file_name(update.artifact.url, update.latest_version);
    Transfer transfer;
    transfer.temporary = final_path;
    // "+=" extends the file name, where "/=" would add a path component. Staying in the same
    // folder lets the later rename work within one file system.
    transfer.temporary += ".part";
    transfer.expected = update.artifact.size;
    if (auto fetched = fetch(update, transfer); !fetched) {
        // A download that failed leaves nothing behind; a name in the way stays untouched.
        if (transfer.created)
            remove_regular_file(transfer.temporary);
        return std::unexpected(std::move(fetched).error());
    }

    // Too many bytes were already refused in the sink, so this catches a body that ended early,
    // such as 9 bytes of 10.
    if (transfer.received != update.artifact.size) {
        remove_regular_file(transfer.temporary);
        return platform::fail("update artifact size mismatch: expected " + std::to_string(update.artifact.size)
            + " bytes, got " + std::to_string(transfer.received) + " bytes");
    }
    // Hashes the file as read back from disk, not the pieces as they came in.
    std::string digest = TRY(sha256_hex(transfer.temporary));
    // The announced digest may use upper-case letters; sha256_hex gives lower case.
    if (ascii_lowercase(update.artifact.sha256) != digest) {
        remove_regular_file(transfer.temporary);
        return platform::fail("update artifact checksum mismatch");
    }

    const std::string move_message = "failed to move update artifact into place " + final_path.string();
    struct stat info { };
    // rename() would replace a link or device at the final name without complaint, so that case is
    // refused first.
    if (::lstat(final_path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        remove_regular_file(transfer.temporary);
        return std::unexpected(Error("something other than a file is in the way").context(move_message));
    }
    // Renaming replaces an older file of that name in one step.
    if (::rename(transfer.temporary.c_str(), final_path.c_str()) != 0) {
        // Taken before the clean-up, whose own system calls could change errno.
        auto error = system_error(move_message);
        remove_regular_file(transfer.temporary);
        return std::unexpected(std::move(error));
    }
    return ReadyToInstallAppUpdate { update, final_path };
}

} // namespace workspace::app_update
