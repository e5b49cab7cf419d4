#include "tests/support/fake_backend/fake_backend.h"
#include "tests/support/fake_backend/world_data.h"

#include <nlohmann/json.hpp>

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

using Json = nlohmann::ordered_json;

// ---- Requests ----------------------------------------------------------------------

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view text, bool plus_is_space)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+' && plus_is_space) {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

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

struct Call {
    std::string method;
    // Percent-decoded; "/a/b/" gives "a", "b", "".
    std::vector<std::string> segments;
    std::vector<std::pair<std::string, std::string>> query;
    std::string body;
    bool has_token = false;

    std::optional<std::string> param(std::string_view key) const
    {
        for (const auto& [k, v] : query) {
            if (k == key)
                return v;
        }
        return std::nullopt;
    }

    std::vector<std::string> params(std::string_view key) const
    {
        std::vector<std::string> out;
        for (const auto& [k, v] : query) {
            if (k == key)
                out.push_back(v);
        }
        return out;
    }

    std::optional<Json> json_body() const
    {
        Json value = Json::parse(body, nullptr, false);
        if (value.is_discarded())
            return std::nullopt;
        return value;
    }
};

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
    if (call.method != method)
        return std::nullopt;
    std::vector<std::string> parts = split(pattern, '/');
    std::vector<std::string> captures;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == "{...}") {
            if (i > call.segments.size())
                return std::nullopt;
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
    if (parts.size() != call.segments.size())
        return std::nullopt;
    return captures;
}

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

CannedResponse error_answer(int status, std::string message)
{
    return { status, Json { { "error", std::move(message) } }.dump() };
}

CannedResponse not_found()
{
    return error_answer(404, "Not Found");
}

CannedResponse no_content()
{
    return { 204, {} };
}

Json parsed(std::string_view text)
{
    return Json::parse(text);
}

std::string base64(std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t n
            = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) | std::uint8_t(bytes[i + 2]);
        for (int shift : { 18, 12, 6, 0 })
            out.push_back(kAlphabet[(n >> shift) & 63]);
    }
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

// A stable made-up object id for a file text.
std::string object_id(std::string_view text)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (char c : text)
        hash = (hash ^ std::uint8_t(c)) * 1099511628211ull;
    char out[41];
    for (int i = 0; i < 40; ++i) {
        hash = hash * 6364136223846793005ull + 1442695040888963407ull;
        out[i] = "0123456789abcdef"[hash >> 60];
    }
    out[40] = 0;
    return out;
}

// ---- The world ---------------------------------------------------------------------

struct FileVersion {
    std::string path;
    std::string text; // bytes
    bool binary = false;
};

struct Snapshot {
    std::string tree_sha;
    std::vector<FileVersion> files;

    const FileVersion* find(std::string_view path) const
    {
        for (const FileVersion& file : files) {
            if (file.path == path)
                return &file;
        }
        return nullptr;
    }
};

struct PullRequestWorld {
    Json details;
    Json files = Json::array();
    Json commits = Json::array();
    Json reviews = Json::array();
    Json review_comments = Json::array();
    Json issue_comments = Json::array();
    Json checks;
    Json readiness;
};

struct Data {
    Json user = parsed(data::kUser);
    Json pull_request_items = parsed(data::kPullRequestItems);
    std::map<std::uint64_t, PullRequestWorld> pull_requests;
    Json issue_items = parsed(data::kIssueItems);
    std::map<std::uint64_t, Json> issue_comments;
    std::map<std::string, Json> repositories;
    std::map<std::string, Json> branches;
    std::map<std::string, std::optional<std::string>> readmes;
    Json notifications = parsed(data::kNotifications);
    Json user_repositories = parsed(data::kUserRepositories);
    Json filter_options = parsed(data::kFilterOptions);
    Snapshot widgets_base;
    Snapshot widgets_head;
    Snapshot widgets_first_commit;
    Snapshot gadgets_main;

    Data()
    {
        PullRequestWorld pr42;
        pr42.details = parsed(data::kPullRequest42);
        pr42.files = parsed(data::kFiles42);
        pr42.commits = parsed(data::kCommits42);
        pr42.reviews = parsed(data::kReviews42);
        pr42.review_comments = parsed(data::kReviewComments42);
        pr42.issue_comments = parsed(data::kIssueComments42);
        pr42.checks = parsed(data::kChecks42);
        pr42.readiness = parsed(data::kMergeReadiness42);
        pull_requests[42] = std::move(pr42);

        PullRequestWorld pr39;
        pr39.details = parsed(data::kPullRequest39);
        pr39.checks = empty_checks(pr39.details["head_sha"]);
        pr39.readiness = readiness(pr39.details["head_sha"], "draft", "This pull request is still a draft.", false);
        pull_requests[39] = std::move(pr39);

        PullRequestWorld pr7;
        pr7.details = parsed(data::kPullRequest7);
        pr7.checks = empty_checks(pr7.details["head_sha"]);
        pr7.readiness = readiness(pr7.details["head_sha"], "ready", "This pull request can be merged.", true);
        pull_requests[7] = std::move(pr7);

        issue_comments[17] = parsed(data::kIssueComments17);
        issue_comments[42] = pull_requests[42].issue_comments;

        repositories["acme/widgets"] = parsed(data::kRepositoryWidgets);
        repositories["acme/gadgets"] = parsed(data::kRepositoryGadgets);
        branches["acme/widgets"] = parsed(data::kBranchesWidgets);
        branches["acme/gadgets"] = parsed(data::kBranchesGadgets);
        readmes["acme/widgets"] = std::string(data::kReadme);
        readmes["acme/gadgets"] = std::nullopt;

        widgets_base = { "4f3d5a031d7df587ecfbcbaed27d1c4265ff9247",
            {
                { ".github/pull_request_template.md", std::string(data::kPullRequestTemplate) },
                { "README.md", std::string(data::kReadme) },
                { "docs/backoff.md", std::string(data::kBackoffMd) },
                { "src/fetch.rs", std::string(data::kFetchRsBase) },
                { "src/retry.rs", std::string(data::kRetryRsBase) },
            } };
        widgets_first_commit = widgets_base;
        widgets_first_commit.tree_sha = "a51c6e0f3b2d49e87c1f0a9d3e6b2c4f5a7d8e91";
        for (FileVersion& file : widgets_first_commit.files) {
            if (file.path == "src/retry.rs")
                file.text = data::kRetryRsHead;
        }
        widgets_head = { "c3e8f1a2b4d6e9f0a1b2c3d4e5f60718293a4b5c",
            {
                { ".github/pull_request_template.md", std::string(data::kPullRequestTemplate) },
                { "README.md", std::string(data::kReadme) },
                { "docs/diagram.png", std::string(data::kDiagramPngBase64), true },
                { "docs/retry.md", std::string(data::kRetryMd) },
                { "src/fetch.rs", std::string(data::kFetchRsHead) },
                { "src/retry.rs", std::string(data::kRetryRsHead) },
            } };
        gadgets_main
            = { "9a8b7c6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f1a0b", { { "src/lib.rs", std::string(data::kGadgetsLib) } } };
    }

    static Json empty_checks(const Json& head_sha)
    {
        Json checks = Json::object();
        checks["head_sha"] = head_sha;
        checks["overall_state"] = "success";
        checks["required_state"] = "success";
        for (const char* key :
            { "total_checks", "successful_checks", "failed_checks", "pending_checks", "required_checks_total",
                "required_checks_passed", "required_checks_failed", "required_checks_pending" })
            checks[key] = 0;
        checks["required_contexts"] = Json::array();
        checks["missing_required_contexts"] = Json::array();
        checks["requires_up_to_date_branch"] = false;
        checks["actions_runs"] = Json::array();
        checks["other_checks"] = Json::array();
        checks["legacy_statuses"] = Json::array();
        return checks;
    }

    static Json readiness(const Json& head_sha, const char* status, const char* message, bool can_merge)
    {
        return Json { { "status", status }, { "message", message }, { "current_head_sha", head_sha },
            { "available_methods", can_merge ? Json { "merge", "squash", "rebase" } : Json::array() },
            { "default_method", can_merge ? Json("merge") : Json(nullptr) }, { "can_merge_now", can_merge },
            { "viewer_can_merge", true }, { "auto_merge_enabled", false } };
    }

    // The files of `repository` at `ref` (a branch name or a commit of the world).
    const Snapshot* snapshot(std::string_view repository, std::string_view ref) const
    {
        if (repository == "acme/gadgets")
            return ref == "main" || ref == "0b5e7c1d2a3f4e5d6c7b8a9f0e1d2c3b4a5f6e7d" ? &gadgets_main : nullptr;
        if (repository != "acme/widgets")
            return nullptr;
        if (ref == "main" || ref == kBaseSha || ref == kMergeBaseSha)
            return &widgets_base;
        if (ref == kFirstCommitSha)
            return &widgets_first_commit;
        if (ref == "feature/retry-budget" || ref == kHeadSha)
            return &widgets_head;
        return nullptr;
    }

    const Json* pull_request_item(std::uint64_t number) const
    {
        for (const Json& item : pull_request_items) {
            if (item["number"] == number)
                return &item;
        }
        return nullptr;
    }

    const Json* issue_item(std::uint64_t number) const
    {
        for (const Json& item : issue_items) {
            if (item["number"] == number)
                return &item;
        }
        return nullptr;
    }
};

const Data& world_data()
{
    static const Data data;
    return data;
}

std::string full_name(const Json& repository)
{
    return repository["owner"].get<std::string>() + "/" + repository["repo"].get<std::string>();
}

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
    if (wanted.empty())
        return true;
    return std::ranges::any_of(
        wanted, [&](const std::string& w) { return w == login || (w == "@me" && login == kLogin); });
}

std::string item_author(const Json& item, const char* key)
{
    if (!item.contains(key) || item[key].is_null())
        return {};
    return item[key].value("login", "");
}

Json page_envelope(const char* items_key, const char* count_key, Json items, std::uint64_t page)
{
    std::uint64_t count = items.size();
    return Json { { items_key, page <= 1 ? std::move(items) : Json::array() }, { count_key, count }, { "page", page },
        { "perPage", 30 }, { "totalPages", 1 } };
}

std::uint64_t page_of(const Call& call)
{
    return number(call.param("page").value_or("1")).value_or(1);
}

// ---- Endpoint families ---------------------------------------------------------------

std::optional<CannedResponse> account(const Call& call)
{
    const Data& d = world_data();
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
        if (!body || !body->is_object() || !(*body)["code"].is_string() || (*body)["code"].get<std::string>().empty())
            return error_answer(400, "Missing code");
        return json_answer(Json { { "token", kToken } });
    }
    if (match(call, "POST", "desktop/update/check")) {
        auto body = call.json_body();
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
    return std::nullopt;
}

std::optional<CannedResponse> search(const Call& call)
{
    const Data& d = world_data();
    if (match(call, "POST", "github/pr/search")) {
        auto body = call.json_body();
        if (!body || !body->is_object() || !(*body)["filters"].is_object())
            return error_answer(400, "Missing filters");
        const Json& filters = (*body)["filters"];
        auto texts = [&](const char* key) {
            std::vector<std::string> out;
            if (filters.contains(key) && filters[key].is_array()) {
                for (const Json& text : filters[key])
                    out.push_back(text.is_string() ? text.get<std::string>() : "");
            }
            return out;
        };
        auto repos = texts("repos");
        auto reviewers = texts("requested_reviewers");
        Json out = Json::array();
        for (const Json& item : d.pull_request_items) {
            if (item["state"] != "open")
                continue;
            if (!repos.empty() && std::ranges::find(repos, full_name(item["repository"])) == repos.end())
                continue;
            if (filters.value("include_drafts", true) == false && item["draft"] == true)
                continue;
            if (!has_label(item, texts("labels")) || !login_matches(texts("authors"), item_author(item, "author")))
                continue;
            // Reviews are requested only from tess-w, on #42.
            if (!reviewers.empty() && !(item["number"] == 42 && login_matches(reviewers, "tess-w")))
                continue;
            out.push_back(item);
        }
        return json_answer(Json { { "pullRequests", out } });
    }
    if (match(call, "POST", "github/pr/filter-options")) {
        auto body = call.json_body();
        if (!body || !body->is_object() || !(*body)["repos"].is_array())
            return error_answer(400, "Missing repos");
        return json_answer(Json { { "options", d.filter_options } });
    }
    return std::nullopt;
}

Json review_comment(std::uint64_t id, const Json& body, std::optional<std::uint64_t> in_reply_to, const Json& parent)
{
    Json comment = Json::object();
    comment["id"] = id;
    comment["pull_request_review_id"] = 7005;
    comment["diff_hunk"] = parent.value("diff_hunk", "@@ -1,3 +1,9 @@");
    comment["path"] = body.contains("path") ? body["path"] : Json(parent.value("path", ""));
    comment["commit_id"] = body.contains("commitId") ? body["commitId"] : Json(kHeadSha);
    comment["original_commit_id"] = comment["commit_id"];
    comment["in_reply_to_id"] = in_reply_to ? Json(*in_reply_to) : Json(nullptr);
    comment["user"] = Json { { "login", kLogin } };
    comment["body"] = body.value("body", "");
    comment["created_at"] = "2025-03-05T17:10:00Z";
    comment["updated_at"] = "2025-03-05T17:10:00Z";
    if (body.contains("startLine"))
        comment["start_line"] = body["startLine"];
    if (body.contains("startSide"))
        comment["start_side"] = body["startSide"];
    comment["line"] = body.contains("line") ? body["line"] : parent.value("line", Json(nullptr));
    comment["side"] = body.contains("side") ? body["side"] : parent.value("side", Json(nullptr));
    return comment;
}

const Json* find_by_id(const Json& list, std::uint64_t id)
{
    for (const Json& element : list) {
        if (element["id"] == id)
            return &element;
    }
    return nullptr;
}

std::optional<CannedResponse> pull_request(const Call& call)
{
    const Data& d = world_data();
    if (call.segments.size() < 3 || call.segments[0] != "github" || call.segments[1] != "pr")
        return std::nullopt;
    auto n = number(call.segments[2]);
    if (!n)
        return std::nullopt;
    auto found = d.pull_requests.find(*n);
    if (found == d.pull_requests.end())
        return not_found();
    const PullRequestWorld& pr = found->second;
    if (call.param("org").value_or("") + "/" + call.param("repo").value_or("") != full_name(pr.details["repository"]))
        return not_found();
    auto body = call.json_body().value_or(Json::object());
    if (!body.is_object())
        body = Json::object();

    if (match(call, "GET", "github/pr/{}"))
        return json_answer(Json { { "pullRequest", pr.details } });
    if (match(call, "PATCH", "github/pr/{}"))
        return json_answer(Json { { "pullRequest",
            Json { { "number", *n }, { "body", body.value("body", Json(nullptr)) },
                { "updated_at", "2025-03-05T17:00:00Z" } } } });
    if (match(call, "PUT", "github/pr/{}/merge")) {
        if (pr.readiness["can_merge_now"] != true)
            return error_answer(405, pr.readiness["message"].get<std::string>());
        if (body.value("expectedHeadSha", "") != pr.details["head_sha"])
            return error_answer(409, "Head branch was modified. Review and try the merge again.");
        std::string method = body.value("method", "merge");
        if (method != "merge" && method != "squash" && method != "rebase")
            return error_answer(422, "Unknown merge method");
        return json_answer(Json { { "mergeResult",
            Json { { "merged", true }, { "sha", "64db262264ce70c5b2b5b871318525461ab8eb77" },
                { "message", "Pull Request successfully merged" }, { "method", method } } } });
    }
    if (match(call, "PUT", "github/pr/{}/update-branch"))
        return json_answer(Json { { "message", "Updating pull request branch." } }, 202);
    if (match(call, "POST", "github/pr/{}/convert-to-draft") || match(call, "POST", "github/pr/{}/ready-for-review")) {
        if (body.value("pullRequestId", "") != pr.details["node_id"])
            return error_answer(422, "Unknown pull request id");
        return json_answer(Json::object());
    }
    for (const char* list : { "labels", "assignees", "requested-reviewers" }) {
        std::string pattern = std::string("github/pr/{}/") + list;
        if (match(call, "POST", pattern) || match(call, "DELETE", pattern)) {
            const char* key = std::string_view(list) == "labels" ? "labels" : "users";
            if (!body.contains(key) || !body[key].is_array() || body[key].size() != 1 || !body[key][0].is_string())
                return error_answer(422, std::string("Expected one entry in ") + key);
            return json_answer(Json::object());
        }
    }
    if (match(call, "GET", "github/pr/{}/files")) {
        auto commit = call.param("commitSha");
        if (!commit)
            return json_answer(Json { { "files", pr.files } });
        Json files = Json::array();
        for (const Json& file : pr.files) {
            bool in_first = file["filename"] == "src/retry.rs";
            if ((*commit == kFirstCommitSha && in_first) || (*commit == kHeadSha && !in_first && *n == 42))
                files.push_back(file);
        }
        return json_answer(Json { { "files", files } });
    }
    if (match(call, "GET", "github/pr/{}/commits"))
        return json_answer(Json { { "commits", pr.commits } });
    if (match(call, "GET", "github/pr/{}/reviews"))
        return json_answer(Json { { "reviews", pr.reviews } });
    if (match(call, "POST", "github/pr/{}/reviews")) {
        static const std::map<std::string, std::string> kStates
            = { { "APPROVE", "APPROVED" }, { "COMMENT", "COMMENTED" }, { "REQUEST_CHANGES", "CHANGES_REQUESTED" } };
        auto state = kStates.find(body.value("event", ""));
        if (state == kStates.end())
            return error_answer(422, "Unknown review event");
        std::string text = body.value("body", "");
        return json_answer(Json { { "review",
            Json { { "id", 7004 }, { "body", text.empty() ? Json(nullptr) : Json(text) }, { "state", state->second },
                { "submitted_at", "2025-03-05T17:05:00Z" }, { "commit_id", pr.details["head_sha"] },
                { "html_url",
                    "https://github.com/acme/widgets/pull/" + std::to_string(*n) + "#pullrequestreview-7004" },
                { "user", Json { { "login", kLogin } } } } } });
    }
    if (match(call, "GET", "github/pr/{}/comments"))
        return json_answer(Json { { "comments", pr.review_comments } });
    if (match(call, "POST", "github/pr/{}/comments")) {
        if (!body["body"].is_string() || !body["path"].is_string() || !body["commitId"].is_string())
            return error_answer(422, "Missing body, path or commit");
        return json_answer(Json { { "comment", review_comment(9004, body, std::nullopt, Json::object()) } }, 201);
    }
    if (auto ids = match(call, "POST", "github/pr/{}/comments/{}/replies")) {
        auto parent_id = number((*ids)[1]);
        const Json* parent = parent_id ? find_by_id(pr.review_comments, *parent_id) : nullptr;
        if (!parent)
            return not_found();
        return json_answer(Json { { "comment", review_comment(9005, body, parent_id, *parent) } }, 201);
    }
    if (auto ids = match(call, "PATCH", "github/pr/{}/comments/{}")) {
        auto id = number((*ids)[1]);
        const Json* comment = id ? find_by_id(pr.review_comments, *id) : nullptr;
        if (!comment)
            return not_found();
        Json edited = *comment;
        edited["body"] = body.value("body", "");
        edited["updated_at"] = "2025-03-05T17:15:00Z";
        return json_answer(Json { { "comment", edited } });
    }
    if (auto ids = match(call, "DELETE", "github/pr/{}/comments/{}")) {
        auto id = number((*ids)[1]);
        return id && find_by_id(pr.review_comments, *id) ? no_content() : not_found();
    }
    if (match(call, "GET", "github/pr/{}/issue-comments"))
        return json_answer(Json { { "comments", pr.issue_comments } });
    if (match(call, "GET", "github/pr/{}/checks"))
        return json_answer(Json { { "checks", pr.checks } });
    if (match(call, "GET", "github/pr/{}/merge-readiness"))
        return json_answer(Json { { "mergeReadiness", pr.readiness } });
    return std::nullopt;
}

Json tree_of(const Snapshot& snapshot)
{
    Json entries = Json::array();
    std::vector<std::string> folders;
    for (const FileVersion& file : snapshot.files) {
        for (std::size_t slash = file.path.find('/'); slash != std::string::npos;
             slash = file.path.find('/', slash + 1)) {
            std::string folder = file.path.substr(0, slash);
            if (std::ranges::find(folders, folder) == folders.end())
                folders.push_back(folder);
        }
    }
    for (const std::string& folder : folders)
        entries.push_back(
            Json { { "path", folder }, { "mode", "040000" }, { "type", "tree" }, { "sha", object_id(folder) } });
    for (const FileVersion& file : snapshot.files) {
        std::size_t size
            = file.binary ? (file.text.size() / 4 * 3 - std::ranges::count(file.text, '=')) : file.text.size();
        entries.push_back(Json { { "path", file.path }, { "mode", "100644" }, { "type", "blob" },
            { "sha", object_id(file.text) }, { "size", size } });
    }
    std::sort(entries.begin(), entries.end(), [](const Json& a, const Json& b) { return a["path"] < b["path"]; });
    return Json { { "sha", snapshot.tree_sha }, { "truncated", false }, { "tree", entries } };
}

std::optional<CannedResponse> repository_pull_requests(const Call& call, const std::string& repository)
{
    const Data& d = world_data();
    if (match(call, "GET", "github/repos/{}/{}/pr")) {
        std::string state = call.param("state").value_or("open");
        Json items = Json::array();
        for (const Json& item : d.pull_request_items) {
            if (full_name(item["repository"]) != repository)
                continue;
            bool merged = item.contains("merged_at") && !item["merged_at"].is_null();
            std::string item_state = item["state"] == "open" ? "open" : (merged ? "merged" : "closed");
            if (item_state != state)
                continue;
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
        for (const auto& [number, pr] : d.pull_requests) {
            if (full_name(pr.details["repository"]) == repository && pr.details["head_ref_name"] == branch)
                return json_answer(Json { { "pullRequest", *d.pull_request_item(number) } });
        }
        return json_answer(Json { { "pullRequest", nullptr } });
    }
    return std::nullopt;
}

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

std::optional<CannedResponse> issues(const Call& call, const std::string& repository)
{
    const Data& d = world_data();
    if (repository != "acme/widgets") {
        if (match(call, "GET", "github/repos/{}/{}/issues"))
            return json_answer(page_envelope("issues", "issueCount", Json::array(), page_of(call)));
        return std::nullopt;
    }
    if (match(call, "GET", "github/repos/{}/{}/issues")) {
        std::string state = call.param("state").value_or("open");
        Json items = Json::array();
        for (const Json& item : d.issue_items) {
            if (item["state"] != state)
                continue;
            if (!has_label(item, call.params("label"))
                || !login_matches(call.params("author"), item_author(item, "user")))
                continue;
            items.push_back(item);
        }
        return json_answer(page_envelope("issues", "issueCount", items, page_of(call)));
    }
    auto captures = match(call, call.method, "github/repos/{}/{}/issues/{...}");
    if (!captures)
        return std::nullopt;
    std::vector<std::string> rest = split((*captures)[2], '/');
    auto n = number(rest[0]);
    // A pull request's conversation comments are issue comments on its number.
    bool is_issue = n && d.issue_item(*n);
    bool is_pull_request
        = n && d.pull_requests.contains(*n) && full_name(d.pull_requests.at(*n).details["repository"]) == repository;
    if (!is_issue && !is_pull_request)
        return not_found();
    auto body = call.json_body().value_or(Json::object());
    if (!body.is_object())
        body = Json::object();
    auto comments_it = d.issue_comments.find(*n);
    Json comments = comments_it != d.issue_comments.end() ? comments_it->second : Json::array();

    if (rest.size() == 1 && call.method == "GET" && is_issue) {
        const Json& item = *d.issue_item(*n);
        Json text = *n == 17 ? Json(std::string(data::kIssueBody17)) : Json(nullptr);
        return json_answer(Json { { "issue", issue_details(item, comments, text) } });
    }
    if (rest.size() == 1 && call.method == "PATCH" && is_issue) {
        if (!body["body"].is_string())
            return error_answer(422, "Missing body");
        return json_answer(Json { { "issue",
            Json { { "id", (*d.issue_item(*n))["id"] }, { "number", *n }, { "body", body["body"] },
                { "updated_at", "2025-03-05T17:30:00Z" } } } });
    }
    if (rest.size() == 2 && rest[1] == "comments" && call.method == "POST") {
        if (!body["body"].is_string())
            return error_answer(422, "Missing body");
        return json_answer(Json { { "comment",
                               Json { { "id", 8103 }, { "body", body["body"] },
                                   { "created_at", "2025-03-05T17:35:00Z" }, { "updated_at", "2025-03-05T17:35:00Z" },
                                   { "user", Json { { "login", kLogin }, { "name", "Mira Devlin" } } } } } },
            201);
    }
    if (rest.size() == 3 && rest[1] == "comments") {
        auto id = number(rest[2]);
        const Json* comment = id ? find_by_id(comments, *id) : nullptr;
        if (!comment)
            return not_found();
        if (call.method == "DELETE")
            return no_content();
        if (call.method == "PATCH") {
            if (!body["body"].is_string())
                return error_answer(422, "Missing body");
            Json edited = *comment;
            edited["body"] = body["body"];
            edited["updated_at"] = "2025-03-05T17:40:00Z";
            return json_answer(Json { { "comment", edited } });
        }
    }
    return std::nullopt;
}

std::optional<CannedResponse> repositories(const Call& call)
{
    const Data& d = world_data();
    if (match(call, "GET", "github/repos/me"))
        return json_answer(Json { { "repositories", d.user_repositories } });
    if (call.segments.size() < 4 || call.segments[0] != "github" || call.segments[1] != "repos")
        return std::nullopt;
    std::string repository = call.segments[2] + "/" + call.segments[3];
    if (!d.repositories.contains(repository))
        return not_found();
    if (match(call, "GET", "github/repos/{}/{}"))
        return json_answer(d.repositories.at(repository));
    if (match(call, "GET", "github/repos/{}/{}/branches"))
        return json_answer(d.branches.at(repository));
    if (match(call, "GET", "github/repos/{}/{}/readme")) {
        const auto& readme = d.readmes.at(repository);
        std::string ref = call.param("ref").value_or("main");
        if (!readme || !d.snapshot(repository, ref))
            return not_found();
        return json_answer(Json { { "path", "README.md" }, { "content", *readme } });
    }
    if (auto captures = match(call, "GET", "github/repos/{}/{}/trees/{...}")) {
        if (call.param("recursive") != "1")
            return error_answer(400, "Only recursive trees are served");
        const Snapshot* snapshot = d.snapshot(repository, (*captures)[2]);
        return snapshot ? json_answer(tree_of(*snapshot)) : not_found();
    }
    if (auto answer = repository_pull_requests(call, repository))
        return answer;
    return issues(call, repository);
}

std::optional<CannedResponse> files(const Call& call)
{
    const Data& d = world_data();
    bool asset = static_cast<bool>(match(call, "GET", "github/file/asset"));
    if (asset || match(call, "GET", "github/file")) {
        auto org = call.param("org");
        auto repo = call.param("repo");
        auto path = call.param("path");
        auto ref = call.param("ref");
        if (!org || !repo || !path || !ref)
            return error_answer(400, "Expected org, repo, path and ref");
        const Snapshot* snapshot = d.snapshot(*org + "/" + *repo, *ref);
        const FileVersion* file = snapshot ? snapshot->find(*path) : nullptr;
        if (!file)
            return not_found();
        if (asset)
            return json_answer(Json { { "contentBase64", file->binary ? file->text : base64(file->text) } });
        return json_answer(Json { { "content", file->binary ? Json(nullptr) : Json(file->text) } });
    }
    if (match(call, "GET", "github/asset/resolve")) {
        static constexpr std::string_view kPrefix = "https://github.com/user-attachments/assets/";
        std::string url = call.param("url").value_or("");
        if (!url.starts_with(kPrefix) || url.size() == kPrefix.size())
            return error_answer(422, "Not a GitHub user attachment");
        return json_answer(Json {
            { "url", "https://attachments.example.com/1000002/" + url.substr(kPrefix.size()) + ".png?sig=abc123" } });
    }
    return std::nullopt;
}

std::optional<CannedResponse> notifications(const Call& call)
{
    const Data& d = world_data();
    if (match(call, "GET", "github/notifications"))
        return json_answer(Json { { "notifications", d.notifications } });
    auto read = match(call, "PATCH", "github/notifications/{}/read");
    auto done = match(call, "DELETE", "github/notifications/{}/done");
    if (!read && !done)
        return std::nullopt;
    const std::string& id = read ? (*read)[0] : (*done)[0];
    for (const Json& notification : d.notifications) {
        if (notification["id"] == id)
            return no_content();
    }
    return not_found();
}

} // namespace

CannedResponse answer(const RecordedRequest& request)
{
    Call call = make_call(request);
    for (auto family : { account, search, pull_request, repositories, files, notifications }) {
        if (family != account && !call.has_token)
            continue;
        if (auto answer = family(call))
            return *answer;
    }
    if (!call.has_token)
        return error_answer(401, "unauthorized");
    return not_found();
}

CannedResponse answer(std::string_view method, std::string_view target, std::string_view body)
{
    RecordedRequest request;
    request.body = std::string(body);
    request.method = std::string(method);
    auto question = target.find('?');
    request.path = std::string(target.substr(0, question));
    if (question != std::string_view::npos)
        request.query = std::string(target.substr(question + 1));
    request.headers.emplace_back("Authorization", "Bearer " + std::string(kToken));
    return answer(request);
}

} // namespace test_support::world
