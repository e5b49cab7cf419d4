#pragma once

// One running program per user and profile. The first start listens on a local socket in
// a folder only its user can enter; a later start hands its URLs to it over that socket
// and exits. The desktop starts the program anew for each opened norla:// link, so this
// is how callback URLs reach the running program.

#include "norla/url_channel.h"

#include "platform/base/error.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace norla {

class SingleInstance {
public:
    // Whether this process became the running instance or forwarded its URLs.
    struct Forwarded { };
    using Outcome = std::variant<std::unique_ptr<SingleInstance>, Forwarded>;

    // The folder of the socket: `name` under $XDG_RUNTIME_DIR, else "<name>-<uid>" under the
    // temporary folder. It is created with mode 0700; an existing one must be a real folder
    // owned by this user that no one else can enter.
    static Result<std::filesystem::path> socket_folder(std::string_view name);

    // Becomes the running instance, after which batches forwarded by later starts are
    // sent into `channel` (from a thread of its own); or, when another instance of this
    // folder runs, sends it `urls` as one batch and returns `Forwarded`.
    static Result<Outcome> acquire(
        const std::filesystem::path& folder, const std::vector<std::string>& urls, std::shared_ptr<UrlChannel> channel);

    // Stops listening and removes the socket.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

private:
    SingleInstance(
        std::filesystem::path socket, int lock_fd, int listen_fd, int wake_fd[2], std::shared_ptr<UrlChannel> channel);
    void serve();

    std::filesystem::path socket_;
    int lock_fd_;
    int listen_fd_;
    int wake_read_;
    int wake_write_;
    std::shared_ptr<UrlChannel> channel_;
    std::thread thread_;
};

} // namespace norla
