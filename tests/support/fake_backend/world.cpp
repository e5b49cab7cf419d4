/*
 * Answers the fake backend's requests from JSON records held in memory. World::answer breaks a
 * RecordedRequest into a Call, takes a shared or an exclusive lock, and offers the call to a chain
 * of endpoint families; the first that gives an answer wins, and a family that gives none passes
 * the call on. The families share one Data and change its records only when keeps_writes is set. A
 * pull request is held twice, as a full record and as a list item, so writes have to update both.
 * File contents come from layered snapshots that branch names and commit ids point at.
 */
#include "tests/support/fake_backend/world.h"
#include "tests/support/fake_backend/world_data.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support::world {

namespace {

// ---- Requests ----------------------------------------------------------------------

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // The -1 marks a character that is no hex digit; percent_decode tests for it before it uses
    // the value.
    return -1;
}

// Works in a single pass, so its own output is not decoded again: "%2541" becomes "%41", not "A".
// A plus sign means a space only in a query, so path segments are decoded with plus_is_space
// false.
std::string percent_decode(std::string_view text, bool plus_is_space)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+' && plus_is_space) {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            // For "%2F" the digits 2 and 15 give 2 * 16 + 15 = 47, a slash. A percent sign without
            // two hex digits after it fails the test above and is copied as it stands, so
            // malformed input is kept rather than refused.
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            // Skips the two digits; the loop's own step passes the percent sign.
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Keeps empty parts and gives at least one part: "" gives one empty string, "a//b" gives "a", "",
// "b". The issues family relies on this when it reads the first part without checking.
std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// A request taken apart once, before the endpoint families see it. has_token says only that an
// Authorization header came with the request; its value is not compared with anything.
struct Call {
    std::string method;
    // Percent-decoded; "/a/b/" gives "a", "b", "".
    std::vector<std::string> segments;
    // Decoded pairs in the order of the request, with repeated keys kept, since a filter such as
    // "label" may be given several times.
    std::vector<std::pair<std::string, std::string>> query;
    std::string body;
    bool has_token = false;

    // Gives the first value when the key is repeated. A key that is present without a value gives
    // an empty string, so it can be told from an absent one, which gives nullopt.
    std::optional<std::string> param(std::string_view key) const
    {
        for (const auto& [k, v] : query) {
            if (k == key)
                return v;
        }
        return std::nullopt;
    }

    // An absent key gives an empty list, which has_label and login_matches take as "no filter".
    std::vector<std::string> params(std::string_view key) const
    {
        std::vector<std::string> out;
        for (const auto& [k, v] : query) {
            if (k == key)
                out.push_back(v);
        }
        return out;
    }

    // The last argument of parse turns exceptions off, so a malformed or empty body comes back as
    // a discarded value and then as nullopt. Valid JSON that is not an object, such as null or a
    // list, does get through, so callers test is_object themselves.
    std::optional<Json> json_body() const
    {
        Json value = Json::parse(body, nullptr, false);
        if (value.is_discarded())
            return std::nullopt;
        return value;
    }
};

// The path is split before it is decoded, so an encoded slash stays inside its segment:
// "/trees/a%2Fb" gives "trees" and "a/b". The query is handled in the same order, which keeps an
// encoded "&" or "=" inside its value.
Call make_call(const RecordedRequest& request)
{
    Call call;
    call.method = request.method;
    std::string_view path = request.path;
    if (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    for (const std::string& segment : split(path, '/'))
        call.segments.push_back(percent_decode(segment, false));
    if (!request.query.empty()) {
        for (const std::string& pair : split(request.query, '&')) {
            auto equals = pair.find('=');
            std::string key = pair.substr(0, equals);
            // Only the first "=" separates key and value: "q=a=b" gives the value "a=b".
            std::string value = equals == std::string::npos ? std::string() : pair.substr(equals + 1);
            call.query.emplace_back(percent_decode(key, true), percent_decode(value, true));
        }
    }
    call.body = request.body;
    call.has_token = request.header("Authorization").has_value();
    return call;
}

// Matches `pattern` ("github/pr/{}/files"; "{}" takes one segment, a final "{...}" the
// rest joined by "/", possibly empty) and gives the captured segments.
std::optional<std::vector<std::string>> match(const Call& call, std::string_view method, std::string_view pattern)
{
    // Fixed parts are compared but not captured, so callers read the captures by the position of
    // the placeholders alone.
    if (call.method != method)
        return std::nullopt;
    std::vector<std::string> parts = split(pattern, '/');
    std::vector<std::string> captures;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == "{...}") {
            if (i > call.segments.size())
                return std::nullopt;
            // "trees/{...}" on "trees/feature/retry-budget" captures "feature/retry-budget", so a
            // branch name with a slash can be looked up whole. When the call ends right before
            // this part, the capture is an empty string and the pattern still matches.
            std::string rest;
            for (std::size_t j = i; j < call.segments.size(); ++j)
                rest += (j > i ? "/" : "") + call.segments[j];
            captures.push_back(rest);
            return captures;
        }
        if (i >= call.segments.size())
            return std::nullopt;
        if (parts[i] == "{}")
            captures.push_back(call.segments[i]);
        else if (parts[i] != call.segments[i])
            return std::nullopt;
    }
    // The loop proves only that the pattern's parts are there. Without this test
    // "github/pr/42/files" would also match "github/pr/{}".
    if (parts.size() != call.segments.size())
        return std::nullopt;
    return captures;
}

// At most 18 digits are taken, so the largest value, 999,999,999,999,999,999, fits in 64 bits and
// stoull cannot throw. Empty text, signs and spaces give nullopt; leading zeros are accepted, so
// "042" is 42.
std::optional<std::uint64_t> number(const std::string& text)
{
    if (text.empty() || text.size() > 18
        || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoull(text);
}

// ---- Answers -----------------------------------------------------------------------

CannedResponse json_answer(const Json& value, int status = 200)
{
    return { status, value.dump() };
}

// The families' refusals share this shape, an object with the message under "error".
CannedResponse error_answer(int status, std::string message)
{
    return { status, Json { { "error", std::move(message) } }.dump() };
}

CannedResponse not_found()
{
    return error_answer(404, "Not Found");
}

// Status 204 means an answer without a body, so the body stays empty instead of holding an empty
// JSON object.
CannedResponse no_content()
{
    return { 204, {} };
}

// Throws on malformed text, unlike Call::json_body. It reads the built-in data, where bad JSON
// then stops the world from being built.
Json parsed(std::string_view text)
{
    return Json::parse(text);
}

// Turns each full group of three bytes into four characters, then pads what is left over to a last
// group of four.
std::string base64(std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts to an unsigned byte matter where char is signed: a byte of 0x80 or more would
        // otherwise be widened as a negative number and set the higher bits of n.
        std::uint32_t n
            = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) | std::uint8_t(bytes[i + 2]);
        for (int shift : { 18, 12, 6, 0 })
            out.push_back(kAlphabet[(n >> shift) & 63]);
    }
    // One or two bytes can be left. "Ma" gives "TWE=" and "M" alone gives "TQ==": the missing
    // bytes count as zero bits, and "=" fills the places that carry no data.
    if (std::size_t left = bytes.size() - i; left > 0) {
        std::uint32_t n = std::uint8_t(bytes[i]) << 16;
        if (left == 2)
            n |= std::uint8_t(bytes[i + 1]) << 8;
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(left == 2 ? kAlphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// Null stands for "no such label"; known_label tests for it to go on searching.
Json label_named(const Json& labels, const std::string& name)
{
    for (const Json& label : labels) {
        if (label["name"] == name)
            return label;
    }
    return nullptr;
}

// One shared label is enough: with the filter "bug" and "docs", an item that has only "docs"
// passes. An empty filter lets everything through. With a filter, the item must have a "labels"
// entry, because reading a key of a const Json does not add a missing one.
bool has_label(const Json& item, const std::vector<std::string>& labels)
{
    if (labels.empty())
        return true;
    for (const Json& label : item["labels"]) {
        if (std::ranges::find(labels, label["name"].get<std::string>()) != labels.end())
            return true;
    }
    return false;
}

// "@me" is the signed-in user.
bool login_matches(const std::vector<std::string>& wanted, const std::string& login)
{
    // An empty list is no filter, so it accepts any login, also the empty one that item_author
    // gives for an item without an author.
    if (wanted.empty())
        return true;
    return std::ranges::any_of(
        wanted, [&](const std::string& w) { return w == login || (w == "@me" && login == kLogin); });
}

// The key differs by kind of item: "author" for pull requests, "user" for issues. A missing or
// null person gives an empty string.
std::string item_author(const Json& item, const char* key)
{
    if (!item.contains(key) || item[key].is_null())
        return {};
    return item[key].value("login", "");
}

constexpr std::uint64_t kPerPage = 30;

// One page of `items`, 30 to a page as the service pages.
Json page_envelope(const char* items_key, const char* count_key, const Json& items, std::uint64_t page)
{
    std::uint64_t count = items.size();
    // Rounds up: 61 items give (61 + 29) / 30 = 3 pages, and the third shows only the item at
    // index 60. An empty list still counts as one page.
    std::uint64_t total_pages = std::max<std::uint64_t>(1, (count + kPerPage - 1) / kPerPage);
    Json shown = Json::array();
    // Page 0 is served as page 1, though the answer's "page" repeats the number that was asked
    // for.
    std::uint64_t shown_page = std::max<std::uint64_t>(page, 1);
    // A page past the end gives an empty list, not an error. The test also has to come before the
    // multiplications below: number lets 18 digits through, and such a page times 30 would wrap
    // around in 64 bits.
    if (shown_page <= total_pages) {
        for (std::uint64_t i = (shown_page - 1) * kPerPage; i < std::min(count, shown_page * kPerPage); ++i)
            shown.push_back(items[i]);
    }
    return Json { { items_key, std::move(shown) }, { count_key, count }, { "page", page }, { "perPage", kPerPage },
        { "totalPages", total_pages } };
}

// A page that is missing or is not a plain number counts as the first.
std::uint64_t page_of(const Call& call)
{
    return number(call.param("page").value_or("1")).value_or(1);
}

// The pointer leads into the list itself, so it can be used to edit the element, but adding to or
// erasing from the list may leave it dangling.
Json* find_by_id(Json& list, std::uint64_t id)
{
    for (Json& element : list) {
        if (element["id"] == id)
            return &element;
    }
    return nullptr;
}

void erase_by_id(Json& list, std::uint64_t id)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)["id"] == id) {
            // Returns straight after the erase, since the iterator the loop would step on is no
            // longer valid. An id that is not in the list changes nothing.
            list.erase(it);
            return;
        }
    }
}

// Adds 1 or -1 to a count of `record`, when it has that count.
void add_to_count(Json* record, const char* key, int change)
{
    // A null record is accepted, so callers can pass the result of a lookup that may find nothing.
    // The parser stores whole numbers without a minus sign as unsigned, so counts from parsed data
    // pass the type test.
    if (!record || !record->contains(key) || !(*record)[key].is_number_unsigned())
        return;
    // The change is converted to unsigned, so adding -1 wraps around to a subtraction: 3 becomes
    // 2. A count of 0 is held at 0, where the same step would give a huge number. The result stays
    // unsigned and so passes the type test on the next call.
    auto value = (*record)[key].get<std::uint64_t>();
    (*record)[key] = change < 0 && value == 0 ? 0 : value + change;
}

// ---- Endpoint families ---------------------------------------------------------------

std::optional<CannedResponse> account(Data& d, const Call& call)
{
    // The order in this family matters: the calls handled before the token test also work for a
    // client that has not signed in yet.
    if (match(call, "GET", "auth/desktop/start")) {
        // The browser's side of signing in: a page whose links hand a code to the program
        // the way the real service's redirect does.
        std::string body = "<!doctype html><title>Fake sign-in</title><h1>Fake sign-in</h1>"
                           "<p><a href=\"norla://auth/callback?code=fake-sign-in\">Sign in as mira-dev</a></p>"
                           "<p>Development profile: <a href=\"norla-dev://auth/callback?code=fake-sign-in\">"
                           "sign in as mira-dev</a></p>";
        return CannedResponse { 200, std::move(body), "text/html; charset=utf-8", {} };
    }
    if (match(call, "POST", "auth/exchange")) {
        auto body = call.json_body();
        // Any non-empty code is accepted and gives the same token. Indexing the parsed body, which
        // is not const, adds null for a missing key, so is_string refuses missing and mistyped
        // fields alike.
        if (!body || !body->is_object() || !(*body)["code"].is_string() || (*body)["code"].get<std::string>().empty())
            return error_answer(400, "Missing code");
        return json_answer(Json { { "token", kToken } });
    }
    if (match(call, "POST", "desktop/update/check")) {
        auto body = call.json_body();
        // The caller's own version is sent back as the latest one, so whichever version asks is
        // told that it is up to date. 0.2.0 is used when the body is no object or names no
        // version.
        std::string current = body && body->is_object() ? body->value("currentVersion", "0.2.0") : "0.2.0";
        return json_answer(Json { { "updateAvailable", false }, { "forceUpdate", false }, { "currentVersion", current },
            { "latestVersion", current }, { "minimumSupportedVersion", "0.1.0" },
            { "releaseNotesUrl", "https://norla.example.com/releases/" + current }, { "artifact", nullptr } });
    }
    // A crash report is sent whether or not anyone is signed in.
    if (match(call, "POST", "crash-reports")) {
        auto body = call.json_body();
        if (!body || !body->is_object() || !(*body)["crashId"].is_string())
            return error_answer(422, "Invalid crash report");
        return json_answer(Json::object(), 202);
    }
    // A call without a token ends here, also for a path no family knows. The families after this
    // one can therefore count on a token.
    if (!call.has_token)
        return error_answer(401, "unauthorized");
    if (match(call, "GET", "users/me"))
        return json_answer(d.user);
    if (match(call, "POST", "api/auth/sign-out"))
        return no_content();
    if (match(call, "POST", "feedback")) {
        auto body = call.json_body();
        if (!body || !body->is_object() || !(*body)["title"].is_string() || !(*body)["description"].is_string()
            || ((*body)["type"] != "bug" && (*body)["type"] != "feature"))
            return error_answer(422, "Invalid feedback");
        return json_answer(Json { { "id", "fb_01HV3MX2" } }, 201);
    }
    // No value means that the path belongs to another family; World::answer then tries the next
    // one.
    return std::nullopt;
}

// Serves two POST calls that only read. An item must pass all the filters that are given, while
// within one filter a single matching entry is enough.
std::optional<CannedResponse> search(Data& d, const Call& call)
{
    if (match(call, "POST", "github/pr/search")) {
        auto body = call.json_body();
        if (!body || !body->is_object() || !(*body)["filters"].is_object())
            return error_answer(400, "Missing filters");
        const Json& filters = (*body)["filters"];
        auto texts = [&](const char* key) {
            std::vector<std::string> out;
            if (filters.contains(key) && filters[key].is_array()) {
                // An entry that is not text becomes an empty string instead of being dropped. The
                // list then stays non-empty and goes on filtering, where an empty one would let
                // everything through.
                for (const Json& text : filters[key])
                    out.push_back(text.is_string() ? text.get<std::string>() : "");
            }
            return out;
        };
        auto repos = texts("repos");
        auto labels = texts("labels");
        auto authors = texts("authors");
        auto reviewers = texts("requested_reviewers");
        Json out = Json::array();
        for (const Json& item : d.pull_request_items) {
            if (item["state"] != "open")
                continue;
            if (!repos.empty() && std::ranges::find(repos, full_name(item["repository"])) == repos.end())
                continue;
            // Drafts are shown unless include_drafts is given as false.
            if (filters.value("include_drafts", true) == false && item["draft"] == true)
                continue;
            if (!has_label(item, labels) || !login_matches(authors, item_author(item, "author")))
                continue;
            // Requested reviewers are read from the full record, not from the list item. An item
            // without such a record counts as having none and is left out when this filter is set.
            if (!reviewers.empty()) {
                auto pr = d.pull_requests.find({ full_name(item["repository"]), item["number"].get<std::uint64_t>() });
                bool requested = pr != d.pull_requests.end() && pr->second.details.contains("requested_reviewers")
                    && std::ranges::any_of(pr->second.details["requested_reviewers"],
                        [&](const Json& user) { return login_matches(reviewers, user.value("login", "")); });
                if (!requested)
                    continue;
            }
            out.push_back(item);
        }
        return json_answer(Json { { "pullRequests", out } });
    }
    if (match(call, "POST", "github/pr/filter-options")) {
        auto body = call.json_body();
        if (!body || !body->is_object() || !(*body)["repos"].is_array())
            return error_answer(400, "Missing repos");
        // The options are the same whichever repositories are asked for; the test above checks
        // only that a list was sent.
        return json_answer(Json { { "options", d.filter_options } });
    }
    return std::nullopt;
}

// Builds a record from the request's camelCase fields. A reply takes path, hunk, line and side
// from its parent when the request leaves them out; for a new comment the caller passes an empty
// object as parent, so the defaults apply.
Json review_comment(std::uint64_t id, const Json& body, std::optional<std::uint64_t> in_reply_to, const Json& parent)
{
    Json comment = Json::object();
    comment["id"] = id;
    comment["pull_request_review_id"] = 7005;
    comment["diff_hunk"] = parent.value("diff_hunk", "@@ -1,3 +1,9 @@");
    comment["path"] = body.contains("path") ? body["path"] : Json(parent.value("path", ""));
    // The fallback is the fixed world's head commit, also for a reply; the parent's commit is not
    // looked at.
    comment["commit_id"] = body.contains("commitId") ? body["commitId"] : Json(kHeadSha);
    comment["original_commit_id"] = comment["commit_id"];
    comment["in_reply_to_id"] = in_reply_to ? Json(*in_reply_to) : Json(nullptr);
    comment["user"] = Json { { "login", kLogin } };
    comment["body"] = body.value("body", "");
    comment["created_at"] = "2025-03-05T17:10:00Z";
    comment["updated_at"] = "2025-03-05T17:10:00Z";
    // The start fields are set only when the request has them, so a comment on a single line has
    // no such keys, while "line" and "side" are present in every record, if need be as null.
    if (body.contains("startLine"))
        comment["start_line"] = body["startLine"];
    if (body.contains("startSide"))
        comment["start_side"] = body["startSide"];
    comment["line"] = body.contains("line") ? body["line"] : parent.value("line", Json(nullptr));
    comment["side"] = body.contains("side") ? body["side"] : parent.value("side", Json(nullptr));
    return comment;
}

// The new id of a record a write makes: the fixed one of a world that keeps nothing.
std::uint64_t new_id(const Data& d, std::uint64_t& next, std::uint64_t fixed)
{
    // The counter moves only in a world that keeps writes, where World::answer holds the exclusive
    // lock for calls other than GET. Elsewhere the fixed id gives the same answer to the same
    // request and leaves the shared data untouched.
    return d.keeps_writes ? next++ : fixed;
}

// A label as the repository's items show it (with its colour when one of them has it).
Json known_label(const Data& d, const std::string& name)
{
    // Pull request items are searched before issue items and the first label of that name wins. A
    // name nobody uses yet gives a label with a name alone.
    for (const Json& item : d.pull_request_items) {
        if (Json label = label_named(item["labels"], name); !label.is_null())
            return label;
    }
    for (const Json& item : d.issue_items) {
        if (Json label = label_named(item["labels"], name); !label.is_null())
            return label;
    }
    return Json { { "name", name } };
}

// Adds (or removes) `entry` to the list `key` of the pull request and its list item;
// entries are the same when their `field` is.
void change_list(Data& d, const Number& number, const char* key, const Json& entry, const char* field, bool add)
{
    // Both copies of the pull request are changed so that its page and the lists agree. The full
    // record must exist, as at() throws otherwise; pull_request has looked it up before. The list
    // item may be missing and is then skipped.
    for (Json* record : { &d.pull_requests.at(number).details, d.pull_request_item(number) }) {
        if (!record || (!record->contains(key) && !add))
            continue;
        // When adding, this creates a missing list as null, which the next lines turn into an
        // array. Removing from a record without the list never gets here.
        Json& list = (*record)[key];
        if (!list.is_array())
            list = Json::array();
        auto same = [&](const Json& element) { return element.value(field, "") == entry[field]; };
        if (!add) {
            // Takes out every entry with the same name; removing one that is not there changes
            // nothing.
            list.erase(std::remove_if(list.begin(), list.end(), same), list.end());
        } else if (std::ranges::none_of(list, same)) {
            // Adding is done at most once per name, so a repeated request does not list a label or
            // person twice.
            list.push_back(entry);
        }
    }
}

// Records the merge in three places: the full record, its readiness and the list item. The state
// becomes "closed", not "merged"; the repository's list tells the two apart by merged_at.
void merge(Data& d, const Number& number)
{
    PullRequestWorld& pr = d.pull_requests.at(number);
    constexpr const char* kMergedAt = "2025-03-05T17:25:00Z";
    pr.details["state"] = "closed";
    pr.details["merged_at"] = kMergedAt;
    pr.details["updated_at"] = kMergedAt;
    // Clears can_merge_now, so a second merge of the same pull request is answered with 405.
    pr.readiness = readiness(pr.details["head_sha"], "merged", "This pull request has been merged.", false);
    if (Json* item = d.pull_request_item(number)) {
        (*item)["state"] = "closed";
        (*item)["closed_at"] = kMergedAt;
        (*item)["merged_at"] = kMergedAt;
        (*item)["updated_at"] = kMergedAt;
    }
}

// The review comments a submitted review carries, as review-comment records.
void add_review_comments(Data& d, PullRequestWorld& pr, const Json& body, std::uint64_t review_id)
{
    // A review without inline comments is normal and adds nothing.
    if (!body.contains("comments") || !body["comments"].is_array())
        return;
    for (const Json& draft : body["comments"]) {
        if (!draft.is_object() || !draft["body"].is_string() || !draft["path"].is_string())
            continue;
        Json fields = draft;
        // Without a commit in the draft, the pull request's own head is filled in; review_comment
        // would otherwise fall back to the fixed world's head.
        if (!fields.contains("commitId"))
            fields["commitId"] = pr.details["head_sha"];
        // Takes the counter directly instead of through new_id, so this function may run only in a
        // world that keeps writes, as its caller sees to.
        Json comment = review_comment(d.next_review_comment_id++, fields, std::nullopt, Json::object());
        // Replaces the placeholder review id that review_comment sets, tying the comment to the
        // review it was sent with.
        comment["pull_request_review_id"] = review_id;
        pr.review_comments.push_back(std::move(comment));
        add_to_count(&pr.details, "review_comments", 1);
    }
}

// Serves the paths under "github/pr/" and a number. The repository is not in the path but in the
// "org" and "repo" parameters, and together with the number they form the key of the record.
std::optional<CannedResponse> pull_request(Data& d, const Call& call)
{
    if (call.segments.size() < 3 || call.segments[0] != "github" || call.segments[1] != "pr")
        return std::nullopt;
    // A third segment that is no number, such as "search", belongs to another family, so it is
    // passed on rather than refused.
    auto n = number(call.segments[2]);
    if (!n)
        return std::nullopt;
    Number key { call.param("org").value_or("") + "/" + call.param("repo").value_or(""), *n };
    auto found = d.pull_requests.find(key);
    if (found == d.pull_requests.end())
        return not_found();
    PullRequestWorld& pr = found->second;
    // A missing, malformed or non-object body becomes an empty object. The handlers below can then
    // call value() and index by name, which would throw on other kinds of JSON.
    auto body = call.json_body().value_or(Json::object());
    if (!body.is_object())
        body = Json::object();

    if (match(call, "GET", "github/pr/{}"))
        return json_answer(Json { { "pullRequest", pr.details } });
    if (match(call, "PATCH", "github/pr/{}")) {
        // A request without "body" sets the description to null. The answer holds just the number
        // and the changed fields, whether or not the change is kept.
        Json text = body.value("body", Json(nullptr));
        if (d.keeps_writes) {
            pr.details["body"] = text;
            pr.details["updated_at"] = "2025-03-05T17:00:00Z";
        }
        return json_answer(Json {
            { "pullRequest", Json { { "number", *n }, { "body", text }, { "updated_at", "2025-03-05T17:00:00Z" } } } });
    }
    if (match(call, "PUT", "github/pr/{}/merge")) {
        // The checks run in a fixed order: readiness (405), then the expected head (409), then the
        // method (422). A request with several problems gets the first of these, and nothing is
        // changed until all have passed.
        if (pr.readiness["can_merge_now"] != true)
            return error_answer(405, pr.readiness["message"].get<std::string>());
        if (body.value("expectedHeadSha", "") != pr.details["head_sha"])
            return error_answer(409, "Head branch was modified. Review and try the merge again.");
        std::string method = body.value("method", "merge");
        if (method != "merge" && method != "squash" && method != "rebase")
            return error_answer(422, "Unknown merge method");
        if (d.keeps_writes)
            merge(d, key);
        return json_answer(Json { { "mergeResult",
            Json { { "merged", true }, { "sha", "64db262264ce70c5b2b5b871318525461ab8eb77" },
                { "message", "Pull Request successfully merged" }, { "method", method } } } });
    }
    // Only acknowledges the request; the branch and the head commit stay as they are.
    if (match(call, "PUT", "github/pr/{}/update-branch"))
        return json_answer(Json { { "message", "Updating pull request branch." } }, 202);
    if (match(call, "POST", "github/pr/{}/convert-to-draft") || match(call, "POST", "github/pr/{}/ready-for-review")) {
        // The id in the body must be the record's node_id, not its number. The draft state is not
        // changed, not even in a world that keeps writes.
        if (body.value("pullRequestId", "") != pr.details["node_id"])
            return error_answer(422, "Unknown pull request id");
        return json_answer(Json::object());
    }
    // The three lists differ only in their names, so they share one handler: POST adds and DELETE
    // removes, and for both the entry is named in the body.
    for (const char* list : { "labels", "assignees", "requested-reviewers" }) {
        std::string pattern = std::string("github/pr/{}/") + list;
        bool add = static_cast<bool>(match(call, "POST", pattern));
        if (add || match(call, "DELETE", pattern)) {
            bool labels = std::string_view(list) == "labels";
            const char* entries = labels ? "labels" : "users";
            // Exactly one entry is accepted. An empty list, or two labels at once, gives 422
            // before anything is changed.
            if (!body.contains(entries) || !body[entries].is_array() || body[entries].size() != 1
                || !body[entries][0].is_string())
                return error_answer(422, std::string("Expected one entry in ") + entries);
            if (d.keeps_writes) {
                std::string name = body[entries][0].get<std::string>();
                if (labels)
                    change_list(d, key, "labels", known_label(d, name), "name", add);
                else
                    change_list(d, key, list[0] == 'a' ? "assignees" : "requested_reviewers",
                        Json { { "login", name } }, "login", add);
            }
            return json_answer(Json::object());
        }
    }
    if (match(call, "GET", "github/pr/{}/files")) {
        // Without commitSha the whole list is given. With it, only the files that commit_files
        // names for that commit are kept, each with its entry from the whole pull request; an
        // unknown commit gives an empty list, not an error.
        auto commit = call.param("commitSha");
        if (!commit)
            return json_answer(Json { { "files", pr.files } });
        Json files = Json::array();
        auto changed = pr.commit_files.find(*commit);
        for (const Json& file : pr.files) {
            if (changed != pr.commit_files.end() && changed->second.contains(file["filename"].get<std::string>()))
                files.push_back(file);
        }
        return json_answer(Json { { "files", files } });
    }
    if (match(call, "GET", "github/pr/{}/commits"))
        return json_answer(Json { { "commits", pr.commits } });
    if (match(call, "GET", "github/pr/{}/reviews"))
        return json_answer(Json { { "reviews", pr.reviews } });
    if (match(call, "POST", "github/pr/{}/reviews")) {
        // A request names an action and the record a state, for example "APPROVE" and "APPROVED".
        // An event outside this table, or a missing one, gives 422.
        static const std::map<std::string, std::string> kStates
            = { { "APPROVE", "APPROVED" }, { "COMMENT", "COMMENTED" }, { "REQUEST_CHANGES", "CHANGES_REQUESTED" } };
        auto state = kStates.find(body.value("event", ""));
        if (state == kStates.end())
            return error_answer(422, "Unknown review event");
        std::string text = body.value("body", "");
        std::uint64_t id = new_id(d, d.next_review_id, 7004);
        // An empty text is stored as null. The review is tied to the head commit of the moment,
        // whatever commit the request may name.
        Json review { { "id", id }, { "body", text.empty() ? Json(nullptr) : Json(text) }, { "state", state->second },
            { "submitted_at", "2025-03-05T17:05:00Z" }, { "commit_id", pr.details["head_sha"] },
            { "html_url",
                "https://github.com/" + key.first + "/pull/" + std::to_string(*n) + "#pullrequestreview-"
                    + std::to_string(id) },
            { "user", Json { { "login", kLogin } } } };
        if (d.keeps_writes) {
            pr.reviews.push_back(review);
            add_review_comments(d, pr, body, id);
        }
        return json_answer(Json { { "review", review } });
    }
    if (match(call, "GET", "github/pr/{}/comments"))
        return json_answer(Json { { "comments", pr.review_comments } });
    if (match(call, "POST", "github/pr/{}/comments")) {
        if (!body["body"].is_string() || !body["path"].is_string() || !body["commitId"].is_string())
            return error_answer(422, "Missing body, path or commit");
        Json comment = review_comment(new_id(d, d.next_review_comment_id, 9004), body, std::nullopt, Json::object());
        if (d.keeps_writes) {
            pr.review_comments.push_back(comment);
            add_to_count(&pr.details, "review_comments", 1);
        }
        return json_answer(Json { { "comment", comment } }, 201);
    }
    if (auto ids = match(call, "POST", "github/pr/{}/comments/{}/replies")) {
        auto parent_id = number((*ids)[1]);
        // The parent points into the list that the reply is added to. The reply is therefore built
        // in full before push_back, which may move the elements and leave the pointer dangling.
        const Json* parent = parent_id ? find_by_id(pr.review_comments, *parent_id) : nullptr;
        if (!parent)
            return not_found();
        Json comment = review_comment(new_id(d, d.next_review_comment_id, 9005), body, parent_id, *parent);
        if (d.keeps_writes) {
            pr.review_comments.push_back(comment);
            add_to_count(&pr.details, "review_comments", 1);
        }
        return json_answer(Json { { "comment", comment } }, 201);
    }
    if (auto ids = match(call, "PATCH", "github/pr/{}/comments/{}")) {
        auto id = number((*ids)[1]);
        Json* comment = id ? find_by_id(pr.review_comments, *id) : nullptr;
        if (!comment)
            return not_found();
        // The edit is made on a copy, so that a world that keeps no writes can show the edited
        // comment in its answer while its own record stays unchanged.
        Json edited = *comment;
        edited["body"] = body.value("body", "");
        edited["updated_at"] = "2025-03-05T17:15:00Z";
        if (d.keeps_writes)
            *comment = edited;
        return json_answer(Json { { "comment", edited } });
    }
    if (auto ids = match(call, "DELETE", "github/pr/{}/comments/{}")) {
        auto id = number((*ids)[1]);
        // The comment must exist even if the delete will not be kept. In a world that keeps
        // writes, deleting the same comment twice therefore gives 204 and then 404.
        if (!id || !find_by_id(pr.review_comments, *id))
            return not_found();
        if (d.keeps_writes) {
            erase_by_id(pr.review_comments, *id);
            add_to_count(&pr.details, "review_comments", -1);
        }
        return no_content();
    }
    if (match(call, "GET", "github/pr/{}/issue-comments"))
        return json_answer(Json { { "comments", pr.issue_comments } });
    if (match(call, "GET", "github/pr/{}/checks"))
        return json_answer(Json { { "checks", pr.checks } });
    if (match(call, "GET", "github/pr/{}/merge-readiness"))
        return json_answer(Json { { "mergeReadiness", pr.readiness } });
    return std::nullopt;
}

// Folders deeper than this get no entries of their own: each entry holds its whole path,
// so those of one path of 100,000 levels would take 10 GB (the client reads only files).
constexpr std::size_t kMaxListedFolderDepth = 256;

// Builds the answer's text for a recursive tree. Snapshots hold files only, so the folders are
// derived from the paths.
std::string make_tree(const Snapshot& snapshot)
{
    std::map<std::string, const FileVersion*> files = snapshot.all_files();
    std::set<std::string> folders;
    for (const auto& [path, file] : files) {
        // Each slash ends one folder: "a/b/c.txt" gives "a" and "a/b". The set drops the repeats
        // that files in the same folder cause, and the depth test stops after the limit, though
        // the file itself is still listed.
        std::size_t depth = 0;
        for (std::size_t slash = path.find('/'); slash != std::string::npos && depth++ < kMaxListedFolderDepth;
             slash = path.find('/', slash + 1))
            folders.insert(path.substr(0, slash));
    }
    std::vector<std::pair<std::string, Json>> entries;
    entries.reserve(folders.size() + files.size());
    for (const std::string& folder : folders)
        entries.emplace_back(folder,
            Json { { "path", folder }, { "mode", "040000" }, { "type", "tree" }, { "sha", object_id(folder) } });
    for (const auto& [path, file] : files) {
        // Binary files are held as base64 text, but the size must be that of the real bytes: 8
        // characters with one "=" give 8 / 4 * 3 - 1 = 5.
        std::size_t size
            = file->binary ? (file->text.size() / 4 * 3 - std::ranges::count(file->text, '=')) : file->text.size();
        entries.emplace_back(path,
            Json { { "path", path }, { "mode", "100644" }, { "type", "blob" }, { "sha", object_id(file->text) },
                { "size", size } });
    }
    // Folders and files were collected one after the other; sorting by path brings them into one
    // order, with a folder right before what it can contain, as "src" sorts before "src/fetch.rs".
    std::ranges::sort(entries, [](const auto& a, const auto& b) { return a.first < b.first; });
    Json tree = Json::array();
    for (auto& [path, entry] : entries)
        tree.push_back(std::move(entry));
    return Json { { "sha", snapshot.tree_sha }, { "truncated", false }, { "tree", std::move(tree) } }.dump();
}

// Builds each snapshot's tree once and hands out the same text afterwards. The shared pointer
// keeps the text alive for the caller after the lock is gone.
std::shared_ptr<const std::string> tree_of(const Data& d, const Snapshot& snapshot)
{
    // Needed on top of the world's own lock: reads run side by side under a shared lock, yet this
    // one writes to the cache. It is held while the tree is built, so a second request for it
    // waits instead of building it again.
    std::lock_guard lock(d.tree_cache_mutex);
    // The key is the snapshot's address, so refs that share a snapshot share the tree. A snapshot
    // must not change or be freed once its tree is held here, or the cache would give a stale
    // answer.
    auto& cached = d.tree_cache[&snapshot];
    if (!cached)
        cached = std::make_shared<const std::string>(make_tree(snapshot));
    return cached;
}

// The caller has already found the repository; its name comes in as "owner/repo", the form
// full_name gives.
std::optional<CannedResponse> repository_pull_requests(Data& d, const Call& call, const std::string& repository)
{
    if (match(call, "GET", "github/repos/{}/{}/pr")) {
        std::string state = call.param("state").value_or("open");
        Json items = Json::array();
        for (const Json& item : d.pull_request_items) {
            if (full_name(item["repository"]) != repository)
                continue;
            // An item's own state knows only open and closed, while the filter has a third value,
            // "merged". A closed item with a merged_at date counts as merged only, so asking for
            // "closed" leaves it out.
            bool merged = item.contains("merged_at") && !item["merged_at"].is_null();
            std::string item_state = item["state"] == "open" ? "open" : (merged ? "merged" : "closed");
            if (item_state != state)
                continue;
            // Only the exact text "false" hides drafts; any other value shows them.
            if (call.param("include_drafts") == "false" && item["draft"] == true)
                continue;
            if (!has_label(item, call.params("label"))
                || !login_matches(call.params("author"), item_author(item, "author")))
                continue;
            items.push_back(item);
        }
        return json_answer(page_envelope("pullRequests", "pullRequestCount", items, page_of(call)));
    }
    if (match(call, "POST", "github/repos/{}/{}/pr")) {
        auto branch = call.param("branch");
        auto body = call.json_body();
        if (!branch || branch->empty() || !body || !body->is_object() || !(*body)["title"].is_string()
            || !(*body)["base"].is_string())
            return error_answer(422, "Missing branch, title or base");
        if (*branch == "feature/retry-budget")
            return error_answer(422, "A pull request already exists for acme:feature/retry-budget.");
        auto slash = repository.find('/');
        // The new pull request exists in this answer alone. It is not stored, even in a world that
        // keeps writes, so each creation gets number 43 and later lists do not show it.
        Json created = Json { { "number", 43 }, { "title", (*body)["title"] }, { "state", "open" },
            { "created_at", "2025-03-05T17:20:00Z" }, { "closed_at", nullptr }, { "merged_at", nullptr },
            { "draft", body->value("draft", false) }, { "updated_at", "2025-03-05T17:20:00Z" }, { "comments_count", 0 },
            { "author", Json { { "login", kLogin } } }, { "labels", Json::array() },
            { "repository",
                Json { { "owner", repository.substr(0, slash) }, { "repo", repository.substr(slash + 1) } } } };
        return json_answer(Json { { "pullRequest", created } }, 201);
    }
    if (match(call, "GET", "github/repos/{}/{}/pr/branch")) {
        auto branch = call.param("branch").value_or("");
        // Looks for the branch in the full records, which name it, but answers with the list item.
        // Closed pull requests are found too. No match is a normal answer, 200 with null.
        for (auto& [number, pr] : d.pull_requests) {
            if (number.first == repository && pr.details["head_ref_name"] == branch) {
                Json* item = d.pull_request_item(number);
                return json_answer(Json { { "pullRequest", item ? *item : Json(nullptr) } });
            }
        }
        return json_answer(Json { { "pullRequest", nullptr } });
    }
    return std::nullopt;
}

// Puts together the list item, the comments and the text, which are stored apart. Fields the item
// may lack come out as null, so the answer has the same keys for each issue; id, number, title and
// repository must be there.
Json issue_details(const Json& item, const Json& comments, const Json& body)
{
    Json details = Json::object();
    for (const char* key : { "id", "number", "title" })
        details[key] = item[key];
    details["body"] = body;
    for (const char* key : { "state", "state_reason", "created_at", "updated_at", "closed_at", "labels" })
        details[key] = item.contains(key) ? item[key] : Json(nullptr);
    details["comments"] = comments;
    details["user"] = item.contains("user") ? item["user"] : Json(nullptr);
    details["repository"] = item["repository"];
    return details;
}

// Serves the issue list and everything below one issue number. An issue wins when both kinds of
// record have the number; a pull request's number serves for its comments only, so reading or
// editing it here falls through to the end.
std::optional<CannedResponse> issues(Data& d, const Call& call, const std::string& repository)
{
    if (match(call, "GET", "github/repos/{}/{}/issues")) {
        std::string state = call.param("state").value_or("open");
        Json items = Json::array();
        for (const Json& item : d.issue_items) {
            if (full_name(item["repository"]) != repository || item["state"] != state)
                continue;
            if (!has_label(item, call.params("label"))
                || !login_matches(call.params("author"), item_author(item, "user")))
                continue;
            items.push_back(item);
        }
        return json_answer(page_envelope("issues", "issueCount", items, page_of(call)));
    }
    // Passing the call's own method makes the pattern match any method; the handlers below test it
    // themselves. For "issues/17/comments/8101" the rest splits into "17", "comments" and "8101".
    auto captures = match(call, call.method, "github/repos/{}/{}/issues/{...}");
    if (!captures)
        return std::nullopt;
    std::vector<std::string> rest = split((*captures)[2], '/');
    auto n = number(rest[0]);
    if (!n)
        return not_found();
    Number key { repository, *n };
    // A pull request's conversation comments are issue comments on its number.
    Json* issue = d.issue_item(key);
    auto pr = d.pull_requests.find(key);
    if (!issue && pr == d.pull_requests.end())
        return not_found();
    auto body = call.json_body().value_or(Json::object());
    if (!body.is_object())
        body = Json::object();
    // An issue without comments has no entry in the map. The empty list stands in for it, because
    // indexing the map would insert one, and a GET holds only a shared lock.
    Json no_comments = Json::array();
    Json& comments
        = issue ? (d.issue_comments.contains(key) ? d.issue_comments[key] : no_comments) : pr->second.issue_comments;

    if (rest.size() == 1 && call.method == "GET" && issue) {
        auto text = d.issue_bodies.find(key);
        return json_answer(Json {
            { "issue", issue_details(*issue, comments, text != d.issue_bodies.end() ? text->second : Json()) } });
    }
    if (rest.size() == 1 && call.method == "PATCH" && issue) {
        if (!body["body"].is_string())
            return error_answer(422, "Missing body");
        if (d.keeps_writes)
            d.issue_bodies[key] = body["body"];
        return json_answer(Json { { "issue",
            Json { { "id", (*issue)["id"] }, { "number", *n }, { "body", body["body"] },
                { "updated_at", "2025-03-05T17:30:00Z" } } } });
    }
    if (rest.size() == 2 && rest[1] == "comments" && call.method == "POST") {
        if (!body["body"].is_string())
            return error_answer(422, "Missing body");
        Json comment { { "id", new_id(d, d.next_issue_comment_id, 8103) }, { "body", body["body"] },
            { "created_at", "2025-03-05T17:35:00Z" }, { "updated_at", "2025-03-05T17:35:00Z" },
            { "user", Json { { "login", kLogin }, { "name", "Mira Devlin" } } } };
        if (d.keeps_writes) {
            if (issue)
                d.issue_comments[key].push_back(comment);
            else
                comments.push_back(comment);
            // A pull request has its count in two places, "comments_count" in the list item and
            // "comments" in the full record. An issue has only the first.
            add_to_count(issue ? issue : d.pull_request_item(key), "comments_count", 1);
            if (!issue)
                add_to_count(&pr->second.details, "comments", 1);
        }
        return json_answer(Json { { "comment", comment } }, 201);
    }
    if (rest.size() == 3 && rest[1] == "comments") {
        auto id = number(rest[2]);
        // Searches only the comments under this number, so the id of another issue's comment gives
        // 404.
        Json* comment = id ? find_by_id(comments, *id) : nullptr;
        if (!comment)
            return not_found();
        if (call.method == "DELETE") {
            if (d.keeps_writes) {
                erase_by_id(comments, *id);
                add_to_count(issue ? issue : d.pull_request_item(key), "comments_count", -1);
                if (!issue)
                    add_to_count(&pr->second.details, "comments", -1);
            }
            return no_content();
        }
        if (call.method == "PATCH") {
            if (!body["body"].is_string())
                return error_answer(422, "Missing body");
            Json edited = *comment;
            edited["body"] = body["body"];
            edited["updated_at"] = "2025-03-05T17:40:00Z";
            if (d.keeps_writes)
                *comment = edited;
            return json_answer(Json { { "comment", edited } });
        }
    }
    // Other methods and longer paths end here without an answer, which World::answer turns into
    // 404.
    return std::nullopt;
}

// Finds the repository once for all the paths below its name, so an unknown one gives 404 whatever
// follows. The user's own list comes first because its path has only three segments and would not
// pass the test after it.
std::optional<CannedResponse> repositories(Data& d, const Call& call)
{
    if (match(call, "GET", "github/repos/me"))
        return json_answer(Json { { "repositories", d.user_repositories } });
    if (call.segments.size() < 4 || call.segments[0] != "github" || call.segments[1] != "repos")
        return std::nullopt;
    std::string name = call.segments[2] + "/" + call.segments[3];
    auto found = d.repositories.find(name);
    if (found == d.repositories.end())
        return not_found();
    const Repository& repository = found->second;
    if (match(call, "GET", "github/repos/{}/{}"))
        return json_answer(repository.details);
    if (match(call, "GET", "github/repos/{}/{}/branches"))
        return json_answer(repository.branches);
    if (match(call, "GET", "github/repos/{}/{}/readme")) {
        // The ref only has to exist: the same readme is given for each known ref of the
        // repository.
        std::string ref = call.param("ref").value_or("main");
        if (!repository.readme || !d.snapshot(name, ref))
            return not_found();
        return json_answer(Json { { "path", "README.md" }, { "content", *repository.readme } });
    }
    if (auto captures = match(call, "GET", "github/repos/{}/{}/trees/{...}")) {
        if (call.param("recursive") != "1")
            return error_answer(400, "Only recursive trees are served");
        // The captured rest is a whole ref, either a commit id or a branch name, which may contain
        // slashes.
        const Snapshot* snapshot = d.snapshot(name, (*captures)[2]);
        return snapshot ? CannedResponse { 200, *tree_of(d, *snapshot) } : not_found();
    }
    // Pull request paths are tried before issues, which has the last word for this repository.
    if (auto answer = repository_pull_requests(d, call, name))
        return answer;
    return issues(d, call, name);
}

// Gives a file's contents as text or as base64, and resolves attachment links. All four parameters
// of a file request are required; an empty path counts as given and then simply finds no file.
std::optional<CannedResponse> files(Data& d, const Call& call)
{
    bool asset = static_cast<bool>(match(call, "GET", "github/file/asset"));
    if (asset || match(call, "GET", "github/file")) {
        auto org = call.param("org");
        auto repo = call.param("repo");
        auto path = call.param("path");
        auto ref = call.param("ref");
        if (!org || !repo || !path || !ref)
            return error_answer(400, "Expected org, repo, path and ref");
        // An unknown repository, an unknown ref and a path missing from the snapshot all lead to
        // the same 404.
        const Snapshot* snapshot = d.snapshot(*org + "/" + *repo, *ref);
        const FileVersion* file = snapshot ? snapshot->find(*path) : nullptr;
        if (!file)
            return not_found();
        // A binary file is already held as base64 and goes out as it is; encoding it again would
        // spoil it. Text is encoded here.
        if (asset)
            return json_answer(Json { { "contentBase64", file->binary ? file->text : base64(file->text) } });
        // Binary contents cannot be shown as text, so null takes their place and the client can
        // ask for the asset instead.
        return json_answer(Json { { "content", file->binary ? Json(nullptr) : Json(file->text) } });
    }
    if (match(call, "GET", "github/asset/resolve")) {
        static constexpr std::string_view kPrefix = "https://github.com/user-attachments/assets/";
        std::string url = call.param("url").value_or("");
        // The second test refuses a link that has the right start but no id after it.
        if (!url.starts_with(kPrefix) || url.size() == kPrefix.size())
            return error_answer(422, "Not a GitHub user attachment");
        return json_answer(Json {
            { "url", "https://attachments.example.com/1000002/" + url.substr(kPrefix.size()) + ".png?sig=abc123" } });
    }
    return std::nullopt;
}

std::optional<CannedResponse> notifications(Data& d, const Call& call)
{
    if (match(call, "GET", "github/notifications"))
        return json_answer(Json { { "notifications", d.notifications } });
    auto read = match(call, "PATCH", "github/notifications/{}/read");
    auto done = match(call, "DELETE", "github/notifications/{}/done");
    if (!read && !done)
        return std::nullopt;
    // The id is compared as text, as it comes from the path, so the records must hold it as a
    // string too. Marking as read or done checks that the notification exists but changes nothing,
    // so it stays in the list even in a world that keeps writes.
    const std::string& id = read ? (*read)[0] : (*done)[0];
    for (const Json& notification : d.notifications) {
        if (notification["id"] == id)
            return no_content();
    }
    return not_found();
}

void add_pull_request(Data& d, PullRequestWorld pr)
{
    // The key is taken from the details before the record is moved into the map, so the details
    // must hold the repository and the number. A second record with the same key replaces the
    // first.
    Number key { full_name(pr.details["repository"]), pr.details["number"].get<std::uint64_t>() };
    d.pull_requests[key] = std::move(pr);
}

} // namespace

// ---- The world ---------------------------------------------------------------------

// A stable made-up object id for a text.
std::string object_id(std::string_view text)
{
    // Every byte is mixed into one 64-bit number, with overflow simply wrapping around. The cast
    // to an unsigned byte gives the same ids whether char is signed or not. Equal texts get equal
    // ids in each run.
    std::uint64_t hash = 1469598103934665603ull;
    for (char c : text)
        hash = (hash ^ std::uint8_t(c)) * 1099511628211ull;
    char out[41];
    for (int i = 0; i < 40; ++i) {
        // Each round stirs the number and takes its top four bits, a value from 0 to 15, as one
        // hex digit. Forty rounds give the length of a Git commit id.
        hash = hash * 6364136223846793005ull + 1442695040888963407ull;
        out[i] = "0123456789abcdef"[hash >> 60];
    }
    // The array is returned as a string, which is read up to this zero.
    out[40] = 0;
    return out;
}

// Gives the "owner/repo" form that keys the maps of repositories and pull requests. Both fields
// must be strings, as get throws otherwise.
std::string full_name(const Json& repository)
{
    return repository["owner"].get<std::string>() + "/" + repository["repo"].get<std::string>();
}

// The checks of a pull request that has none: no runs, no requirements, and both states "success",
// so nothing holds up a merge.
Json empty_checks(const Json& head_sha)
{
    Json checks = Json::object();
    checks["head_sha"] = head_sha;
    checks["overall_state"] = "success";
    checks["required_state"] = "success";
    for (const char* key : { "total_checks", "successful_checks", "failed_checks", "pending_checks",
             "required_checks_total", "required_checks_passed", "required_checks_failed", "required_checks_pending" })
        checks[key] = 0;
    checks["required_contexts"] = Json::array();
    checks["missing_required_contexts"] = Json::array();
    checks["requires_up_to_date_branch"] = false;
    checks["actions_runs"] = Json::array();
    checks["other_checks"] = Json::array();
    checks["legacy_statuses"] = Json::array();
    return checks;
}

// Keeps the fields in agreement: when merging is not possible, the list of methods is empty and
// the default is null. The merge handler relies on can_merge_now and shows the message when it
// refuses.
Json readiness(const Json& head_sha, const char* status, const char* message, bool can_merge)
{
    return Json { { "status", status }, { "message", message }, { "current_head_sha", head_sha },
        { "available_methods", can_merge ? Json { "merge", "squash", "rebase" } : Json::array() },
        { "default_method", can_merge ? Json("merge") : Json(nullptr) }, { "can_merge_now", can_merge },
        { "viewer_can_merge", true }, { "auto_merge_enabled", false } };
}

// Walks from this snapshot back through its parents, and the first layer that names the path
// decides. An entry without a value means the file was deleted in that layer, so the search ends
// there instead of finding the older version. The pointer leads into the layer.
const FileVersion* Snapshot::find(const std::string& path) const
{
    for (const Snapshot* layer = this; layer; layer = layer->parent.get()) {
        if (auto it = layer->files.find(path); it != layer->files.end())
            return it->second ? &*it->second : nullptr;
    }
    return nullptr;
}

std::map<std::string, const FileVersion*> Snapshot::all_files() const
{
    std::vector<const Snapshot*> layers;
    for (const Snapshot* layer = this; layer; layer = layer->parent.get())
        layers.push_back(layer);
    std::map<std::string, const FileVersion*> out;
    // Goes from the oldest layer to the newest, so later versions replace earlier ones and a
    // deletion takes out what an older layer had put in. This gives the same result as calling
    // find for each path.
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        for (const auto& [path, file] : (*layer)->files) {
            if (file)
                out[path] = &*file;
            else
                out.erase(path);
        }
    }
    return out;
}

// Null stands for an unknown repository as well as an unknown ref. The snapshot stays owned by the
// ref's shared pointer.
const Snapshot* Data::snapshot(const std::string& repository, const std::string& ref) const
{
    auto found = repositories.find(repository);
    if (found == repositories.end())
        return nullptr;
    auto snapshot = found->second.refs.find(ref);
    return snapshot == found->second.refs.end() ? nullptr : snapshot->second.get();
}

// Numbers repeat across repositories, so both parts of the key are compared. The pointer leads
// into the list, where writes use it to keep the item in step with the full record; null means the
// pull request is in no list.
Json* Data::pull_request_item(const Number& number)
{
    for (Json& item : pull_request_items) {
        if (item["number"] == number.second && full_name(item["repository"]) == number.first)
            return &item;
    }
    return nullptr;
}

Json* Data::issue_item(const Number& number)
{
    for (Json& item : issue_items) {
        if (item["number"] == number.second && full_name(item["repository"]) == number.first)
            return &item;
    }
    return nullptr;
}

// Builds a fresh copy of the example world on each call, so a caller may change its copy without
// touching another.
std::unique_ptr<Data> make_fixed_data()
{
    auto d = std::make_unique<Data>();
    d->user = parsed(data::kUser);
    d->pull_request_items = parsed(data::kPullRequestItems);
    d->issue_items = parsed(data::kIssueItems);
    d->notifications = parsed(data::kNotifications);
    d->user_repositories = parsed(data::kUserRepositories);
    d->filter_options = parsed(data::kFilterOptions);

    PullRequestWorld pr42;
    pr42.details = parsed(data::kPullRequest42);
    pr42.files = parsed(data::kFiles42);
    pr42.commits = parsed(data::kCommits42);
    pr42.reviews = parsed(data::kReviews42);
    pr42.review_comments = parsed(data::kReviewComments42);
    pr42.issue_comments = parsed(data::kIssueComments42);
    pr42.checks = parsed(data::kChecks42);
    pr42.readiness = parsed(data::kMergeReadiness42);
    // Lists which files each commit touched, for the commitSha filter of the files call. The names
    // must equal the "filename" entries of the whole list, or the file is left out.
    pr42.commit_files[std::string(kFirstCommitSha)] = { "src/retry.rs" };
    pr42.commit_files[std::string(kHeadSha)] = { "src/fetch.rs", "docs/retry.md", "docs/diagram.png" };
    add_pull_request(*d, std::move(pr42));

    PullRequestWorld pr39;
    pr39.details = parsed(data::kPullRequest39);
    // Only details, checks and readiness are filled in for this pull request; the checks and
    // readiness take their head commit from the details, so the three agree.
    pr39.checks = empty_checks(pr39.details["head_sha"]);
    pr39.readiness = readiness(pr39.details["head_sha"], "draft", "This pull request is still a draft.", false);
    add_pull_request(*d, std::move(pr39));

    PullRequestWorld pr7;
    pr7.details = parsed(data::kPullRequest7);
    pr7.checks = empty_checks(pr7.details["head_sha"]);
    pr7.readiness = readiness(pr7.details["head_sha"], "ready", "This pull request can be merged.", true);
    add_pull_request(*d, std::move(pr7));

    d->issue_comments[{ "acme/widgets", 17 }] = parsed(data::kIssueComments17);
    d->issue_bodies[{ "acme/widgets", 17 }] = std::string(data::kIssueBody17);

    // Wraps the text in an optional because a layer can also hold a path without a value, for a
    // deleted file.
    auto file = [](std::string_view text, bool binary = false) {
        return std::optional<FileVersion>(FileVersion { std::string(text), binary });
    };
    auto base = std::make_shared<Snapshot>(Snapshot { "4f3d5a031d7df587ecfbcbaed27d1c4265ff9247", nullptr,
        {
            { ".github/pull_request_template.md", file(data::kPullRequestTemplate) },
            { "README.md", file(data::kReadme) },
            { "assets/logo.svg", file(data::kLogoSvg) },
            { "docs/backoff.md", file(data::kBackoffMd) },
            { "src/fetch.rs", file(data::kFetchRsBase) },
            { "src/retry.rs", file(data::kRetryRsBase) },
        } });
    // Holds just the one changed file and takes the other five from its parent, base.
    auto first_commit = std::make_shared<Snapshot>(Snapshot {
        "a51c6e0f3b2d49e87c1f0a9d3e6b2c4f5a7d8e91", base, { { "src/retry.rs", file(data::kRetryRsHead) } } });
    // Has no parent, so it lists the full set of files: "assets/logo.svg" and "docs/backoff.md" of
    // base do not exist here.
    auto head = std::make_shared<Snapshot>(Snapshot { "c3e8f1a2b4d6e9f0a1b2c3d4e5f60718293a4b5c", nullptr,
        {
            { ".github/pull_request_template.md", file(data::kPullRequestTemplate) },
            { "README.md", file(data::kReadme) },
            { "docs/diagram.png", file(data::kDiagramPngBase64, true) },
            { "docs/retry.md", file(data::kRetryMd) },
            { "src/fetch.rs", file(data::kFetchRsHead) },
            { "src/retry.rs", file(data::kRetryRsHead) },
        } });
    auto gadgets = std::make_shared<Snapshot>(Snapshot {
        "9a8b7c6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f1a0b", nullptr, { { "src/lib.rs", file(data::kGadgetsLib) } } });

    Repository& widgets = d->repositories["acme/widgets"];
    widgets.details = parsed(data::kRepositoryWidgets);
    widgets.branches = parsed(data::kBranchesWidgets);
    widgets.readme = std::string(data::kReadme);
    // The three refs share one snapshot, and with it one cached tree. Each commit id that a record
    // names needs an entry in refs if its files are to be read.
    for (std::string_view ref : { std::string_view("main"), kBaseSha, kMergeBaseSha })
        widgets.refs[std::string(ref)] = base;
    widgets.refs[std::string(kFirstCommitSha)] = first_commit;
    widgets.refs["feature/retry-budget"] = head;
    widgets.refs[std::string(kHeadSha)] = head;

    Repository& gadgets_repository = d->repositories["acme/gadgets"];
    gadgets_repository.details = parsed(data::kRepositoryGadgets);
    gadgets_repository.branches = parsed(data::kBranchesGadgets);
    // No readme is set for this repository, so asking for it gives 404.
    gadgets_repository.refs["main"] = gadgets;
    gadgets_repository.refs["0b5e7c1d2a3f4e5d6c7b8a9f0e1d2c3b4a5f6e7d"] = gadgets;
    return d;
}

World::World(std::unique_ptr<Data> data)
    : data_(std::move(data))
{
}

CannedResponse World::answer(const RecordedRequest& request)
{
    // Done before any lock is taken, as it reads only the request.
    Call call = make_call(request);
    // Reads run side by side; a write to a world that keeps writes runs alone.
    std::shared_lock read_lock(mutex_, std::defer_lock);
    // Both locks start out unlocked and just one is taken; it is released on whichever return is
    // reached. A world that keeps no writes handles even POST and DELETE under the shared lock, so
    // a handler may change records only behind a keeps_writes test, and a GET handler not at all.
    std::unique_lock write_lock(mutex_, std::defer_lock);
    if (data_->keeps_writes && call.method != "GET")
        write_lock.lock();
    else
        read_lock.lock();
    Data& d = *data_;
    // The account family must come first, since it serves the calls that need no token and refuses
    // the others without one. The answers hold text already written out, so they stay valid after
    // the lock is released.
    for (auto family : { account, search, pull_request, repositories, files, notifications }) {
        if (family != account && !call.has_token)
            continue;
        if (auto answer = family(d, call))
            return *answer;
    }
    if (!call.has_token)
        return error_answer(401, "unauthorized");
    return not_found();
}

CannedResponse answer(const RecordedRequest& request)
{
    // Keeps no writes, so requests from any thread only read it.
    static World fixed(make_fixed_data());
    // The world is built on the first call; C++ makes sure that this happens once, even when
    // several threads arrive together.
    return fixed.answer(request);
}

// Builds a request without a server, with a token header so that it passes the token test. The
// target is split at its first question mark and left encoded, since make_call does the decoding.
RecordedRequest request(std::string_view method, std::string_view target, std::string_view body)
{
    RecordedRequest made;
    made.body = std::string(body);
    made.method = std::string(method);
    auto question = target.find('?');
    made.path = std::string(target.substr(0, question));
    if (question != std::string_view::npos)
        made.query = std::string(target.substr(question + 1));
    made.headers.emplace_back("Authorization", "Bearer " + std::string(kToken));
    return made;
}

// A shortcut to the same shared fixed world. Since request adds the token, a signed-out call has
// to be built by hand and passed to the other overload.
CannedResponse answer(std::string_view method, std::string_view target, std::string_view body)
{
    return answer(request(method, target, body));
}

} // namespace test_support::world
