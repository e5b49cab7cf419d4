/*
 * Picks line ranges out of a text, compares trimmed edits, recognises an authorization error and
 * bounds the length of titles. The functions keep no state, and the two title functions share one
 * byte limit.
 */
#include "pages/github_shared/text_helpers.h"

#include <algorithm>

#include "gui/text.h"
#include "ui/text_match.h"

namespace workspace::github_shared {

std::optional<std::vector<std::string>> line_snippets_from_content(
    std::string_view content, std::uint64_t start, std::uint64_t end)
{
    if (start == 0 || end == 0)
        return std::nullopt;
    std::uint64_t lo = std::min(start, end), hi = std::max(start, end);
    std::uint64_t lines = std::uint64_t(std::count(content.begin(), content.end(), '\n')) + 1;
    if (lines < lo)
        return std::nullopt;
    hi = std::min(hi, lines);
    std::vector<std::string> out;
    std::uint64_t line = 1;
    std::size_t begin = 0;
    while (line <= hi) {
        std::size_t feed = content.find('\n', begin);
        std::string_view text = content.substr(begin, feed == std::string_view::npos ? feed : feed - begin);
        if (line >= lo)
            out.emplace_back(text);
        if (feed == std::string_view::npos)
            break;
        begin = feed + 1;
        ++line;
    }
    return out;
}

std::optional<std::string> next_trimmed_text_update(std::string_view edited, std::string_view current)
{
    std::string_view next = ui::trim_unicode(edited);
    // Both sides are trimmed before comparing, but an edit down to nothing still counts as a
    // change and returns an empty string, which differs from none.
    if (next == ui::trim_unicode(current))
        return std::nullopt;
    return std::string(next);
}

bool is_unauthorized_error_message(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower.find("unauthorized") != std::string::npos;
}

std::string shown_title(std::string_view text)
{
    // A little past the cut, so that the cut sees the whole character cluster there.
    std::string shown(text.substr(0, kShownTitleMaxBytes + 64));
    gui::cut_with_ellipsis(shown, kShownTitleMaxBytes);
    return shown;
}

void bound_shown_title(std::string& text)
{
    gui::cut_with_ellipsis(text, kShownTitleMaxBytes);
}

} // namespace workspace::github_shared
