// Refusals that only a real server makes: the bare remote is served by `git http-backend`
// behind a loopback server, so its receive hooks run.

#include "git/branch.h"
#include "git/commit.h"

#include "tests/support/fake_http_server.h"
#include "tests/support/git/scratch_repo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using git_test::ScratchRepo;
using git_test::trim;

namespace {

// Runs `git http-backend` as a CGI program for one request.
test_support::CannedResponse serve_cgi(const std::string& project_root, const test_support::RecordedRequest& request)
{
    // Request and reply pass through files, so the parent can just wait for the child; with pipes,
    // a child filling one that nobody reads would block.
    test_support::ScratchDir scratch;
    std::string in_path = scratch.string() + "/in";
    std::string out_path = scratch.string() + "/out";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the child opens it.
    std::ofstream(in_path, std::ios::binary) << request.body;
    std::vector<std::string> env_items = {
        "GIT_PROJECT_ROOT=" + project_root,
        "GIT_HTTP_EXPORT_ALL=1",
        "REQUEST_METHOD=" + request.method,
        "PATH_INFO=" + request.path,
        "QUERY_STRING=" + request.query,
        "CONTENT_TYPE=" + request.header("Content-Type").value_or(""),
        "CONTENT_LENGTH=" + std::to_string(request.body.size()),
        "REMOTE_ADDR=127.0.0.1",
    };
    pid_t child = ::fork();
    if (child == 0) {
        int in = ::open(in_path.c_str(), O_RDONLY);
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(out, 1);
        // `putenv` keeps the pointer, not a copy, so the strings must live until `execlp`; the
        // child's own copy of the vector does.
        for (const auto& item : env_items)
            ::putenv(const_cast<char*>(item.c_str()));
        ::execlp("git", "git", "http-backend", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    std::ifstream file(out_path, std::ios::binary);
    std::string output((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    test_support::CannedResponse response;
    // A blank line ends the CGI headers. It is looked for with CRLF line ends, then with bare LF,
    // and `separator` is the length to skip before the body.
    size_t end = output.find("\r\n\r\n");
    size_t separator = 4;
    if (end == std::string::npos) {
        end = output.find("\n\n");
        separator = 2;
    }
    // Without a blank line `end` is `npos`: the whole output counts as headers and the body stays
    // empty.
    std::string head = output.substr(0, end);
    response.body = end == std::string::npos ? "" : output.substr(end + separator);
    size_t start = 0;
    while (start < head.size()) {
        size_t line_end = head.find('\n', start);
        std::string line = head.substr(start, line_end - start);
        // `head` stops before the separator, so its last line may have no newline; `start` then
        // moves to the end and the loop finishes.
        start = line_end == std::string::npos ? head.size() : line_end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        // Skips the colon and the space after it.
        std::string value = line.substr(colon + 2);
        // CGI passes the HTTP status as a header, and `stoi` reads only its leading digits: "403
        // Forbidden" gives 403. Without this header the response keeps its default status.
        if (name == "Status")
            response.status = std::stoi(value);
        else if (name == "Content-Type")
            response.content_type = value;
        else
            response.headers.emplace_back(name, value);
    }
    return response;
}

// A remote that accepts pushes over HTTP and whose pre-receive hook refuses everything.
struct RefusingRemote {
    // The order matters: the branches are pushed before the hook is written, as it would refuse
    // them too, and `origin` is pointed at the server only once the fallback can answer.
    RefusingRemote()
    {
        repo.commit_all("root");
        repo.add_bare_remote("origin");
        // `main:doomed` creates a second remote branch at the same commit, for the deletion test.
        repo.git({ "push", "-q", "origin", "main", "main:doomed" });
        const std::string& bare = repo.remote()->path();
        // `git http-backend` accepts pushes from unauthenticated clients only with this setting,
        // and `serve_cgi` passes no remote user. Without it the push would fail before reaching
        // the hook.
        git_test::run_git_checked(bare, { "config", "http.receivepack", "true" });
        std::string hook = bare + "/hooks/pre-receive";
        std::ofstream(hook) << "#!/bin/sh\necho 'refused by policy' >&2\nexit 1\n";
        // Git runs a hook only when it is executable.
        std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
        // The parent folder becomes the project root and the folder's name the URL path, which the
        // backend joins to find the repository.
        std::string root = std::filesystem::path(bare).parent_path().string();
        std::string name = std::filesystem::path(bare).filename().string();
        server.set_fallback([root](const test_support::RecordedRequest& request) { return serve_cgi(root, request); });
        repo.git({ "remote", "set-url", "origin", server.url("/" + name) });
        repo.git({ "fetch", "-q", "origin" });
    }

    // Declared before `server`, so it is destroyed after it and the repository outlives the server
    // that reads it.
    ScratchRepo repo;
    test_support::FakeHttpServer server;
};

} // namespace

TEST(PushRefusedByServer, IsAFailureNamingTheRef)
{
    RefusingRemote remote;
    std::string before = trim(remote.repo.remote()->git({ "rev-parse", "main" }));
    remote.repo.git({ "branch", "-q", "--set-upstream-to=origin/main" });
    // Gives the push something to send; with `main` already up to date, no ref would be updated
    // and the hook would not run.
    remote.repo.commit_all("refused");

    auto pushed = git::commit::push(remote.repo.path(), false);
    ASSERT_FALSE(pushed);
    EXPECT_NE(pushed.error().to_string().find("refs/heads/main"), std::string::npos) << pushed.error().to_string();
    EXPECT_EQ(trim(remote.repo.remote()->git({ "rev-parse", "main" })), before);
}

TEST(PushRefusedByServer, RemoteBranchDeletionKeepsTheTrackingRef)
{
    RefusingRemote remote;
    auto deleted = git::branch::delete_branch(remote.repo.path(), { "origin/doomed", true });
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().chain().front(), "delete remote branch \"origin/doomed\"");
    // Neither the local tracking ref nor the server's branch may go when the deletion is refused.
    // Git prints two spaces before a branch that is not checked out.
    EXPECT_EQ(remote.repo.git({ "branch", "-r", "--list", "origin/doomed" }), "  origin/doomed\n");
    EXPECT_EQ(remote.repo.remote()->git({ "branch", "--list", "doomed" }), "  doomed\n");
}
