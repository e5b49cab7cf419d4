#pragma once

// One saved pull-request list as the configuration database keeps it.

#include <string>

namespace workspace::config {

// Stand-in: the saved-list record of the pull-request search filters. Until that record
// and its JSON reader and writer exist, the filters travel as their JSON text; the store
// keeps rows whose text is well-formed JSON and trims `id` and `name`.
struct StoredPullRequestTab {
    std::string id;
    std::string name;
    std::string filters_json;

    bool operator==(const StoredPullRequestTab&) const = default;
};

} // namespace workspace::config
