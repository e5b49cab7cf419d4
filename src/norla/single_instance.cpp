#include "norla/single_instance.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace norla {

namespace {

namespace fs = std::filesystem;

// Limits on what a forwarding start may send; real batches are a URL or two.
constexpr std::uint32_t kMaxUrls = 64;
constexpr std::uint32_t kMaxUrlBytes = 64 * 1024;
constexpr int kIoTimeoutMs = 2000;
constexpr char kAck = '1';

std::string errno_text()
{
    return std::strerror(errno);
}

class Fd {
public:
    explicit Fd(int fd = -1)
        : fd_(fd)
    {
    }
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(Fd&& other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    {
    }
    Fd& operator=(Fd&&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

Result<sockaddr_un> socket_address(const fs::path& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof(address.sun_path))
        return platform::fail("socket path too long: " + text);
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// Waits until `fd` is readable (or writable); false on time-out or error.
bool wait_for(int fd, short events)
{
    pollfd entry { fd, events, 0 };
    int ready;
    do
        ready = ::poll(&entry, 1, kIoTimeoutMs);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

bool read_exactly(int fd, void* data, std::size_t size)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        if (!wait_for(fd, POLLIN))
            return false;
        ssize_t n = ::recv(fd, bytes, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= std::size_t(n);
    }
    return true;
}

bool write_all(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        if (!wait_for(fd, POLLOUT))
            return false;
        ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= std::size_t(n);
    }
    return true;
}

// Wire form: the URL count, then each URL as its byte length and bytes (host order: both
// ends are this program on this machine).
std::string encode(const std::vector<std::string>& urls)
{
    std::string out;
    auto put = [&](std::uint32_t n) { out.append(reinterpret_cast<const char*>(&n), sizeof n); };
    put(std::uint32_t(urls.size()));
    for (const auto& url : urls) {
        put(std::uint32_t(url.size()));
        out += url;
    }
    return out;
}

std::optional<std::vector<std::string>> decode(int fd)
{
    std::uint32_t count = 0;
    if (!read_exactly(fd, &count, sizeof count) || count > kMaxUrls)
        return std::nullopt;
    std::vector<std::string> urls;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t size = 0;
        if (!read_exactly(fd, &size, sizeof size) || size > kMaxUrlBytes)
            return std::nullopt;
        std::string url(size, '\0');
        if (!read_exactly(fd, url.data(), size))
            return std::nullopt;
        urls.push_back(std::move(url));
    }
    return urls;
}

bool peer_is_this_user(int fd)
{
    ucred credentials {};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::getuid();
}

Result<void> forward(const fs::path& socket, const std::vector<std::string>& urls)
{
    auto address = TRY(socket_address(socket));
    // The running instance may hold the lock but not yet listen: try for a moment.
    for (int attempt = 0; attempt < 20; ++attempt) {
        Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (fd.get() < 0)
            return platform::fail("create socket: " + errno_text());
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            const std::string message = encode(urls);
            char ack = 0;
            if (!write_all(fd.get(), message.data(), message.size()) || !read_exactly(fd.get(), &ack, 1) || ack != kAck)
                return platform::fail("the running instance did not take the URLs");
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return platform::fail("connect to the running instance at " + socket.native() + ": " + errno_text());
}

} // namespace

Result<fs::path> SingleInstance::socket_folder(std::string_view name)
{
    fs::path folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        folder = fs::path(runtime) / name;
    } else {
        std::error_code error;
        fs::path temp = fs::temp_directory_path(error);
        if (error)
            temp = "/tmp";
        folder = temp / (std::string(name) + "-" + std::to_string(::getuid()));
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return platform::fail("create " + folder.native() + ": " + errno_text());
    struct stat info { };
    if (::lstat(folder.c_str(), &info) != 0)
        return platform::fail("inspect " + folder.native() + ": " + errno_text());
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return platform::fail(folder.native() + " is not a private folder of this user");
    return folder;
}

Result<SingleInstance::Outcome> SingleInstance::acquire(
    const fs::path& folder, const std::vector<std::string>& urls, std::shared_ptr<UrlChannel> channel)
{
    const fs::path lock_path = folder / "instance.lock";
    const fs::path socket = folder / "instance.sock";
    Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0)
        return platform::fail("open " + lock_path.native() + ": " + errno_text());
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            return platform::fail("lock " + lock_path.native() + ": " + errno_text());
        TRY(forward(socket, urls));
        return Outcome(Forwarded {});
    }

    // The lock is ours, so a socket left behind is stale.
    ::unlink(socket.c_str());
    auto address = TRY(socket_address(socket));
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.get() < 0)
        return platform::fail("create socket: " + errno_text());
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return platform::fail("bind " + socket.native() + ": " + errno_text());
    ::chmod(socket.c_str(), 0600);
    if (::listen(listener.get(), 8) != 0)
        return platform::fail("listen on " + socket.native() + ": " + errno_text());
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0)
        return platform::fail("create pipe: " + errno_text());
    // The first start's own URLs go the same way as forwarded ones, minus the activation.
    if (!urls.empty())
        channel->send({ urls, false });
    return Outcome(std::unique_ptr<SingleInstance>(
        new SingleInstance(socket, lock.release(), listener.release(), wake, std::move(channel))));
}

SingleInstance::SingleInstance(
    fs::path socket, int lock_fd, int listen_fd, int wake_fd[2], std::shared_ptr<UrlChannel> channel)
    : socket_(std::move(socket))
    , lock_fd_(lock_fd)
    , listen_fd_(listen_fd)
    , wake_read_(wake_fd[0])
    , wake_write_(wake_fd[1])
    , channel_(std::move(channel))
    , thread_([this] { serve(); })
{
}

SingleInstance::~SingleInstance()
{
    char stop = 0;
    while (::write(wake_write_, &stop, 1) < 0 && errno == EINTR) { }
    thread_.join();
    ::unlink(socket_.c_str());
    ::close(listen_fd_);
    ::close(wake_read_);
    ::close(wake_write_);
    ::close(lock_fd_);
}

void SingleInstance::serve()
{
    while (true) {
        pollfd entries[2] = { { listen_fd_, POLLIN, 0 }, { wake_read_, POLLIN, 0 } };
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (entries[1].revents)
            return;
        if (!(entries[0].revents & POLLIN))
            continue;
        Fd client(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC));
        if (client.get() < 0 || !peer_is_this_user(client.get()))
            continue;
        auto urls = decode(client.get());
        if (!urls)
            continue;
        channel_->send({ std::move(*urls), true });
        write_all(client.get(), &kAck, 1);
    }
}

} // namespace norla
