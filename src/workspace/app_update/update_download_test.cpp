/*
 * Downloads artifacts from local HTTP servers and installs archives built in memory, checking the
 * resulting files as well as the error messages. The fixture points the data directory into a
 * scratch folder and lays out an old installed tree; offer() serves a body and returns a matching
 * announcement, and a test then changes one side to provoke a refusal. The archive tests skip the
 * download and hand a file straight to install_update_into. Two tables at the start cover file
 * naming and address checking without any server.
 */
#include "workspace/app_update/update_download.h"
#include "workspace/app_update/update_install.h"

#include "tests/support/fake_http_server.h"
#include "tests/support/scratch_dir.h"

#include <archive.h>
#include <archive_entry.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>

namespace workspace::app_update {
namespace {

namespace fs = std::filesystem;
using test_support::CannedResponse;
using test_support::RecordedRequest;

// ---- fixtures: archives as an attacker or the release build makes them ----

struct Entry {
    std::string path;
    enum Kind { File, Folder, Link, HardLink, Device, Fifo } kind = File;
    std::string data; // file contents or link target
    unsigned mode = 0644;
};

// Writes the entries in the given order into a gzip-compressed tar held in memory. Nothing is
// checked or corrected, so paths with ".." and links to anywhere go in as they are.
std::string tar_gz(const std::vector<Entry>& entries)
{
    archive* out = archive_write_new();
    archive_write_add_filter_gzip(out);
    archive_write_set_format_pax_restricted(out);
    // A fixed 1 MiB is the most an archive can take here; the releases in these tests are a few
    // tiny files.
    std::vector<char> buffer(1 << 20);
    size_t used = 0;
    archive_write_open_memory(out, buffer.data(), buffer.size(), &used);
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_perm(entry, e.mode);
        switch (e.kind) {
        case Entry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The tar header carries the size, so it must be known before archive_write_header.
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
            break;
        case Entry::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case Entry::Link:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.data.c_str());
            break;
        case Entry::HardLink:
            // A hard link is a regular entry with a link target and no contents; the data write
            // below is for Entry::File alone.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.data.c_str());
            break;
        case Entry::Device:
            archive_entry_set_filetype(entry, AE_IFCHR);
            // This only records a device in the archive. No node is created on this machine, so
            // the test needs no special rights.
            archive_entry_set_rdev(entry, makedev(1, 3));
            break;
        case Entry::Fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        }
        archive_write_header(out, entry);
        if (e.kind == Entry::File)
            archive_write_data(out, e.data.data(), e.data.size());
        archive_entry_free(entry);
    }
    // Closing flushes the compressor and writes the gzip trailer, so `used` is final only after
    // this and the result is copied out last.
    archive_write_close(out);
    archive_write_free(out);
    return std::string(buffer.data(), used);
}

// One top folder holding a program, a version file and a link that stays inside the tree. The
// modes 04755 and 0777 are there on purpose: the install test expects both files to end up as
// 0755.
std::vector<Entry> good_release(std::string version)
{
    return {
        { "norla-" + version, Entry::Folder, "", 0755 },
        { "norla-" + version + "/bin", Entry::Folder, "", 0755 },
        { "norla-" + version + "/bin/norla", Entry::File, "#!/bin/sh\necho " + version + "\n", 04755 },
        { "norla-" + version + "/share", Entry::Folder, "", 0755 },
        { "norla-" + version + "/share/VERSION", Entry::File, version },
        { "norla-" + version + "/bin/norla-link", Entry::Link, "norla" },
        { "norla-" + version + "/share/tool", Entry::File, "x", 0777 },
    };
}

std::string read_file(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, std::string_view contents)
{
    std::ofstream(path, std::ios::binary) << contents;
}

// Every path under `root` with its contents (files) or "<dir>" / "-> target".
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string key = fs::relative(entry.path(), root).string();
        // Links are asked about first, because is_directory() follows them and would report a link
        // to a folder as a folder.
        if (entry.is_symlink())
            tree[key] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            tree[key] = "<dir>";
        else
            tree[key] = read_file(entry.path());
    }
    return tree;
}

// sha256_hex takes a path, so the bytes go through a scratch file that is removed again.
std::string sha256_of(const std::string& bytes, const fs::path& scratch)
{
    fs::path file = scratch / "digest-input";
    write_file(file, bytes);
    std::string digest = sha256_hex(file).value();
    fs::remove(file);
    return digest;
}

class UpdateDownloadTest : public ::testing::Test {
protected:
    // XDG_DATA_HOME moves the data directory into the scratch folder, so downloads stay out of the
    // user's own. NORLA_PROFILE is cleared so that a value from the calling shell cannot choose
    // another directory than updates() expects.
    UpdateDownloadTest()
    {
        ::setenv("XDG_DATA_HOME", (scratch.path() / "data").c_str(), 1);
        ::unsetenv("NORLA_PROFILE");
        fs::create_directories(install_root / "bin");
        // Recognisable old contents: a test can tell from them whether the tree was replaced or
        // left alone.
        write_file(install_root / "bin" / "norla", "old program");
        write_file(install_root / "README", "old readme");
    }
    ~UpdateDownloadTest() override { ::unsetenv("XDG_DATA_HOME"); }

    // Serves `body` and returns an announcement with its true size and digest, so a download
    // succeeds unless the test alters something. The server is plain http on loopback, which
    // check_download_url permits.
    AvailableAppUpdate offer(const std::string& body, std::string path = "/releases/norla-0.3.0.tar.gz")
    {
        // The body is captured by copy because the handler runs after this function has returned.
        server.route("GET", path, [body](const RecordedRequest&) {
            return CannedResponse { 200, body, "application/octet-stream" };
        });
        return AvailableAppUpdate { "0.3.0", "0.1.0", "https://example.test/notes",
            UpdateArtifact { server.url(path), sha256_of(body, scratch.path()), body.size() }, false };
    }
    fs::path updates() const { return scratch.path() / "data" / "norla" / "updates"; }
    std::vector<std::string> update_files() const
    {
        std::vector<std::string> names;
        // The folder is first made by a download, and iterating over a missing one would throw.
        if (fs::exists(updates()))
            for (const auto& entry : fs::directory_iterator(updates()))
                names.push_back(entry.path().filename().string());
        return names;
    }

    // Declared first: install_root is built from its path, and members are destroyed in reverse,
    // so the server goes before the folder does.
    test_support::ScratchDir scratch;
    fs::path install_root = scratch.path() / "opt" / "norla";
    test_support::FakeHttpServer server;
};

TEST(UpdateArtifactFileName, FromTheAddressesLastSegment)
{
    struct Case {
        const char* url;
        const char* name;
    };
    // In the third row "%", the space and the two-byte "é" each give one "_", so "my%20app é.tgz"
    // becomes "my_20app__.tgz". The last row has no real slash and stays one segment; it becomes
    // ".._2F.._2Fetc", and the leading dot selects the fallback name.
    const Case cases[] = {
        { "https://cdn.test/r/norla-0.3.0.tar.gz?sig=abc&x=1", "norla-0.3.0.tar.gz" },
        { "https://cdn.test/r/", "norla-0.3.0_beta-update.bin" },
        { "https://cdn.test/r/my%20app \xc3\xa9.tgz", "my_20app__.tgz" },
        { "https://cdn.test/r/  ", "norla-0.3.0_beta-update.bin" },
        { "https://cdn.test/r/..", "norla-update.bin" },
        { "https://cdn.test/r/.", "norla-update.bin" },
        { "https://cdn.test/r/.hidden", "norla-update.bin" },
        { "https://cdn.test/r/..%2F..%2Fetc", "norla-update.bin" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(update_artifact_file_name(c.url, "0.3.0 beta"), c.name) << c.url;
}

TEST(UpdateDownloadAddress, HttpsOnlyExceptLoopback)
{
    struct Case {
        const char* url;
        bool allowed;
    };
    // "127.0.0.1.evil.test" begins like a loopback address but fails at its fifth part, "evil". In
    // the row with two "@" the host is what follows the last one.
    const Case cases[] = {
        { "https://cdn.test/a.tgz", true },
        { "HTTPS://cdn.test/a.tgz", true },
        { "http://127.0.0.1:8080/a.tgz", true },
        { "http://localhost/a.tgz", true },
        { "http://[::1]:9/a.tgz", true },
        { "http://cdn.test/a.tgz", false },
        { "http://127.0.0.1.evil.test/a.tgz", false },
        { "http://user@127.0.0.1@evil.test/a.tgz", false },
        { "ftp://cdn.test/a.tgz", false },
        { "file:///etc/passwd", false },
        { "cdn.test/a.tgz", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(check_download_url(c.url).has_value(), c.allowed) << c.url;
}

TEST_F(UpdateDownloadTest, AGoodUpdateIsVerifiedAndInstalledOverTheTree)
{
    std::string archive = tar_gz(good_release("0.3.0"));
    AvailableAppUpdate update = offer(archive);
    // sha256_hex produces lower case, so an upper-case announcement passes only if the comparison
    // ignores case.
    update.artifact.sha256 = [&] {
        std::string upper = update.artifact.sha256;
        // toupper is undefined for negative values, hence the cast to unsigned char.
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper;
    }();

    auto ready = download_update_artifact(update);
    ASSERT_TRUE(ready) << ready.error().to_string();
    EXPECT_EQ(ready->artifact_path, updates() / "norla-0.3.0.tar.gz");
    // Compares all the bytes, so a piece lost or written twice would show.
    EXPECT_EQ(read_file(ready->artifact_path), archive);
    EXPECT_EQ(update_files(), std::vector<std::string> { "norla-0.3.0.tar.gz" }); // no ".part" left

    // Installs from the path the download returned, so the two steps are tested as they are used
    // together.
    auto installed = install_update_into(*ready, install_root);
    ASSERT_TRUE(installed) << installed.error().to_string();
    EXPECT_EQ(read_file(install_root / "bin" / "norla"), "#!/bin/sh\necho 0.3.0\n");
    EXPECT_EQ(read_file(install_root / "share" / "VERSION"), "0.3.0");
    EXPECT_FALSE(fs::exists(install_root / "README")); // the old tree is gone whole
    EXPECT_EQ(fs::read_symlink(install_root / "bin" / "norla-link"), "norla");
    struct stat info { };
    ASSERT_EQ(::stat((install_root / "bin" / "norla").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u) << "the set-id bit is dropped";
    ASSERT_EQ(::stat((install_root / "share" / "tool").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u) << "no file is left writable by others";
    // Nothing but the new tree is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(install_root.parent_path()), fs::directory_iterator()), 1);

    // A second download of the same artifact replaces the first file.
    ASSERT_TRUE(download_update_artifact(update));
    EXPECT_EQ(update_files(), std::vector<std::string> { "norla-0.3.0.tar.gz" });
}

TEST_F(UpdateDownloadTest, TransfersThatDoNotMatchTheAnnouncementAreRefused)
{
    std::string archive = tar_gz(good_release("0.3.0"));
    struct Case {
        const char* name;
        std::string body;
        int status;
        std::string expected;
    };
    // Each row breaks one thing. "wrong digest" swaps a single byte and keeps the length, so the
    // size check passes and the digest must refuse it; "not found" sends the correct archive, so
    // only the status is at fault.
    const Case cases[] = {
        { "short", archive.substr(0, archive.size() - 1), 200,
            "update artifact size mismatch: expected " + std::to_string(archive.size()) + " bytes, got "
                + std::to_string(archive.size() - 1) + " bytes" },
        { "oversized", archive + std::string(300'000, 'x'), 200,
            "update artifact size mismatch: expected " + std::to_string(archive.size()) + " bytes, got " },
        { "wrong digest", std::string(archive).replace(20, 1, "?"), 200, "update artifact checksum mismatch" },
        { "not found", archive, 404, "update artifact download failed with status 404 Not Found" },
    };
    for (const auto& c : cases) {
        // Called for its announcement; the route set next answers the same path with the row's own
        // body and status.
        AvailableAppUpdate update = offer(archive);
        server.route("GET", "/releases/norla-0.3.0.tar.gz", [&c](const RecordedRequest&) {
            return CannedResponse { c.status, c.body, "application/octet-stream" };
        });
        auto ready = download_update_artifact(update);
        ASSERT_FALSE(ready) << c.name;
        // Only the start is compared, because the received count of the oversized body depends on
        // how its pieces arrive.
        EXPECT_TRUE(ready.error().chain().front().starts_with(c.expected))
            << c.name << ": " << ready.error().to_string();
        EXPECT_TRUE(update_files().empty()) << c.name;
    }
    // The oversized body stopped soon after the announced size, not at its end.
    EXPECT_EQ(read_file(install_root / "bin" / "norla"), "old program");
}

TEST_F(UpdateDownloadTest, PlainHttpAwayFromLoopbackIsNeverFetchedEvenAfterARedirect)
{
    std::string archive = tar_gz(good_release("0.3.0"));
    AvailableAppUpdate update = offer(archive);
    // The first address is acceptable and only the redirect target is not. Names under ".invalid"
    // do not resolve, so without the check the last cause would be a failed lookup instead of the
    // refusal expected below.
    server.respond_redirect("GET", "/releases/norla-0.3.0.tar.gz", "http://example.invalid/norla.tar.gz", 302);
    auto ready = download_update_artifact(update);
    ASSERT_FALSE(ready);
    // The outer message names the address that was asked for, not the redirect's target.
    EXPECT_EQ(ready.error().chain().front(),
        "failed to download update artifact from " + server.url("/releases/norla-0.3.0.tar.gz"));
    EXPECT_EQ(ready.error().chain().back(), "only https addresses are accepted");

    // Refused at once, with no redirect involved. The message must leave out the query, which may
    // hold a signature.
    update.artifact.url = "http://example.invalid/norla.tar.gz?sig=secret";
    EXPECT_EQ(download_update_artifact(update).error().chain().front(),
        "failed to download update artifact from http://example.invalid/norla.tar.gz");
}

TEST_F(UpdateDownloadTest, HostileOrBrokenArchivesLeaveTheInstalledTreeUntouched)
{
    // Every row must end with exactly this tree, so a single snapshot serves them all.
    const auto before = snapshot(install_root);
    const std::string top = "norla-0.3.0";
    struct Case {
        const char* name;
        std::string archive;
        const char* cause;
    };
    // Appends the bad entry to a complete release. The good entries come first, so the installer
    // has a whole tree to throw away when it meets the bad one.
    auto with = [&](Entry extra) {
        auto entries = good_release("0.3.0");
        entries.push_back(std::move(extra));
        return tar_gz(entries);
    };
    // The trailer row alters the eighth byte from the end, the first of the CRC-32 in gzip's
    // eight-byte trailer. The tar data before it is intact, so the fault shows only if the
    // compressed stream is read to its very end.
    const std::string good = tar_gz(good_release("0.3.0"));
    // In "write through a link" the link points to "." and stays inside the tree, so it is the
    // file placed beneath it that must be refused.
    const Case cases[] = {
        { "dot-dot", with({ top + "/../../escaped", Entry::File, "x" }), "path leading out" },
        { "absolute", with({ "/tmp/norla-escaped", Entry::File, "x" }), "absolute path" },
        { "link out", with({ top + "/lib", Entry::Link, "../../.." }), "link leading out" },
        { "absolute link", with({ top + "/etc", Entry::Link, "/etc" }), "link leading out" },
        { "write through a link",
            tar_gz(
                { { top, Entry::Folder }, { top + "/self", Entry::Link, "." }, { top + "/self/x", Entry::File, "x" } }),
            "path through a link" },
        { "hard link", with({ top + "/passwd", Entry::HardLink, "/etc/passwd" }), "hard link" },
        { "device", with({ top + "/null", Entry::Device }), "special file" },
        { "fifo", with({ top + "/pipe", Entry::Fifo }), "special file" },
        { "two top folders", with({ "other/file", Entry::File, "x" }), "second top-level entry" },
        { "cut short", good.substr(0, good.size() / 2), "" },
        { "no program to restart",
            tar_gz(
                { { top, Entry::Folder }, { top + "/bin", Entry::Folder }, { top + "/bin/other", Entry::File, "x" } }),
            "the update holds no program bin/norla" },
        // The gzip trailer's checksum, which the tar reader never reaches.
        { "bad trailer checksum", std::string(good).replace(good.size() - 8, 1, 1, char(good[good.size() - 8] ^ 0x5a)),
            "corrupt compressed data" },
    };
    for (const auto& c : cases) {
        fs::path artifact = scratch.path() / "artifact.tar.gz";
        write_file(artifact, c.archive);
        // The download is skipped, so only the version and the artifact's path are filled in.
        ReadyToInstallAppUpdate ready { AvailableAppUpdate { .latest_version = "0.3.0" }, artifact };
        auto installed = install_update_into(ready, install_root);
        ASSERT_FALSE(installed) << c.name;
        // All rows share this outer message; the particular reason is looked for in the full text
        // below.
        EXPECT_EQ(installed.error().chain().front(), "failed to extract update artifact " + artifact.string())
            << c.name;
        EXPECT_NE(installed.error().to_string().find(c.cause), std::string::npos)
            << c.name << ": " << installed.error().to_string();
        EXPECT_EQ(snapshot(install_root), before) << c.name;
        // The installed tree is the only thing in its parent folder, so a count of one shows that
        // nothing was left next to it.
        EXPECT_EQ(std::distance(fs::directory_iterator(install_root.parent_path()), fs::directory_iterator()), 1)
            << c.name << ": the staging folder is removed";
    }
    // These places lie outside the parent folder; a stray file inside that folder would already
    // have changed the count above.
    EXPECT_FALSE(fs::exists("/tmp/norla-escaped"));
    EXPECT_FALSE(fs::exists(scratch.path() / "escaped"));
}

// An archive made from inside its folder (`tar -C dir -czf x.tar.gz .`) names every
// entry with "./" and begins with "./" itself.
TEST_F(UpdateDownloadTest, AnArchiveMadeFromInsideItsFolderInstalls)
{
    // The leading "./" must not count as the top-level folder. If it did, the release folder would
    // sit one level too deep and share/VERSION would not be found directly under the install root.
    std::vector<Entry> entries { { "./", Entry::Folder, "", 0755 } };
    for (Entry entry : good_release("0.3.0")) {
        entry.path = "./" + entry.path;
        entries.push_back(entry);
    }
    fs::path artifact = scratch.path() / "artifact.tar.gz";
    write_file(artifact, tar_gz(entries));
    ReadyToInstallAppUpdate ready { AvailableAppUpdate { .latest_version = "0.3.0" }, artifact };
    auto installed = install_update_into(ready, install_root);
    ASSERT_TRUE(installed) << installed.error().to_string();
    EXPECT_EQ(read_file(install_root / "share" / "VERSION"), "0.3.0");
}

// Serves one request on loopback: the head and part of the announced body, then closes.
class ClosingServer {
public:
    // Binds and listens before the thread starts, so url() is valid once the constructor returns
    // and an early client waits in the queue.
    explicit ClosingServer(std::string answer)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        // The port was left at zero, which lets the system choose a free one; getsockname tells
        // which, in network byte order.
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // The answer is moved into the thread, which may still be sending it after the
        // constructor's argument is gone.
        thread_ = std::thread([this, answer = std::move(answer)] {
            int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                return;
            // What was asked does not matter, but it is read: closing a socket with unread data
            // can reset the connection and lose the answer on its way. MSG_NOSIGNAL keeps a client
            // that has hung up from ending the test run with SIGPIPE.
            char request[4096];
            (void)::recv(client, request, sizeof request, 0);
            (void)::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::shutdown(client, SHUT_RDWR);
            ::close(client);
        });
    }
    ~ClosingServer()
    {
        ::shutdown(listener_, SHUT_RDWR);
        // The shutdown above wakes a thread still waiting in accept, for a test that never
        // connected. The listener is closed only after the join, so the thread cannot be left
        // using a descriptor number that has been given to something else.
        thread_.join();
        ::close(listener_);
    }
    std::string url(std::string_view path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST_F(UpdateDownloadTest, AFailedDownloadLeavesNothingBehindAndSaysWhatFailed)
{
    const std::string archive = tar_gz(good_release("0.3.0"));
    AvailableAppUpdate update = offer(archive);
    {
        // The head announces the full size and half the body follows, so the client sees the
        // connection end too early.
        ClosingServer closing("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
            + std::to_string(archive.size()) + "\r\n\r\n" + archive.substr(0, archive.size() / 2));
        // A copy, so that `update` still points at the working server for the second half of the
        // test.
        AvailableAppUpdate cut = update;
        cut.artifact.url = closing.url("/releases/norla-0.3.0.tar.gz");
        auto ready = download_update_artifact(cut);
        ASSERT_FALSE(ready);
        // The ".part" file already holds some bytes by now, yet the message must blame the
        // transfer and not the writing.
        EXPECT_EQ(ready.error().chain().front(), "failed to download update artifact from " + cut.artifact.url)
            << "a network failure, not a write one: " << ready.error().to_string();
        EXPECT_TRUE(update_files().empty()) << "no .part is left";
    }
    // The final name is taken by a folder: the download fails and leaves only the folder.
    fs::create_directories(updates() / "norla-0.3.0.tar.gz");
    // The transfer, size and digest all pass here; the failure comes at the last step, when the
    // verified file should take its final name.
    auto ready = download_update_artifact(update);
    ASSERT_FALSE(ready);
    EXPECT_TRUE(ready.error().chain().front().starts_with("failed to move update artifact into place"))
        << ready.error().to_string();
    // The one name listed is the folder made above, so the verified ".part" file has been removed.
    EXPECT_EQ(update_files(), std::vector<std::string> { "norla-0.3.0.tar.gz" });
    EXPECT_TRUE(fs::is_directory(updates() / "norla-0.3.0.tar.gz"));
}

TEST_F(UpdateDownloadTest, ArchivesPastTheSizeOrEntryCapAreRefused)
{
    const auto before = snapshot(install_root);
    fs::path artifact = scratch.path() / "artifact.tar.gz";
    write_file(artifact, tar_gz(good_release("0.3.0")));
    // Used for both installs below, so the first refusal must leave the artifact in place.
    ReadyToInstallAppUpdate ready { AvailableAppUpdate { .latest_version = "0.3.0" }, artifact };
    // The program file alone has 21 bytes, so a cap of 8 is passed, while the release's seven
    // entries stay well under 100.
    EXPECT_NE(install_update_into(ready, install_root, { .max_total_bytes = 8, .max_entries = 100 })
                  .error()
                  .to_string()
                  .find("bytes unpacked"),
        std::string::npos);
    // The other way round: seven entries against a cap of three, with far more bytes allowed than
    // the release unpacks to.
    EXPECT_NE(install_update_into(ready, install_root, { .max_total_bytes = 1 << 20, .max_entries = 3 })
                  .error()
                  .to_string()
                  .find("entries"),
        std::string::npos);
    // Some entries may have been unpacked before a cap was reached; none of them may show in the
    // installed tree.
    EXPECT_EQ(snapshot(install_root), before);
}

} // namespace
} // namespace workspace::app_update
