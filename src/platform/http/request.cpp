/*
 * Fills in a Request through chainable setters and turns query pairs into URL text. url_with_query
 * finds the place in the URL and form_encode writes the pairs, passing keys and values through
 * append_form_encoded so that a "&" or "=" in the data cannot be mistaken for a separator.
 */
#include "platform/http/request.h"

namespace platform::http {

std::string_view method_name(Method method)
{
    switch (method) {
    case Method::Get:
        return "GET";
    case Method::Post:
        return "POST";
    case Method::Put:
        return "PUT";
    case Method::Patch:
        return "PATCH";
    case Method::Delete:
        return "DELETE";
    }
    // Reached only by a value that is none of the enumerators.
    return "GET";
}

Request& Request::add_query(std::string key, std::string value)
{
    query.push_back({ std::move(key), std::move(value) });
    return *this;
}

Request& Request::add_header(std::string name, std::string value)
{
    headers.push_back({ std::move(name), std::move(value) });
    return *this;
}

Request& Request::set_json_body(std::string json)
{
    body = std::move(json);
    return add_header("Content-Type", "application/json");
}

namespace {

bool stays_unescaped(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-'
        || c == '.' || c == '_';
}

void append_form_encoded(std::string& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (stays_unescaped(c)) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            // As "+" now means a space, a literal "+" has to be escaped: "v+" becomes "v%2B".
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
}

} // namespace

std::string form_encode(const std::vector<QueryPair>& pairs)
{
    std::string out;
    for (const auto& pair : pairs) {
        // Each pair writes at least its "=", so the output is empty only before the first pair,
        // even if that pair is blank.
        if (!out.empty())
            out += '&';
        append_form_encoded(out, pair.key);
        out += '=';
        append_form_encoded(out, pair.value);
    }
    return out;
}

std::string url_with_query(std::string_view url, const std::vector<QueryPair>& pairs)
{
    if (pairs.empty())
        return std::string(url);
    // The fragment is cut off first, so a "?" inside it is not taken for the start of a query.
    std::string_view fragment;
    if (auto hash = url.find('#'); hash != std::string_view::npos) {
        fragment = url.substr(hash);
        url = url.substr(0, hash);
    }
    std::string out(url);
    if (out.find('?') == std::string::npos)
        out += '?';
    else if (out.back() != '?' && out.back() != '&')
        out += '&';
    out += form_encode(pairs);
    out += fragment;
    return out;
}

} // namespace platform::http
