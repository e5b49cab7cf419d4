/*
 * Runs one HTTP exchange on the caller's libcurl handle and gathers the result in an Outcome.
 * While curl_easy_perform runs, it passes header lines to on_header, body bytes to on_body and
 * regular ticks to on_progress; all three work on one Progress that lives on perform_exchange's
 * stack. A callback that refuses stores its reason in outcome.error and then returns a value that
 * makes libcurl abort, while transfer_error words the failures libcurl reports itself. libcurl
 * must have been loaded before, and the handle's options are reset at the end so that it can be
 * used again.
 */
#include "platform/http/transfer.h"

#include "platform/http/libcurl.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>
#include <memory>
#include <new>
#include <string_view>

namespace platform::http::detail {

void EasyDeleter::operator()(CURL* easy) const
{
    curl_easy_cleanup(easy);
}

namespace {

struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// Whole seconds read as seconds, the rest as milliseconds: 30000 gives "30 s", 1500 gives "1500
// ms".
std::string describe(std::chrono::milliseconds duration)
{
    if (duration.count() % 1000 == 0)
        return fmt::format("{} s", duration.count() / 1000);
    return fmt::format("{} ms", duration.count());
}

// Uses the largest unit that divides the size exactly, so no figure is rounded: 262144 gives "256
// KiB", 1536 stays "1536 bytes".
std::string describe_size(std::size_t bytes)
{
    if (bytes >= (std::size_t { 1 } << 20) && bytes % (std::size_t { 1 } << 20) == 0)
        return fmt::format("{} MiB", bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return fmt::format("{} KiB", bytes >> 10);
    return fmt::format("{} bytes", bytes);
}

// Every header line of an exchange together, interim heads included; real heads are a few
// KiB, so this only stops a server that never ends its head.
constexpr std::size_t kMaxHeadSize = 256 * 1024;

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// What the callbacks see while libcurl runs the exchange.
struct Progress {
    const ClientOptions& options;
    Clock::time_point head_deadline;
    // A null pointer and an empty function both mean that the body is kept in memory.
    const BodySink* sink = nullptr;
    std::size_t max_body_size = 0;

    Outcome outcome;
    // Status of the head being read, 0 if its status line could not be parsed. It is copied to the
    // outcome only when a final head ends.
    std::uint16_t line_status = 0;
    std::size_t head_size = 0;
    bool streaming = false;
    // Both times mean something only once outcome.head_received is set; overdue() does not look at
    // them earlier.
    Clock::time_point body_started {};
    Clock::time_point last_data {};

    void start_head(std::string_view status_line)
    {
        // Each status line starts a new head, so the headers of an interim answer do not mix with
        // those of the final one.
        outcome.headers.clear();
        line_status = 0;
        auto space = status_line.find(' ');
        // Three digits must follow the space. "HTTP/2 200" has its space at 6 and a length of 10,
        // exactly the 6 + 4 required.
        if (space == std::string_view::npos || status_line.size() < space + 4)
            return;
        std::uint16_t code = 0;
        for (char c : status_line.substr(space + 1, 3)) {
            if (c < '0' || c > '9')
                return;
            // "404" builds up as 4, 40, 404; three digits reach at most 999, which fits in 16
            // bits.
            code = static_cast<std::uint16_t>(code * 10 + (c - '0'));
        }
        line_status = code;
    }

    Error body_too_large() const
    {
        return Error(fmt::format("the response body is larger than {}", describe_size(max_body_size)));
    }

    // False when the head announces a body that may not be kept.
    bool finish_head()
    {
        // Interim answers (100 Continue, 103 Early Hints) are followed by the real head.
        if (line_status < 200)
            return true;
        outcome.head_received = true;
        outcome.status = line_status;
        // The sink gets only 2xx bodies. The body of a redirect or an error answer is collected in
        // memory, under the size limit.
        streaming = sink != nullptr && *sink && line_status >= 200 && line_status <= 299;
        // The body's clocks start here, so time spent waiting for the head does not count against
        // them.
        body_started = last_data = Clock::now();
        // Refuses an announced oversized body before storing a byte of it. Without a usable
        // Content-Length this compares 0, and accept_body enforces the limit as data arrives.
        if (!streaming && announced_length().value_or(0) > max_body_size) {
            outcome.error = body_too_large();
            return false;
        }
        return true;
    }

    std::optional<std::uint64_t> announced_length() const
    {
        for (const auto& header : outcome.headers) {
            if (!header_name_equals(header.name, "Content-Length"))
                continue;
            std::uint64_t length = 0;
            const auto& value = header.value;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
            // The whole value must be a number: "12" gives 12, while "12x" stops early and the
            // next header of that name is tried.
            if (error == std::errc() && end == value.data() + value.size())
                return length;
            // Too long for 64 bits is too long for memory.
            if (error == std::errc::result_out_of_range)
                return std::numeric_limits<std::uint64_t>::max();
        }
        return std::nullopt;
    }

    // False when the head has grown past any real one.
    bool take_head_line(std::string_view line)
    {
        head_size += line.size();
        if (head_size > kMaxHeadSize) {
            outcome.error = Error(fmt::format("the response head is larger than {}", describe_size(kMaxHeadSize)));
            return false;
        }
        // A status line opens a head and a blank line, which is a bare line ending before
        // trimming, closes it; whatever lies between is a header field.
        if (line.starts_with("HTTP/"))
            start_head(trim(line));
        else if (trim(line).empty())
            return finish_head();
        else
            add_header_line(line);
        return true;
    }

    void add_header_line(std::string_view line)
    {
        auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return;
        outcome.headers.push_back(
            { std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))) });
    }

    bool accept_body(std::string_view data)
    {
        last_data = Clock::now();
        if (!streaming) {
            // The stored body never exceeds the limit, so the subtraction cannot wrap, whereas
            // adding the sizes could. With a limit of 10 and 8 bytes held, a chunk of 3 is refused
            // because only 2 fit.
            if (data.size() > max_body_size - outcome.body.size()) {
                outcome.error = body_too_large();
                return false;
            }
            outcome.body.append(data);
            return true;
        }
        auto taken = (*sink)(data);
        if (!taken) {
            outcome.error = std::move(taken).error();
            return false;
        }
        return true;
    }

    // The time-out that has run out, if any.
    std::optional<Error> overdue() const
    {
        auto now = Clock::now();
        if (!outcome.head_received) {
            // Until the final head is complete only the caller's deadline counts;
            // options.response_timeout merely supplies the figure for the message.
            if (now >= head_deadline)
                return Error(
                    fmt::format("timed out waiting for the response ({})", describe(options.response_timeout)));
            return std::nullopt;
        }
        // One limit covers the whole body, the next one the gap since the last chunk, and zero
        // turns either off. With 60 s and 10 s, a server sending a few bytes every 5 s passes the
        // gap check but is stopped by the total.
        if (options.body_timeout.count() > 0 && now - body_started >= options.body_timeout)
            return Error(fmt::format("timed out reading the body ({})", describe(options.body_timeout)));
        if (options.stall_timeout.count() > 0 && now - last_data >= options.stall_timeout)
            return Error(fmt::format("timed out: no data received for {}", describe(options.stall_timeout)));
        return std::nullopt;
    }
};

// No exception may unwind through libcurl: a failed allocation (or a throwing body sink)
// stops the transfer with an error instead.
template<typename Step> size_t guarded(Progress& progress, size_t taken, Step step)
{
    try {
        // libcurl treats a count other than the one it delivered as a failure and ends the
        // transfer, so 0 rejects the data.
        return step() ? taken : 0;
    } catch (const std::bad_alloc&) {
        progress.outcome.error = Error("out of memory while receiving the response");
    } catch (const std::exception& exception) {
        progress.outcome.error = Error(exception.what());
    } catch (...) {
        progress.outcome.error = Error("receiving the response failed");
    }
    return 0;
}

size_t on_header(char* data, size_t size, size_t count, void* user)
{
    auto& progress = *static_cast<Progress*>(user);
    std::string_view line(data, size * count);
    return guarded(progress, line.size(), [&] { return progress.take_head_line(line); });
}

size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto& progress = *static_cast<Progress*>(user);
    std::string_view chunk(data, size * count);
    return guarded(progress, chunk.size(), [&] { return progress.accept_body(chunk); });
}

// libcurl calls this often while data moves and about once a second when idle, so a time-out is
// noticed at the next call, not at the exact moment. A non-zero result aborts the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& progress = *static_cast<Progress*>(user);
    if (auto error = progress.overdue()) {
        progress.outcome.error = std::move(*error);
        return 1;
    }
    return 0;
}

bool has_header(const std::vector<Header>& headers, std::string_view name)
{
    for (const auto& header : headers) {
        if (header_name_equals(header.name, name))
            return true;
    }
    return false;
}

// POST, PUT and PATCH count as sending a body even when none is set, so they go out with an empty
// one. Other methods do so only when the caller gave a body.
bool sends_body(const Exchange& exchange)
{
    return exchange.body || exchange.method == "POST" || exchange.method == "PUT" || exchange.method == "PATCH";
}

HeaderList header_list(const Exchange& exchange)
{
    // curl_slist_append copies the text, so the lines may be temporaries; the returned HeaderList
    // owns the finished list.
    curl_slist* list = nullptr;
    auto append = [&](const std::string& line) {
        if (auto* grown = curl_slist_append(list, line.c_str()))
            list = grown;
    };
    for (const auto& header : exchange.headers) {
        // libcurl reads "Name:" as "remove this header"; "Name;" sends it empty.
        append(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
    }
    // libcurl would otherwise wait for "100 Continue" on larger bodies and label bodies as
    // form data.
    append("Expect:");
    if (sends_body(exchange) && !has_header(exchange.headers, "Content-Type"))
        append("Content-Type:");
    return HeaderList(list);
}

Error transfer_error(CURLcode code, const char* detail, const ClientOptions& options)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return Error("could not connect to the server");
    case CURLE_COULDNT_RESOLVE_HOST:
        return Error("could not resolve the host name");
    // The only libcurl time-out set here is the one for connecting, cut to what is left before the
    // head deadline, so it is reported as a response time-out.
    case CURLE_OPERATION_TIMEDOUT:
        return Error(fmt::format("timed out waiting for the response ({})", describe(options.response_timeout)));
    case CURLE_GOT_NOTHING:
        return Error("the server closed the connection without answering");
    case CURLE_SEND_ERROR:
        return Error("the connection broke while sending the request");
    case CURLE_RECV_ERROR:
        return Error("the connection broke while receiving the response");
    case CURLE_PARTIAL_FILE:
        return Error("the connection closed before the whole body arrived");
    case CURLE_UNSUPPORTED_PROTOCOL:
        return Error("unsupported url scheme");
    case CURLE_URL_MALFORMAT:
        return Error("invalid url");
    case CURLE_PEER_FAILED_VERIFICATION:
        return Error("the server's tls certificate was not accepted");
    case CURLE_SSL_CONNECT_ERROR:
        return Error("tls handshake failed");
    default:
        break;
    }
    // The error buffer is more specific but may be empty; then the code's general text is used.
    // Below, "Failed" becomes "failed" while "SSL" stays, as its second letter is a capital too.
    std::string message = (detail && *detail) ? detail : curl_easy_strerror(code);
    // libcurl's texts start with a capital; ours are lower-case, but acronyms stay.
    if (message.size() > 1 && message[0] >= 'A' && message[0] <= 'Z' && message[1] >= 'a' && message[1] <= 'z')
        message[0] = static_cast<char>(message[0] - 'A' + 'a');
    return Error(std::move(message));
}

// Chooses the verb and body together, because setting post fields also switches the handle to
// POST. For PUT, PATCH or DELETE with a body the custom request then replaces just the verb.
void set_method_and_body(CURL* easy, const Exchange& exchange)
{
    if (!sends_body(exchange)) {
        if (exchange.method == "GET")
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        else
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, exchange.method.c_str());
        return;
    }
    static const char kEmpty[] = "";
    // The pointer must not be null, or libcurl would ask its read callback for the body.
    const char* data = exchange.body ? exchange.body->data() : kEmpty;
    curl_off_t size = exchange.body ? static_cast<curl_off_t>(exchange.body->size()) : 0;
    // The explicit size lets a body contain zero bytes; libcurl would otherwise measure it as a C
    // string.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, size);
    // libcurl keeps this pointer without copying the data, so the exchange's body must stay
    // unchanged until the transfer ends.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, data);
    if (exchange.method != "POST")
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, exchange.method.c_str());
}

} // namespace

Outcome perform_exchange(CURL* e, const Exchange& exchange, CURLSH* share, const ClientOptions& options,
    Clock::time_point head_deadline, const BodySink* sink)
{
    Progress progress { options, head_deadline, sink, exchange.max_body_size };
    char detail[CURL_ERROR_SIZE] = {};
    auto headers = header_list(exchange);
    auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(head_deadline - Clock::now());

    curl_easy_setopt(e, CURLOPT_URL, exchange.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for time-outs, which would not work with transfers on
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SHARE, share);
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, ""); // cookie engine on, nothing read from disk
    // A redirect is handed back in redirect_url instead of being followed, so the caller decides
    // about the next request.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L); // a proxy's answer is not the response
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, detail);
    // At least 1 ms, since libcurl reads 0 as its own long default and rejects negative values: a
    // deadline that passed 5 ms ago gives 1, not -5.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<long>(1, remaining.count())));
    if (!options.user_agent.empty())
        curl_easy_setopt(e, CURLOPT_USERAGENT, options.user_agent.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    set_method_and_body(e, exchange);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &progress);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &progress);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &progress);
    // Progress calls are off by default; without this line on_progress would not run and none of
    // the time-outs in overdue() would fire.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

    CURLcode code = curl_easy_perform(e);
    // An error stored by a callback is the real cause; libcurl's code then only says that a
    // callback stopped the transfer, so it must not replace it.
    if (code != CURLE_OK && !progress.outcome.error)
        progress.outcome.error = transfer_error(code, detail, options);

    char* location = nullptr;
    // With following turned off, libcurl reports the target it would have gone to, already
    // resolved to an absolute URL, or null if there is none. It has to be read before the reset
    // below.
    if (progress.outcome.head_received && curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location) == CURLE_OK
        && location)
        progress.outcome.redirect_url = location;
    // The error buffer, the header list and the callbacks' data die with this call; the
    // connections stay. The cookie file list must be cleared first: a reset drops it
    // without freeing it (the shared cookies stay).
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, static_cast<const char*>(nullptr));
    curl_easy_reset(e);
    // A member is not moved implicitly on return; without std::move the whole body would be
    // copied.
    return std::move(progress.outcome);
}

} // namespace platform::http::detail
