#include "norla/single_instance.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <variant>

namespace norla {

namespace {

namespace fs = std::filesystem;

// Limits on what a forwarding start may send; real batches are a URL or two.
constexpr std::uint32_t kMaxUrls = 64;
constexpr std::uint32_t kMaxUrlBytes = 64 * 1024;
// How long one side waits for the other: a forwarding start for the answer, the running
// instance for a peer's whole message.
constexpr int kIoTimeoutMs = 2000;
constexpr std::size_t kMaxPeers = 16;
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
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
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

// What a peer has sent so far: a whole batch, not enough yet, or something no start sends.
struct Incomplete { };
struct Invalid { };
using Decoded = std::variant<std::vector<std::string>, Incomplete, Invalid>;

Decoded decode(std::string_view bytes)
{
    auto take = [&](std::uint32_t& n) {
        if (bytes.size() < sizeof n)
            return false;
        std::memcpy(&n, bytes.data(), sizeof n);
        bytes.remove_prefix(sizeof n);
        return true;
    };
    std::uint32_t count = 0;
    if (!take(count))
        return Incomplete {};
    if (count > kMaxUrls)
        return Invalid {};
    // Views first: a message arriving in many pieces is checked again after each, and
    // only the whole one is copied.
    std::vector<std::string_view> views;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t size = 0;
        if (!take(size))
            return Incomplete {};
        if (size > kMaxUrlBytes)
            return Invalid {};
        if (bytes.size() < size)
            return Incomplete {};
        views.push_back(bytes.substr(0, size));
        bytes.remove_prefix(size);
    }
    if (!bytes.empty())
        return Invalid {};
    return std::vector<std::string>(views.begin(), views.end());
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

namespace {

// One peer being read. Each gets the same short deadline for its whole message, and the
// server reads whichever peer has data: a peer that trickles or stalls delays no other.
struct Peer {
    Fd fd;
    std::string received;
    std::chrono::steady_clock::time_point deadline;
};

// Reads what `peer` has sent; true once it is done with (answered, refused or gone).
bool read_from(Peer& peer, UrlChannel& channel)
{
    char buffer[4096];
    ssize_t n;
    do
        n = ::recv(peer.fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return errno != EAGAIN && errno != EWOULDBLOCK;
    if (n == 0)
        return true;
    peer.received.append(buffer, std::size_t(n));
    auto decoded = decode(peer.received);
    if (std::holds_alternative<Incomplete>(decoded))
        return false;
    if (auto* urls = std::get_if<std::vector<std::string>>(&decoded)) {
        channel.send({ std::move(*urls), true });
        // One byte into an empty socket buffer: never blocks.
        (void)::send(peer.fd.get(), &kAck, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    return true;
}

} // namespace

void SingleInstance::serve()
{
    using Clock = std::chrono::steady_clock;
    std::vector<Peer> peers;
    std::vector<pollfd> entries;
    while (true) {
        entries.assign({ { listen_fd_, POLLIN, 0 }, { wake_read_, POLLIN, 0 } });
        auto now = Clock::now();
        int timeout = -1;
        for (const auto& peer : peers) {
            entries.push_back({ peer.fd.get(), POLLIN, 0 });
            auto left = std::chrono::ceil<std::chrono::milliseconds>(peer.deadline - now).count();
            timeout = timeout < 0 ? int(std::max<long>(left, 0)) : std::min(timeout, int(std::max<long>(left, 0)));
        }
        if (::poll(entries.data(), entries.size(), timeout) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (entries[1].revents)
            return;

        now = Clock::now();
        std::vector<Peer> kept;
        for (std::size_t i = 0; i < peers.size(); ++i) {
            bool done = entries[i + 2].revents != 0 && read_from(peers[i], *channel_);
            if (!done && now < peers[i].deadline)
                kept.push_back(std::move(peers[i]));
        }
        peers = std::move(kept);

        if (!(entries[0].revents & POLLIN))
            continue;
        Fd client(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (client.get() < 0 || !peer_is_this_user(client.get()))
            continue;
        // Room for a new start always: the oldest peer gives way.
        if (peers.size() >= kMaxPeers)
            peers.erase(peers.begin());
        peers.push_back({ std::move(client), {}, now + std::chrono::milliseconds(kIoTimeoutMs) });
    }
}

} // namespace norla
