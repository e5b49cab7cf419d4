/*
 * Reads an address in two passes. The path must start with a known prefix, loses fragment and
 * query, and is split into owner, repository and remaining segments; the fragment is read
 * separately from the original text, because the split has dropped it. The pull-request reader
 * gets the first try, then the issue reader, and what neither claims becomes a repository view.
 * Both readers take the parts by reference and move out of them only when they return an action,
 * so a refusal leaves them whole for the next step.
 */
#include "ui/github_url.h"

#include <algorithm>
#include <cstdint>

#include "ui/text_match.h"

namespace ui::github_url {

using command_palette::CommandPaletteAction;
using command_palette::GithubUrlTarget;

namespace {

constexpr std::string_view kPrefixes[] = { "https://github.com/", "http://github.com/", "github.com/" };

// The trimmed text after the first "#" of the whole text; none without one.
std::optional<std::string_view> fragment_of(std::string_view text)
{
    auto hash = text.find('#');
    if (hash == std::string_view::npos)
        return std::nullopt;
    return trim_unicode(text.substr(hash + 1));
}

// "discussion_r1234" or "r77" → the id; leading digits only, the rest ignored.
std::optional<std::uint64_t> review_comment_id(std::string_view text)
{
    auto fragment = fragment_of(text);
    if (!fragment)
        return std::nullopt;
    std::string_view rest = *fragment;
    // A fragment such as "readme" passes the "r" test too, but leaves no leading digits and is
    // turned down below.
    if (rest.starts_with("discussion_r"))
        rest.remove_prefix(12);
    else if (rest.starts_with('r'))
        rest.remove_prefix(1);
    else
        return std::nullopt;
    auto digits_end = std::ranges::find_if(rest, [](char c) { return c < '0' || c > '9'; });
    auto digits = rest.substr(0, std::size_t(digits_end - rest.begin()));
    if (digits.empty())
        return std::nullopt;
    return parse_unsigned_decimal(digits);
}

// "issuecomment-99" → 99; the whole rest must be a number.
std::optional<std::uint64_t> issue_comment_id(std::string_view text)
{
    auto fragment = fragment_of(text);
    constexpr std::string_view kPrefix = "issuecomment-";
    if (!fragment || !fragment->starts_with(kPrefix) || fragment->size() == kPrefix.size())
        return std::nullopt;
    return parse_unsigned_decimal(fragment->substr(kPrefix.size()));
}

CommandPaletteAction repository_view(GithubRepositoryParts parts, GithubUrlTarget target,
    std::optional<std::uint64_t> number = std::nullopt, std::optional<std::uint64_t> comment = std::nullopt)
{
    return CommandPaletteAction::OpenGithubRepository { std::move(parts.owner), std::move(parts.repo), target, number,
        comment };
}

std::optional<CommandPaletteAction> pull_request(GithubRepositoryParts& parts, std::string_view text)
{
    const auto& rest = parts.rest;
    if (rest.size() < 2 || rest[0] != "pull")
        return std::nullopt;
    auto number = parse_unsigned_decimal(rest[1]);
    if (!number)
        return std::nullopt;
    auto comment = review_comment_id(text);
    // Worked out before the parts are moved from, because `rest` refers into them.
    bool files_view = rest.size() > 2 && (rest[2] == "files" || rest[2] == "changes");
    // An unknown third segment, as in pull/42/commits, falls back to the repository view unless
    // the fragment names a review comment: pull/42/commits#r77 still yields pull request 42 with
    // its files view on and comment 77.
    if (rest.size() > 2 && !files_view && !comment)
        return repository_view(std::move(parts), GithubUrlTarget::Repository);
    return CommandPaletteAction::OpenGithubPullRequest { std::move(parts.owner), std::move(parts.repo), *number,
        files_view || comment.has_value(), comment };
}

std::optional<CommandPaletteAction> issue(GithubRepositoryParts& parts, std::string_view text)
{
    if (parts.rest.size() < 2 || parts.rest[0] != "issues")
        return std::nullopt;
    auto number = parse_unsigned_decimal(parts.rest[1]);
    if (!number)
        return std::nullopt;
    // A fragment that does not parse costs only the comment; the issue number stands.
    auto comment = issue_comment_id(text);
    return repository_view(std::move(parts), GithubUrlTarget::Issues, number, comment);
}

} // namespace

bool is_valid_github_name(std::string_view name)
{
    // Both dot names consist of allowed characters, so the test below would let them through.
    if (name.empty() || name == "." || name == "..")
        return false;
    // Compares with ASCII ranges, so the result does not depend on the locale and the bytes of a
    // multi-byte UTF-8 character fail.
    return std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
            || c == '-';
    });
}

std::optional<GithubRepositoryParts> parse_github_repository_parts(std::string_view text)
{
    std::string_view rest = trim_unicode(text);
    // Case-sensitive; the slash that ends each prefix keeps a longer host name from matching.
    auto prefix = std::ranges::find_if(kPrefixes, [&](std::string_view p) { return rest.starts_with(p); });
    if (prefix == std::end(kPrefixes))
        return std::nullopt;
    rest.remove_prefix(prefix->size());
    // Without a "#", find gives npos and substr keeps the whole text; the same holds for "?"
    // below.
    rest = rest.substr(0, rest.find('#'));
    rest = rest.substr(0, rest.find('?'));

    std::vector<std::string> segments;
    // For "o//r/" the slices are "o", "" and "r": the empty one is skipped, and after the last
    // slash nothing is left to read.
    while (!rest.empty()) {
        auto slash = rest.find('/');
        auto segment = trim_unicode(rest.substr(0, slash));
        if (!segment.empty())
            segments.emplace_back(segment);
        rest = slash == std::string_view::npos ? std::string_view {} : rest.substr(slash + 1);
    }
    if (segments.size() < 2 || !is_valid_github_name(segments[0]) || !is_valid_github_name(segments[1]))
        return std::nullopt;
    GithubRepositoryParts parts { std::move(segments[0]), std::move(segments[1]), {} };
    parts.rest.assign(std::make_move_iterator(segments.begin() + 2), std::make_move_iterator(segments.end()));
    return parts;
}

std::optional<CommandPaletteAction> parse_github_url_action(std::string_view text)
{
    auto parts = parse_github_repository_parts(text);
    if (!parts)
        return std::nullopt;
    if (auto action = pull_request(*parts, text))
        return action;
    if (auto action = issue(*parts, text))
        return action;
    GithubUrlTarget target = GithubUrlTarget::Repository;
    // Also reached by issues/new: "new" is no number, so the issue reader refused it and the view
    // carries none.
    if (!parts->rest.empty() && parts->rest[0] == "issues")
        target = GithubUrlTarget::Issues;
    else if (!parts->rest.empty() && parts->rest[0] == "pulls")
        target = GithubUrlTarget::PullRequests;
    return repository_view(std::move(*parts), target);
}

} // namespace ui::github_url
