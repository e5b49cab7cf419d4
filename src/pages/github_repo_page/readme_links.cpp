/*
 * Turns links and image addresses found in a README into repository paths and raw-content
 * addresses, and hashes a repository and branch into a key. Link resolution first rules out what
 * belongs to the web, then walks the remaining path segment by segment on top of the README's
 * folder. The helpers cut text into views of their input, which must outlive them, and the public
 * functions return strings of their own. No state is kept between calls.
 */
#include "pages/github_repo_page/readme_links.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "workspace/core/unicode_text.h"

namespace workspace::github_repo_page {
namespace {

bool is_scheme(std::string_view text)
{
    // The casts to unsigned char matter: the character tests are undefined for negative values,
    // which bytes above 127 can be where char is signed.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front())))
        return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    return true;
}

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

std::string percent_decode(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two hex digits after the percent sign; anything else is copied as it
        // stands, so "100%" stays "100%". In "a%20b" the digits 2 and 0 give 2 * 16 + 0 = 32, a
        // space.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    // Converted only once all bytes are gathered, because one character may span several escapes,
    // as "%C3%A9" does.
    return to_utf8_lossy(bytes);
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        // Without a further separator the length comes out larger than the text, and substr cuts
        // it to the rest. Empty pieces are kept, so "a//b" gives three and an empty text gives
        // one.
        pieces.push_back(text.substr(start, at - start));
        if (at == std::string_view::npos)
            return pieces;
        start = at + 1;
    }
}

std::string_view strip_leading_slashes(std::string_view text)
{
    while (!text.empty() && text.front() == '/')
        text.remove_prefix(1);
    return text;
}

// The README's folder as segments; empty for the root or no README path.
std::vector<std::string> readme_folder_segments(const std::optional<std::string>& readme_path)
{
    // "docs/guide/README.md" gives "docs" and "guide": the part after the last slash is the file
    // and is left out.
    std::vector<std::string> segments;
    if (!readme_path)
        return segments;
    const std::string_view path = strip_leading_slashes(trim_unicode_whitespace(*readme_path));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return segments;
    for (std::string_view piece : split(path.substr(0, slash), '/')) {
        piece = trim_unicode_whitespace(piece);
        if (!piece.empty() && piece != ".")
            segments.emplace_back(piece);
    }
    return segments;
}

// FNV-1a, 64 bits.
void feed(std::uint64_t& hash, std::string_view text)
{
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    // Ends each text with a byte that UTF-8 never contains, so "ab" then "c" hashes differently
    // from "a" then "bc".
    hash ^= 0xFF;
    hash *= 0x100000001b3ull;
}

} // namespace

// From "docs/README.md", the link "../src/a%20b.cpp#L3" loses its fragment, ".." removes "docs",
// and the rest gives "src/a b.cpp".
std::optional<std::string> readme_link_repo_path(std::string_view link, const std::optional<std::string>& readme_path)
{
    const std::string_view trimmed = trim_unicode_whitespace(link);
    if (trimmed.empty() || trimmed.starts_with('#') || trimmed.starts_with("//"))
        return std::nullopt;
    // Only text before the first colon is tested as a scheme. "mailto:x" is for the web, while
    // "docs/a:b.md" is not, since "docs/a" contains a slash.
    if (const std::size_t colon = trimmed.find(':'); colon != std::string_view::npos && colon > 0)
        if (is_scheme(trimmed.substr(0, colon)))
            return std::nullopt;
    // The fragment is cut first, so a question mark inside it is gone before the query is looked
    // for.
    std::string_view path = trimmed.substr(0, trimmed.find('#'));
    path = trim_unicode_whitespace(path.substr(0, path.find('?')));
    if (path.empty() || path == "." || path == "./" || path.find('\\') != std::string_view::npos)
        return std::nullopt;

    std::vector<std::string> segments;
    if (!path.starts_with('/'))
        segments = readme_folder_segments(readme_path);
    // Tells whether the link named anything itself. From "docs/README.md", "./" followed by "."
    // adds no segment, and the README's folder alone is not a target.
    bool appended = false;
    for (std::string_view piece : split(strip_leading_slashes(path), '/')) {
        const std::string decoded = percent_decode(trim_unicode_whitespace(piece));
        if (decoded.empty() || decoded == ".")
            continue;
        // Compared after decoding, so "%2E%2E" climbs just as ".." does.
        if (decoded == "..") {
            if (segments.empty())
                return std::nullopt;
            segments.pop_back();
            continue;
        }
        segments.push_back(decoded);
        appended = true;
    }
    if (!appended || segments.empty())
        return std::nullopt;
    std::string target;
    for (const std::string& segment : segments) {
        if (!target.empty())
            target += '/';
        target += segment;
    }
    return target;
}

std::optional<std::string> readme_image_base_url(std::string_view owner, std::string_view repo,
    const std::optional<std::string>& branch, const std::optional<std::string>& readme_path)
{
    const std::string_view o = trim_unicode_whitespace(owner);
    const std::string_view r = trim_unicode_whitespace(repo);
    const std::string_view b = branch ? trim_unicode_whitespace(*branch) : std::string_view();
    if (o.empty() || r.empty() || b.empty())
        return std::nullopt;
    std::string_view path = readme_path ? trim_unicode_whitespace(*readme_path) : std::string_view();
    // A missing path counts as a README at the root, which adds no folder.
    if (path.empty())
        path = "README.md";
    path = strip_leading_slashes(path);
    std::string base
        = std::string(kRawContentBaseUrl) + std::string(o) + "/" + std::string(r) + "/" + std::string(b) + "/";
    // For "docs/README.md" on "main" the result ends in "main/docs/". The closing slash is needed:
    // resolving a relative address replaces whatever follows the last slash.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return base;
    std::string folder(path.substr(0, slash));
    std::ranges::replace(folder, '\\', '/');
    std::string_view directory = trim_unicode_whitespace(folder);
    while (!directory.empty() && directory.front() == '/')
        directory.remove_prefix(1);
    while (!directory.empty() && directory.back() == '/')
        directory.remove_suffix(1);
    if (!directory.empty() && directory != ".")
        base += std::string(directory) + "/";
    return base;
}

std::uint64_t readme_document_key(
    std::string_view owner, std::string_view repo, const std::optional<std::string>& branch)
{
    // The standard 64-bit FNV-1a starting value. The order of the feeds is part of the key, and a
    // missing branch counts as an empty one.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    feed(hash, "github-repo-readme");
    feed(hash, ascii_lowercase(owner));
    feed(hash, ascii_lowercase(repo));
    feed(hash, ascii_lowercase(branch ? *branch : std::string()));
    return hash;
}

} // namespace workspace::github_repo_page
