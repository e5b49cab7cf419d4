/*
 * Edits the token list of a filter field and computes what is offered under its input. Adding,
 * removing and hiding chosen entries share one equality that folds ASCII case, while searching
 * folds case for all of Unicode, so a search can find a name that equality treats as different.
 * The caller owns the token list, and nothing is kept between calls.
 */
#include "pages/github_shared/filter_tokens.h"

#include <algorithm>

#include "ui/text_match.h"

namespace workspace::github_shared {
namespace {

// Does not depend on the locale. Bytes of multi-byte UTF-8 characters lie outside A to Z and pass
// through unchanged.
char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool listed(std::span<const std::string> tokens, std::string_view text)
{
    return std::ranges::any_of(
        tokens, [&](const std::string& token) { return equal_ignoring_ascii_case(token, text); });
}

} // namespace

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    // Texts of different length are unequal, so "urgent" does not match "urgently".
    return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool push_filter_token(std::vector<std::string>& tokens, std::string_view text)
{
    std::string_view trimmed = ui::trim_unicode(text);
    if (trimmed.empty() || listed(tokens, trimmed))
        return false;
    // The token keeps the case it was typed in; case is ignored only when comparing.
    tokens.emplace_back(trimmed);
    return true;
}

bool remove_filter_token(std::vector<std::string>& tokens, std::string_view token)
{
    return std::erase_if(tokens, [&](const std::string& t) { return equal_ignoring_ascii_case(t, token); }) > 0;
}

std::vector<std::string> matching_name_suggestions(
    std::span<const std::string> names, std::string_view query, std::span<const std::string> chosen)
{
    // Trimmed and lower-cased once here; a blank query becomes empty and lets each name through.
    const std::string q = ui::lower_unicode(ui::trim_unicode(query));
    std::vector<std::string> out;
    for (const auto& name : names) {
        if (out.size() == kFilterSuggestionLimit)
            break;
        if (listed(chosen, name))
            continue;
        if (!q.empty() && ui::lower_unicode(name).find(q) == std::string::npos)
            continue;
        out.push_back(name);
    }
    return out;
}

std::vector<api::GithubPullRequestFilterOptionUser> matching_user_filter_suggestions(
    std::span<const api::GithubPullRequestFilterOptionUser> users, std::string_view query,
    std::span<const std::string> chosen)
{
    const std::string q = ui::lower_unicode(ui::trim_unicode(query));
    std::vector<api::GithubPullRequestFilterOptionUser> out;
    // An empty `q` is found at position 0, so a blank query offers this entry too.
    if (!listed(chosen, kMeToken) && kMeToken.find(q) != std::string_view::npos)
        out.push_back({ .login = std::string(kMeToken), .avatar_url = std::nullopt });
    std::size_t candidates = 0;
    for (const auto& user : users) {
        // Both limits are needed: "@me" takes one of the six places, leaving five for users, and
        // `candidates` also counts matches that were dropped as repeats.
        if (candidates == kFilterSuggestionLimit || out.size() == kFilterSuggestionLimit)
            break;
        if (listed(chosen, user.login))
            continue;
        if (!q.empty() && ui::lower_unicode(user.login).find(q) == std::string::npos)
            continue;
        ++candidates;
        // Compares with everything offered so far, "@me" included, so a login repeated in another
        // case appears once.
        bool offered = std::ranges::any_of(
            out, [&](const auto& entry) { return equal_ignoring_ascii_case(entry.login, user.login); });
        if (!offered)
            out.push_back(user);
    }
    return out;
}

std::string repository_token_for_enter(std::string_view typed, std::span<const std::string> suggestions)
{
    std::string_view trimmed = ui::trim_unicode(typed);
    auto exact = std::ranges::find_if(
        suggestions, [&](const std::string& name) { return equal_ignoring_ascii_case(name, trimmed); });
    if (exact != suggestions.end())
        return *exact;
    if (!suggestions.empty())
        return suggestions.front();
    // Returned untrimmed; `push_filter_token` trims when the text is added.
    return std::string(typed);
}

} // namespace workspace::github_shared
