#pragma once

// The fake backend's world as data, and the World that answers requests from it. Only the
// fake backend includes this; tests use fake_backend.h.

#include "tests/support/fake_backend/fake_backend.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>

namespace test_support::world {

using Json = nlohmann::ordered_json;

struct FileVersion {
    // The bytes; for a binary file their base64.
    std::string text;
    bool binary = false;
};

// The files of a repository at one commit: those of `parent` changed by `files`, where
// an absent version means removed. Layers keep a long history of a big tree cheap.
struct Snapshot {
    std::string tree_sha;
    std::shared_ptr<const Snapshot> parent;
    std::map<std::string, std::optional<FileVersion>> files;

    const FileVersion* find(const std::string& path) const;
    // Every file, by path.
    std::map<std::string, const FileVersion*> all_files() const;
};

struct Repository {
    Json details;
    Json branches = Json::array();
    std::optional<std::string> readme;
    // Branch names and commits the files are known at.
    std::map<std::string, std::shared_ptr<const Snapshot>> refs;
};

struct PullRequestWorld {
    Json details;
    Json files = Json::array();
    Json commits = Json::array();
    Json reviews = Json::array();
    Json review_comments = Json::array();
    // The conversation: also what the issue-comment endpoints read and write for its number.
    Json issue_comments = Json::array();
    Json checks;
    Json readiness;
    // The file names a commit changed, for the files of one commit.
    std::map<std::string, std::set<std::string>> commit_files;
};

// "owner/repo" and a pull-request or issue number.
using Number = std::pair<std::string, std::uint64_t>;

struct Data {
    Json user;
    // List items, newest update first.
    Json pull_request_items = Json::array();
    std::map<Number, PullRequestWorld> pull_requests;
    Json issue_items = Json::array();
    std::map<Number, Json> issue_bodies;
    std::map<Number, Json> issue_comments;
    std::map<std::string, Repository> repositories;
    Json notifications = Json::array();
    Json user_repositories = Json::array();
    Json filter_options;

    // Writes change the world only when it keeps them; the ids its next new records get.
    bool keeps_writes = false;
    std::uint64_t next_issue_comment_id = 8103;
    std::uint64_t next_review_id = 7004;
    std::uint64_t next_review_comment_id = 9004;

    // Trees as served, made once: a big one takes a while to build.
    mutable std::mutex tree_cache_mutex;
    mutable std::map<const Snapshot*, std::shared_ptr<const std::string>> tree_cache;

    const Snapshot* snapshot(const std::string& repository, const std::string& ref) const;
    Json* pull_request_item(const Number& number);
    Json* issue_item(const Number& number);
};

// The hand-written example world (acme/widgets, acme/gadgets).
std::unique_ptr<Data> make_fixed_data();
// A generated world of the sizes in fake_backend.h's `large` namespace.
std::unique_ptr<Data> make_large_data();

// Helpers shared by the world's builders and its answers.
std::string object_id(std::string_view text);
std::string full_name(const Json& repository);
Json empty_checks(const Json& head_sha);
Json readiness(const Json& head_sha, const char* status, const char* message, bool can_merge);

// Answers requests from one Data; reads run side by side, writes one at a time.
class World {
public:
    explicit World(std::unique_ptr<Data> data);
    CannedResponse answer(const RecordedRequest& request);

private:
    std::unique_ptr<Data> data_;
    std::shared_mutex mutex_;
};

} // namespace test_support::world
