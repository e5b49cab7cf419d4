/*
 * Builds short display texts for the repository page from loaded values, with a fixed text
 * wherever a value is missing or blank.
 */
#include "pages/github_repo_page/overview_facts.h"

#include <fmt/format.h>

#include "workspace/core/unicode_text.h"

namespace workspace::github_repo_page {

std::string repo_page_title(std::string_view owner, std::string_view repo)
{
    if (owner.empty() || repo.empty())
        return "Repository";
    return std::string(owner) + "/" + std::string(repo);
}

std::string repository_size_text(std::uint64_t kilobytes)
{
    if (kilobytes < 1024)
        return fmt::format("{} KB", kilobytes);
    // Units step by 1,024, so 1,536 gives "1.5 MB" and 2,097,152 gives "2.0 GB".
    if (kilobytes < 1024 * 1024)
        return fmt::format("{:.1f} MB", double(kilobytes) / 1024.0);
    return fmt::format("{:.1f} GB", double(kilobytes) / (1024.0 * 1024.0));
}

bool has_visible_text(const std::optional<std::string>& text)
{
    // The optional is tested first, since an empty one must not be dereferenced.
    return text && !trim_unicode_whitespace(*text).empty();
}

std::string text_or(const std::optional<std::string>& text, std::string_view fallback)
{
    return has_visible_text(text) ? *text : std::string(fallback);
}

} // namespace workspace::github_repo_page
