#include "tests/support/fake_http_server.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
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
        // The cast matters because std::tolower is undefined for negative values, which a plain
        // char above 127 can be.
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
    // For "/a?x=1" the path is "/a" and the query "x=1". Without a question mark, find gives npos
    // and substr takes the whole target.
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
    // SOCK_CLOEXEC keeps a program started by the test from inheriting the socket and holding the
    // port open.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket() failed");
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname below then overwrites the address with the port
    // it chose, in network byte order.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind() on 127.0.0.1 failed");
    }
    return { fd, ntohs(address.sin_port) };
}

// Serves each connection on a thread of its own: a pool would let a few held answers (or
// idle kept-alive connections) stall every other request. Finished threads are joined
// when the next connection comes and at shutdown.
class ThreadPerConnection : public httplib::TaskQueue {
public:
    ~ThreadPerConnection() override { shutdown(); }

    void enqueue(std::function<void()> task) override
    {
        std::lock_guard lock(mutex_);
        join_finished();
        std::uint64_t id = next_id_++;
        // The thread starts while the lock is held, so even a task that ends at once can't list
        // its id before the map holds its thread.
        threads_.emplace(id, std::thread([this, id, task = std::move(task)] {
            task();
            std::lock_guard lock(mutex_);
            finished_.push_back(id);
        }));
    }

    void shutdown() override
    {
        // The threads are moved out and joined without the lock, since each one needs mutex_ to
        // list its id before it can end; joining under the lock would deadlock. A second call, as
        // from the destructor, finds an empty map and does nothing.
        std::map<std::uint64_t, std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            threads.swap(threads_);
            finished_.clear();
        }
        for (auto& [id, thread] : threads)
            thread.join();
    }

private:
    // Call with mutex_ held. Listing its id is the last thing a thread does under the lock, so
    // these joins hardly wait. Ids whose thread is no longer in the map are skipped.
    void join_finished()
    {
        for (std::uint64_t id : finished_) {
            if (auto it = threads_.find(id); it != threads_.end()) {
                it->second.join();
                threads_.erase(it);
            }
        }
        finished_.clear();
    }

    std::mutex mutex_;
    std::uint64_t next_id_ = 0;
    std::map<std::uint64_t, std::thread> threads_;
    std::vector<std::uint64_t> finished_;
};

} // namespace

// Shared by the test's HeldAnswer and the connection thread that claims the hold. The mutex guards
// everything but `matches`, which is set before the hold is published. `changed` signals both the
// request's arrival and the release, so waiters must test their own condition.
struct HeldAnswer::State {
    std::function<bool(const RecordedRequest&)> matches;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool released = false;
    std::optional<RecordedRequest> request;
    std::optional<CannedResponse> replacement;

    // Only the first release counts. After release(response), the release(nullopt) from the
    // destructor returns early and leaves the replacement in place.
    void let_go(std::optional<CannedResponse> response)
    {
        {
            std::lock_guard lock(mutex);
            if (released)
                return;
            released = true;
            replacement = std::move(response);
        }
        changed.notify_all();
    }
};

HeldAnswer::HeldAnswer(std::shared_ptr<State> state)
    : state_(std::move(state))
{
}

// The moved-from object has a null state, so its destructor doesn't release the hold that now
// belongs to the new one.
HeldAnswer::HeldAnswer(HeldAnswer&&) noexcept = default;

HeldAnswer& HeldAnswer::operator=(HeldAnswer&& other) noexcept
{
    if (this != &other) {
        // Frees the hold being dropped first; otherwise its request would stay blocked until the
        // hold limit.
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}

HeldAnswer::~HeldAnswer()
{
    release();
}

bool HeldAnswer::wait_until_requested(std::chrono::milliseconds timeout) const
{
    if (!state_)
        return false;
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] { return state_->request.has_value(); });
}

bool HeldAnswer::requested() const
{
    // With a zero timeout, wait_for just checks the condition and returns.
    return wait_until_requested(std::chrono::milliseconds(0));
}

std::optional<RecordedRequest> HeldAnswer::request() const
{
    if (!state_)
        return std::nullopt;
    std::lock_guard lock(state_->mutex);
    return state_->request;
}

void HeldAnswer::release()
{
    if (state_)
        state_->let_go(std::nullopt);
}

void HeldAnswer::release(CannedResponse response)
{
    if (state_)
        state_->let_go(std::move(response));
}

// Header names compare without regard to case, and the first match wins when a name is repeated.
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
    // The listening socket, as the server library made it.
    int listener = -1;

    mutable std::mutex mutex;
    // Keyed by method and target ("GET /path" or "GET /path?query").
    std::map<std::string, Handler> routes;
    Handler fallback;
    std::vector<RecordedRequest> log;
    // Holds not yet claimed by a request, oldest first; and every hold, to free at the end.
    std::vector<std::shared_ptr<HeldAnswer::State>> waiting_holds;
    std::vector<std::weak_ptr<HeldAnswer::State>> all_holds;

    // The most specific route wins: "GET /a?x=1" is tried before "GET /a", then the fallback,
    // which may be empty. The handler is returned as a copy so that it runs without the mutex and
    // may itself use the server.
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

    // The first waiting hold that matches `request`, now claimed by it.
    std::shared_ptr<HeldAnswer::State> claim_hold(const RecordedRequest& request)
    {
        std::lock_guard lock(mutex);
        // A hold released before its request came catches nothing.
        std::erase_if(waiting_holds, [](const auto& hold) {
            // The lock order is server mutex first, then the hold's. Code that holds a hold's
            // mutex must not take the server's.
            std::lock_guard hold_lock(hold->mutex);
            return hold->released;
        });
        for (auto it = waiting_holds.begin(); it != waiting_holds.end(); ++it) {
            // The predicate runs under the server mutex, so it must not call methods of the server
            // that lock it.
            if ((*it)->matches(request)) {
                auto hold = *it;
                waiting_holds.erase(it);
                return hold;
            }
        }
        return nullptr;
    }

    static void wait_for_release(HeldAnswer::State& hold, const RecordedRequest& request, CannedResponse& canned)
    {
        std::unique_lock lock(hold.mutex);
        hold.request = request;
        hold.changed.notify_all();
        // Waiting gives up the lock, so the test can read the request and release it. If
        // kHoldLimit passes first, the answer already prepared is sent.
        hold.changed.wait_for(lock, HeldAnswer::kHoldLimit, [&] { return hold.released; });
        if (hold.replacement)
            canned = *hold.replacement;
    }

    void release_all_holds()
    {
        std::vector<std::weak_ptr<HeldAnswer::State>> holds;
        {
            std::lock_guard lock(mutex);
            waiting_holds.clear();
            // Claimed holds are no longer in waiting_holds, so this list is what reaches requests
            // that are blocked right now.
            holds.swap(all_holds);
        }
        for (auto& weak : holds) {
            if (auto hold = weak.lock())
                hold->let_go(std::nullopt);
        }
    }

    void answer(const httplib::Request& raw, httplib::Response& out)
    {
        RecordedRequest request = record(raw);
        {
            std::lock_guard lock(mutex);
            // Logged before any waiting, so a held request already shows up in requests().
            log.push_back(request);
        }
        auto hold = claim_hold(request);
        Handler handler = find_route(request);
        // The handler runs before the wait: its side effects happen on arrival, and routes changed
        // during the hold don't alter this answer. Only a replacement given at release does.
        CannedResponse canned = handler ? handler(request) : CannedResponse { 404, R"({"error":"no route"})" };
        if (hold)
            wait_for_release(*hold, request, canned);
        out.status = canned.status;
        for (const auto& [name, value] : canned.headers)
            out.set_header(name, value);
        // With an empty body, the content type isn't set either.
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
    // The server takes ownership of the queue and deletes it once listening ends.
    server.new_task_queue = [] { return new ThreadPerConnection; };
    // Idle kept-alive connections would otherwise hold up stopping for seconds.
    server.set_keep_alive_timeout(1);
    server.set_socket_options([impl = impl_.get()](socket_t socket) {
        // Setting a callback replaces the library's default one, so the defaults are applied here
        // by hand. It runs during the bind below, which is why `listener` is known before listen()
        // is called.
        httplib::default_socket_options(socket);
        impl->listener = socket;
    });

    if (port == 0) {
        port_ = server.bind_to_any_port("127.0.0.1");
    } else {
        port_ = server.bind_to_port("127.0.0.1", port) ? port : -1;
    }
    // Both ways of binding report failure as -1. The thread hasn't started yet, so throwing leaves
    // nothing to join.
    if (port_ <= 0)
        throw std::runtime_error("the fake HTTP server could not bind to 127.0.0.1");
    // The library's accept queue holds 5 connections: a page opens about ten at once, more
    // once its kept-alive ones have closed, and each handshake the queue dropped was sent
    // again only a second later. Listening again only lengthens the queue.
    if (impl_->listener >= 0)
        ::listen(impl_->listener, 256);
    // `finished` ends the wait below if listening fails at once and the server never counts as
    // running.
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
    // Must come first: joining the server thread waits for the connection threads, and a held one
    // would delay that until its limit.
    impl_->release_all_holds();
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
    // A second route for the same method and target replaces the first, also while the server is
    // running.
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
        // The empty body makes answer() send headers only.
        return CannedResponse { status, {}, {}, { { "Location", location } } };
    });
}

// Compares the path without its query: a hold on "/a" catches "/a?x=1", but a `path` that contains
// a query never matches.
HeldAnswer FakeHttpServer::hold(std::string method, std::string path)
{
    return hold([method = std::move(method), path = std::move(path)](
                    const RecordedRequest& request) { return request.method == method && request.path == path; });
}

// Each hold catches one request. With two equal holds, the older takes the first matching request
// and the newer the next.
HeldAnswer FakeHttpServer::hold(std::function<bool(const RecordedRequest&)> matches)
{
    auto state = std::make_shared<HeldAnswer::State>();
    state->matches = std::move(matches);
    std::lock_guard lock(impl_->mutex);
    impl_->waiting_holds.push_back(state);
    // Drops entries whose hold is gone, so the list doesn't grow with each hold over a long test.
    std::erase_if(impl_->all_holds, [](const auto& weak) { return weak.expired(); });
    impl_->all_holds.push_back(state);
    return HeldAnswer(state);
}

std::vector<RecordedRequest> FakeHttpServer::requests() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

std::vector<RecordedRequest> FakeHttpServer::requests_to(std::string_view path) const
{
    std::vector<RecordedRequest> out;
    // requests() returns a copy, so moving entries out of it leaves the log intact.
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

// Listens but never accepts: the kernel completes the handshake, so a client connects and then
// waits for an answer that doesn't come.
SilentServer::SilentServer()
{
    std::tie(socket_, port_) = bind_loopback();
    // The destructor doesn't run when a constructor throws, so the socket is closed here.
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

// The socket is bound to learn a free port but never listens, and is closed before returning, so
// the port isn't reserved for the caller.
int unused_port()
{
    auto [fd, port] = bind_loopback();
    ::close(fd);
    return port;
}

} // namespace test_support
