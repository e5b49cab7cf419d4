/*
 * Matches names and logins against a typed query and against what a list already holds, and merges
 * an added label or person into a list. The lowered names, the taken flags and the returned
 * suggestions are all indexes into the same span of option names, so they agree only while those
 * options keep their order. The query is compared with full Unicode lower-casing, while holding
 * and upserting ignore ASCII case only.
 */
#include "pages/github_pr_details_page/people_rules.h"

#include <algorithm>

#include "pages/github_pr_details_page/pr_state.h"
#include "ui/text_match.h"
#include "workspace/core/unicode_text.h"

namespace workspace::github_pr_details_page {

LoweredNames lower_names(std::span<const std::string> names)
{
    LoweredNames lowered;
    lowered.lower.reserve(names.size());
    for (const auto& name : names)
        lowered.lower.push_back(ui::lower_unicode(name));
    return lowered;
}

TakenOptions::TakenOptions(std::span<const std::string> names)
    : taken_(names.size(), false)
{
    // Options that differ only in ASCII case share a key: "Bug" at 0 and "bug" at 3 give [0, 3],
    // and one hold marks both.
    for (std::size_t i = 0; i < names.size(); ++i)
        by_key_[ascii_lowercase(names[i])].push_back(i);
}

void TakenOptions::hold(std::string_view name)
{
    if (by_key_.empty())
        return;
    auto found = by_key_.find(ascii_lowercase(name));
    if (found == by_key_.end())
        return;
    for (std::size_t i : found->second)
        taken_[i] = true;
    // A repeated name then finds nothing, and once every option is taken the map is empty and
    // later calls return before lower-casing.
    by_key_.erase(found);
}

std::vector<std::size_t> suggestion_indexes(std::span<const std::string> names, const LoweredNames& lowered,
    const std::vector<bool>& taken, std::string_view query, std::size_t limit)
{
    const std::string lower_query = ui::lower_unicode(trim_unicode_whitespace(query));
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < names.size() && found.size() < limit; ++i) {
        // An index past the end of `taken` counts as free, so an empty vector excludes nothing.
        if (i < taken.size() && taken[i])
            continue;
        // Without a lowered entry the name is matched as written.
        const std::string_view lower = i < lowered.lower.size() ? std::string_view(lowered.lower[i]) : names[i];
        if (!lower_query.empty() && lower.find(lower_query) == std::string_view::npos)
            continue;
        found.push_back(i);
    }
    return found;
}

void upsert_label(std::vector<api::GithubPullRequestLabel>& labels, api::GithubPullRequestLabel label)
{
    auto found = std::ranges::find_if(
        labels, [&](const api::GithubPullRequestLabel& l) { return equal_ignoring_ascii_case(l.name, label.name); });
    if (found != labels.end())
        *found = std::move(label);
    else
        labels.push_back(std::move(label));
}

api::GithubPullRequestFilterOptionUser find_filter_option_user(
    std::span<const api::GithubPullRequestFilterOptionUser> options, std::string_view login)
{
    for (const auto& option : options)
        if (equal_ignoring_ascii_case(option.login, login))
            return option;
    api::GithubPullRequestFilterOptionUser user;
    user.login = std::string(trim_unicode_whitespace(login));
    return user;
}

void upsert_filter_option_user(
    std::vector<api::GithubPullRequestFilterOptionUser>& users, api::GithubPullRequestFilterOptionUser user)
{
    auto found
        = std::ranges::find_if(users, [&](const auto& u) { return equal_ignoring_ascii_case(u.login, user.login); });
    if (found != users.end())
        *found = std::move(user);
    else
        users.push_back(std::move(user));
}

} // namespace workspace::github_pr_details_page
