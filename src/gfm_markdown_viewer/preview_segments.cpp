/*
 * Finds links to line ranges of files on the GitHub web host, and splits a markdown text into
 * stretches of markdown and preview cards. Extraction cuts candidates out of free text at white
 * space, strips the punctuation around them and passes each to the reference parser, which alone
 * decides what counts as a reference. Splitting never calls that parser: a line becomes a card
 * only when the URL written on it is a key of the caller's previews, character for character. The
 * functions share no state, and the results own their strings, so they may outlive the text.
 */
#include "gfm_markdown_viewer/preview_segments.h"

#include "gfm_markdown_viewer/github_host.h"
#include "gfm_markdown_viewer/text_util.h"

#include <charconv>
#include <set>

namespace gfm_markdown_viewer {
namespace {

// A line number: a run of ASCII digits at the start of `text`, not empty, not
// overflowing and not 0. `consumed` is the length of the run.
std::optional<std::uint64_t> read_line_number(std::string_view text, std::size_t& consumed)
{
    consumed = 0;
    while (consumed < text.size() && text[consumed] >= '0' && text[consumed] <= '9')
        ++consumed;
    if (consumed == 0)
        return std::nullopt;
    std::uint64_t value = 0;
    // The run holds digits only, so the one error left is a value that does not fit 64 bits, such
    // as 18446744073709551616.
    const auto [end, error] = std::from_chars(text.data(), text.data() + consumed, value);
    if (error != std::errc() || value == 0)
        return std::nullopt;
    return value;
}

// What follows the host and its slash, as a view into `url`; it may be empty. Demanding the slash
// rejects longer host names that merely begin with the expected one. The comparison is
// case-sensitive.
std::optional<std::string_view> strip_host_prefix(std::string_view url)
{
    for (const std::string_view scheme : { "https://", "http://" }) {
        if (!url.starts_with(scheme))
            continue;
        auto rest = url.substr(scheme.size());
        if (rest.starts_with(kGithubWebHost) && rest.substr(kGithubWebHost.size()).starts_with('/'))
            return rest.substr(kGithubWebHost.size() + 1);
    }
    return std::nullopt;
}

// Both ends belong to the range: start is at least 1 and never above end, and a single line has
// the two equal.
struct LineRange {
    std::uint64_t start;
    std::uint64_t end;
};

// Reads the part after '#': "L10" gives 10 to 10, "L10-L20" and "L10-20" give 10 to 20, and
// "L20-L10" is put in order as 10 to 20. After the first number only '-' may follow, so "L10C3" is
// no range, and neither is "L10-".
std::optional<LineRange> parse_line_fragment(std::string_view fragment)
{
    if (!fragment.starts_with('L'))
        return std::nullopt;
    fragment.remove_prefix(1);
    std::size_t consumed = 0;
    const auto first = read_line_number(fragment, consumed);
    if (!first)
        return std::nullopt;
    fragment.remove_prefix(consumed);
    std::uint64_t second = *first;
    if (!fragment.empty()) {
        if (fragment.front() != '-')
            return std::nullopt;
        fragment.remove_prefix(1);
        if (fragment.starts_with('L'))
            fragment.remove_prefix(1);
        const auto number = read_line_number(fragment, consumed);
        if (!number)
            return std::nullopt;
        second = *number; // anything after the second number is ignored
    }
    return LineRange { std::min(*first, second), std::max(*first, second) };
}

bool is_stripped_edge(char c)
{
    return c == '"' || c == '\'' || c == '(' || c == ')' || c == ',' || c == ';' || c == '<' || c == '>' || c == '['
        || c == ']';
}

// A candidate ends at the next white-space character or the end of the text.
std::size_t candidate_end(std::string_view text, std::size_t pos)
{
    // Steps by whole code points, so that white space encoded in several bytes also ends a
    // candidate.
    while (pos < text.size()) {
        const auto decoded = decode_utf8(text, pos);
        if (is_unicode_whitespace(decoded.code_point))
            return pos;
        pos += decoded.length;
    }
    return pos;
}

std::string_view strip_candidate(std::string_view candidate)
{
    while (!candidate.empty() && is_stripped_edge(candidate.front()))
        candidate.remove_prefix(1);
    while (!candidate.empty() && is_stripped_edge(candidate.back()))
        candidate.remove_suffix(1);
    while (!candidate.empty() && candidate.back() == '.')
        candidate.remove_suffix(1);
    return candidate;
}

// The pointer refers into `previews` and is valid only while that entry stays in the map.
const GithubCodeReferencePreview* find_preview(const CodeReferencePreviews& previews, std::string_view key)
{
    const auto it = previews.find(key);
    return it == previews.end() ? nullptr : &it->second;
}

// The preview a whole line stands for, if it holds nothing but a URL with a preview.
const GithubCodeReferencePreview* preview_for_line(std::string_view line, const CodeReferencePreviews& previews)
{
    const auto trimmed = trim_unicode(line);
    if (trimmed.empty())
        return nullptr;
    if (trimmed.size() >= 2 && trimmed.front() == '<' && trimmed.back() == '>')
        return find_preview(previews, trimmed.substr(1, trimmed.size() - 2));
    if (trimmed.front() == '[' && trimmed.back() == ')') {
        const auto arrow = trimmed.find("](");
        if (arrow != std::string_view::npos) {
            // The closing bracket is the last character and lies after "](", so the length cannot
            // wrap: in "[a](b)" the arrow is at 2 and the target is 6 - 1 - 4 = 1 character. A
            // link title would be part of the target, and the lookup would then miss.
            const auto target = trimmed.substr(arrow + 2, trimmed.size() - 1 - (arrow + 2));
            if (const auto* preview = find_preview(previews, target))
                return preview;
        }
    }
    return find_preview(previews, trimmed);
}

} // namespace

std::optional<GithubBlobLineReference> parse_github_blob_line_reference(std::string_view text)
{
    const auto url = trim_unicode(text);
    const auto rest = strip_host_prefix(url);
    if (!rest)
        return std::nullopt;
    const auto hash = rest->find('#');
    if (hash == std::string_view::npos)
        return std::nullopt;
    auto path_part = rest->substr(0, hash);
    path_part = path_part.substr(0, path_part.find('?'));
    const auto range = parse_line_fragment(rest->substr(hash + 1));
    if (!range)
        return std::nullopt;

    constexpr std::string_view kBlob = "/blob/";
    // The first match splits the path, so a later "/blob/" stays in the file's path. Exactly one
    // slash may stand before it, between owner and repository.
    const auto blob = path_part.find(kBlob);
    if (blob == std::string_view::npos)
        return std::nullopt;
    const auto repo_part = path_part.substr(0, blob);
    const auto slash = repo_part.find('/');
    if (slash == std::string_view::npos || repo_part.find('/', slash + 1) != std::string_view::npos)
        return std::nullopt;
    const auto owner = trim_unicode(repo_part.substr(0, slash));
    const auto repository = trim_unicode(repo_part.substr(slash + 1));
    if (owner.empty() || repository.empty())
        return std::nullopt;
    const auto after_blob = path_part.substr(blob + kBlob.size());
    const auto ref_end = after_blob.find('/');
    if (ref_end == std::string_view::npos)
        return std::nullopt;
    const auto git_ref = after_blob.substr(0, ref_end);
    const auto path = after_blob.substr(ref_end + 1);
    if (git_ref.empty() || path.empty())
        return std::nullopt;
    return GithubBlobLineReference { std::string(url), std::string(owner), std::string(repository),
        std::string(git_ref), std::string(path), range->start, range->end };
}

// References come in order of first appearance, and duplicates are judged by the exact URL: two
// spellings of the same lines are both kept.
std::vector<GithubBlobLineReference> extract_github_blob_line_references(std::string_view text)
{
    std::vector<GithubBlobLineReference> references;
    std::set<std::string, std::less<>> seen;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // One search for the common prefix: searching for each scheme on its own rescans
        // the rest of the text for the scheme that is absent, at every URL.
        const auto start = text.find("http", pos);
        if (start == std::string_view::npos)
            break;
        const auto scheme = text.substr(start);
        if (!scheme.starts_with("https://") && !scheme.starts_with("http://")) {
            pos = start + 4;
            continue;
        }
        const auto end = candidate_end(text, start);
        // Moves on before the candidate is judged, so a rejected one is not scanned again.
        pos = end;
        const auto candidate = strip_candidate(text.substr(start, end - start));
        if (candidate.empty())
            continue;
        auto reference = parse_github_blob_line_reference(candidate);
        // The set copies the URL, so moving the reference out afterwards leaves its key intact.
        if (reference && seen.insert(reference->url).second)
            references.push_back(std::move(*reference));
    }
    return references;
}

// The result is never empty: without a card it is one markdown segment holding the full text. With
// one, "a\nURL\nb" becomes markdown "a\n", the card and markdown "b"; the card's line goes,
// newline included.
std::vector<MarkdownRenderSegment> split_markdown_preview_segments(
    std::string_view text, const CodeReferencePreviews& previews)
{
    const auto whole = [&] {
        return std::vector { MarkdownRenderSegment { MarkdownRenderSegment::Markdown { std::string(text) } } };
    };
    if (text.empty() || previews.empty())
        return whole();

    std::vector<MarkdownRenderSegment> segments;
    std::string buffer;
    bool any_card = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto newline = text.find('\n', pos);
        const auto line_end = newline == std::string_view::npos ? text.size() : newline + 1;
        const auto line = text.substr(pos, line_end - pos);
        pos = line_end;
        const auto* preview = preview_for_line(line.ends_with('\n') ? line.substr(0, line.size() - 1) : line, previews);
        if (!preview) {
            buffer += line;
            continue;
        }
        any_card = true;
        if (!buffer.empty())
            segments.push_back({ MarkdownRenderSegment::Markdown { std::move(buffer) } });
        // A moved-from string has an unspecified value, so it is cleared before the next lines are
        // gathered.
        buffer.clear();
        segments.push_back({ *preview });
    }
    if (!any_card)
        return whole();
    // Empty when the text ends with a card; no empty markdown segment is added then.
    if (!buffer.empty())
        segments.push_back({ MarkdownRenderSegment::Markdown { std::move(buffer) } });
    return segments;
}

} // namespace gfm_markdown_viewer
