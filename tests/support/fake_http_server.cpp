#include "tests/support/fake_http_server.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <map>
#include <stdexcept>
#include <thread>

namespace test_support {

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool is_pseudo_header(const std::string& name)
{
    // The server library adds the peer's addresses to the headers it hands out.
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

RecordedRequest record(const httplib::Request& request)
{
    RecordedRequest out;
    out.method = request.method;
    std::string_view target = request.target;
    auto question = target.find('?');
    out.path = std::string(target.substr(0, question));
    if (question != std::string_view::npos)
        out.query = std::string(target.substr(question + 1));
    for (const auto& [name, value] : request.headers) {
        if (!is_pseudo_header(name))
            out.headers.emplace_back(name, value);
    }
    out.body = request.body;
    return out;
}

// Binds a TCP socket to 127.0.0.1 on a free port; returns the socket and its port.
std::pair<int, int> bind_loopback()
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket() failed");
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind() on 127.0.0.1 failed");
    }
    return { fd, ntohs(address.sin_port) };
}

} // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (equals_ignoring_case(key, name))
            return value;
    }
    return std::nullopt;
}

struct FakeHttpServer::Impl {
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> finished { false };

    mutable std::mutex mutex;
    // Keyed by method and target ("GET /path" or "GET /path?query").
    std::map<std::string, Handler> routes;
    Handler fallback;
    std::vector<RecordedRequest> log;

    Handler find_route(const RecordedRequest& request) const
    {
        std::lock_guard lock(mutex);
        if (!request.query.empty()) {
            if (auto it = routes.find(request.method + " " + request.path + "?" + request.query); it != routes.end())
                return it->second;
        }
        if (auto it = routes.find(request.method + " " + request.path); it != routes.end())
            return it->second;
        return fallback;
    }

    void answer(const httplib::Request& raw, httplib::Response& out)
    {
        RecordedRequest request = record(raw);
        {
            std::lock_guard lock(mutex);
            log.push_back(request);
        }
        Handler handler = find_route(request);
        CannedResponse canned = handler ? handler(request) : CannedResponse { 404, R"({"error":"no route"})" };
        out.status = canned.status;
        for (const auto& [name, value] : canned.headers)
            out.set_header(name, value);
        if (!canned.body.empty())
            out.set_content(canned.body, canned.content_type);
    }
};

FakeHttpServer::FakeHttpServer()
    : FakeHttpServer(0)
{
}

FakeHttpServer::FakeHttpServer(int port)
    : impl_(std::make_unique<Impl>())
{
    auto handler
        = [this](const httplib::Request& request, httplib::Response& response) { impl_->answer(request, response); };
    auto& server = impl_->server;
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);
    // Idle kept-alive connections would otherwise hold up stopping for seconds.
    server.set_keep_alive_timeout(1);

    if (port == 0) {
        port_ = server.bind_to_any_port("127.0.0.1");
    } else {
        port_ = server.bind_to_port("127.0.0.1", port) ? port : -1;
    }
    if (port_ <= 0)
        throw std::runtime_error("the fake HTTP server could not bind to 127.0.0.1");
    impl_->thread = std::thread([impl = impl_.get()] {
        impl->server.listen_after_bind();
        impl->finished = true;
    });
    // Stopping before the loop runs would be lost and leave the thread waiting forever.
    while (!server.is_running() && !impl_->finished)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeHttpServer::~FakeHttpServer()
{
    impl_->server.stop();
    if (impl_->thread.joinable())
        impl_->thread.join();
}

std::string FakeHttpServer::base_url() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string FakeHttpServer::url(std::string_view path_and_query) const
{
    return base_url() + std::string(path_and_query);
}

void FakeHttpServer::route(std::string method, std::string target, Handler handler)
{
    std::lock_guard lock(impl_->mutex);
    impl_->routes[method + " " + target] = std::move(handler);
}

void FakeHttpServer::set_fallback(Handler handler)
{
    std::lock_guard lock(impl_->mutex);
    impl_->fallback = std::move(handler);
}

void FakeHttpServer::respond_json(std::string method, std::string target, std::string json, int status)
{
    route(std::move(method), std::move(target), [json = std::move(json), status](const RecordedRequest&) {
        return CannedResponse { status, json };
    });
}

void FakeHttpServer::respond_status(std::string method, std::string target, int status)
{
    route(std::move(method), std::move(target), [status](const RecordedRequest&) { return CannedResponse { status }; });
}

void FakeHttpServer::respond_redirect(std::string method, std::string target, std::string location, int status)
{
    route(std::move(method), std::move(target), [location = std::move(location), status](const RecordedRequest&) {
        return CannedResponse { status, {}, {}, { { "Location", location } } };
    });
}

std::vector<RecordedRequest> FakeHttpServer::requests() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

std::vector<RecordedRequest> FakeHttpServer::requests_to(std::string_view path) const
{
    std::vector<RecordedRequest> out;
    for (auto& request : requests()) {
        if (request.path == path)
            out.push_back(std::move(request));
    }
    return out;
}

void FakeHttpServer::clear_requests()
{
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
}

SilentServer::SilentServer()
{
    std::tie(socket_, port_) = bind_loopback();
    if (::listen(socket_, 16) != 0) {
        ::close(socket_);
        throw std::runtime_error("listen() on 127.0.0.1 failed");
    }
}

SilentServer::~SilentServer()
{
    ::close(socket_);
}

std::string SilentServer::base_url() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

int unused_port()
{
    auto [fd, port] = bind_loopback();
    ::close(fd);
    return port;
}

} // namespace test_support
