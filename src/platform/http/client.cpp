#include "platform/http/client.h"

#include "platform/http/libcurl.h"
#include "platform/http/transfer.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

namespace platform::http {

namespace {

using detail::load_libcurl;

struct ShareDeleter {
    void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};

struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const Origin&) const = default;
};

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string url_part(CURLU* url, CURLUPart part, unsigned int flags = 0)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text)
        return {};
    std::string out(text);
    curl_free(text);
    return out;
}

// The origin of an absolute http(s) URL; fails for anything else.
Result<Origin> origin_of(const std::string& text)
{
    if (text.empty())
        return platform::fail("empty url");
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return platform::fail("invalid url");
    Origin origin { url_part(url.get(), CURLUPART_SCHEME), url_part(url.get(), CURLUPART_HOST),
        url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT) };
    if (origin.scheme != "http" && origin.scheme != "https")
        return platform::fail(fmt::format("unsupported url scheme \"{}\"", origin.scheme));
    if (origin.host.empty())
        return platform::fail("invalid url");
    for (auto& c : origin.host)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return origin;
}

bool is_token_char(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Refuses what would let a header break out of its line or be misread by the server.
Result<void> check_header(const Header& header)
{
    if (header.name.empty() || !std::ranges::all_of(header.name, [](char c) { return is_token_char(c); }))
        return platform::fail("invalid header name");
    for (unsigned char c : header.value) {
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return platform::fail(fmt::format("the value of header \"{}\" holds a control character", header.name));
    }
    return {};
}

bool is_credential(const Header& header)
{
    return header_name_equals(header.name, "Authorization") || header_name_equals(header.name, "Cookie")
        || header_name_equals(header.name, "Proxy-Authorization");
}

bool is_redirect(std::uint16_t status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// 303 always, and 301/302 after a POST, continue as a GET without body, as browsers do.
void follow_as_get_if_needed(detail::Exchange& exchange, std::uint16_t status)
{
    bool to_get = status == 303 || ((status == 301 || status == 302) && exchange.method == "POST");
    if (!to_get || exchange.method == "GET")
        return;
    exchange.method = "GET";
    exchange.body.reset();
    std::erase_if(exchange.headers, [](const Header& header) {
        return header_name_equals(header.name, "Content-Type") || header_name_equals(header.name, "Content-Length");
    });
}

std::string url_for_messages(std::string_view url)
{
    // Queries can carry values that do not belong in an error text.
    return std::string(url.substr(0, url.find_first_of("?#")));
}

} // namespace

struct Client::Shared {
    // Easy handles kept between exchanges, each with its open connections. More than this
    // many are closed when their exchanges end.
    static constexpr std::size_t kMaxIdleHandles = 8;

    ClientOptions options;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    std::once_flag set_up;
    Result<void> set_up_outcome;
    // Goes after the handles attached to it and before the locks it calls.
    std::unique_ptr<CURLSH, ShareDeleter> share;
    std::mutex idle_mutex;
    // Declared last so that they go first. Connections are kept in the handles, not in
    // the share: libcurl does not support a connection cache that threads use at once,
    // and with one a thread wrote a connection's last-used time after another had freed
    // it, which corrupted the heap when the blocking pool's threads sent requests
    // together. A handle serves one request at a time, from whichever thread, and then
    // the next with the connection it kept.
    std::vector<detail::EasyHandle> idle;

    // Gives a borrowed handle back when its request is done with it.
    struct GiveBack {
        Shared* shared;
        void operator()(CURL* easy) const { shared->give_back(detail::EasyHandle(easy)); }
    };
    using BorrowedHandle = std::unique_ptr<CURL, GiveBack>;

    // An idle handle, or a new one; null when libcurl cannot make one.
    BorrowedHandle borrow_handle()
    {
        detail::EasyHandle handle;
        {
            std::lock_guard lock(idle_mutex);
            if (!idle.empty()) {
                handle = std::move(idle.back());
                idle.pop_back();
            }
        }
        if (!handle)
            handle.reset(curl_easy_init());
        return BorrowedHandle(handle.release(), GiveBack { this });
    }

    void give_back(detail::EasyHandle handle)
    {
        std::unique_lock lock(idle_mutex);
        if (idle.size() < kMaxIdleHandles) {
            idle.push_back(std::move(handle));
            return;
        }
        lock.unlock();
        handle.reset(); // closes its connections outside the lock
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user)
    {
        static_cast<Shared*>(user)->locks[static_cast<size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user)
    {
        static_cast<Shared*>(user)->locks[static_cast<size_t>(data)].unlock();
    }

    // libcurl and the share are set up by the first request, not by `create`: clients are
    // made at start-up, and libcurl's start reads the TLS library's configuration (about
    // 2 MB and a millisecond on the UI thread) before the first frame needs any of it.
    Result<CURLSH*> ensure_share()
    {
        std::call_once(set_up, [this] { set_up_outcome = make_share(); });
        if (!set_up_outcome)
            return std::unexpected(set_up_outcome.error());
        return share.get();
    }

private:
    Result<void> make_share()
    {
        TRY(load_libcurl());
        share.reset(curl_share_init());
        if (!share)
            return platform::fail("could not create the shared connection and cookie store");
        curl_share_setopt(share.get(), CURLSHOPT_LOCKFUNC, &Shared::lock);
        curl_share_setopt(share.get(), CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
        curl_share_setopt(share.get(), CURLSHOPT_USERDATA, this);
        for (auto data : { CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION }) {
            if (curl_share_setopt(share.get(), CURLSHOPT_SHARE, data) != CURLSHE_OK)
                return platform::fail("could not create the shared connection and cookie store");
        }
        return {};
    }
};

Result<Client> Client::create(ClientOptions options)
{
    auto shared = std::make_shared<Shared>();
    shared->options = std::move(options);
    return Client(std::move(shared));
}

const ClientOptions& Client::options() const
{
    return shared_->options;
}

Result<Response> Client::send(const Request& request) const
{
    std::string context(method_name(request.method));
    if (!request.url.empty())
        context += " " + url_for_messages(request.url);
    CURLSH* share = TRY_CONTEXT(shared_->ensure_share(), context);

    for (const auto& header : request.headers) {
        if (auto checked = check_header(header); !checked)
            return std::unexpected(std::move(checked).error().context(context));
    }
    detail::Exchange exchange { std::string(method_name(request.method)), url_with_query(request.url, request.query),
        request.headers, request.body, request.max_body_size };
    auto origin = origin_of(exchange.url);
    if (!origin)
        return std::unexpected(std::move(origin).error().context(context));
    if (request.url_check) {
        if (auto allowed = request.url_check(exchange.url); !allowed)
            return std::unexpected(std::move(allowed).error().context(context));
    }

    const auto& options = shared_->options;
    auto head_deadline = detail::Clock::now() + options.response_timeout;
    const BodySink* sink = request.body_sink ? &request.body_sink : nullptr;
    auto easy = shared_->borrow_handle();
    if (!easy)
        return std::unexpected(Error("could not start a transfer").context(context));
    for (int redirects = 0;; ++redirects) {
        auto outcome = detail::perform_exchange(easy.get(), exchange, share, options, head_deadline, sink);
        if (!outcome.head_received)
            return std::unexpected(outcome.error.value_or(Error("no response")).context(context));

        if (is_redirect(outcome.status) && outcome.redirect_url) {
            if (outcome.error)
                return std::unexpected(std::move(*outcome.error).context(context));
            if (redirects >= options.max_redirects)
                return std::unexpected(
                    Error(fmt::format("too many redirects (more than {})", options.max_redirects)).context(context));
            auto next_origin = origin_of(*outcome.redirect_url);
            if (!next_origin)
                return std::unexpected(std::move(next_origin).error().context("redirect").context(context));
            if (request.url_check) {
                if (auto allowed = request.url_check(*outcome.redirect_url); !allowed)
                    return std::unexpected(std::move(allowed).error().context("redirect").context(context));
            }
            if (*next_origin != *origin)
                std::erase_if(exchange.headers, is_credential);
            follow_as_get_if_needed(exchange, outcome.status);
            exchange.url = std::move(*outcome.redirect_url);
            origin = std::move(next_origin);
            continue;
        }

        Response response { outcome.status, std::move(outcome.headers), std::move(outcome.body) };
        if (outcome.error)
            response.body
                = std::unexpected(std::move(*outcome.error).context("read the response body").context(context));
        return response;
    }
}

} // namespace platform::http
