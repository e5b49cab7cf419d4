/*
 * Applies a diff hunk to a text that may hold CR LF endings. A base with no CR LF goes straight to
 * the hunk code. Otherwise the hunk is applied to an LF copy, and the result is compared line by
 * line with the original base from both ends. Lines matched there are copied from the base with
 * their ending, and the ones in between get an ending chosen by majority.
 */
#include "editor/line_endings.h"

#include <vector>

namespace editor {

namespace {

// `from` must not be empty: an empty needle is found at `at` itself, so the loop would never move
// on.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (true) {
        size_t next = text.find(from, at);
        if (next == std::string_view::npos)
            break;
        out.append(text.substr(at, next - at));
        out.append(to);
        at = next + from.size();
    }
    out.append(text.substr(at));
    return out;
}

size_t count(std::string_view text, std::string_view what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// Lines with their endings; the last one may have none.
std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string_view::npos ? text.size() : end + 1;
        out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

} // namespace

Result<std::string> apply_hunk_keeping_line_endings(
    std::string_view base, const git::diff::DiffHunk& hunk, git::diff::Direction direction)
{
    // The CR LF count decides three things: whether the LF detour is needed, how much extra room
    // to reserve, and the majority ending.
    size_t crlf = count(base, "\r\n");
    if (crlf == 0)
        return git::diff::apply_hunk_to_text(base, hunk, direction);
    std::string plain = replace_all(base, "\r\n", "\n");
    std::string result = TRY(git::diff::apply_hunk_to_text(plain, hunk, direction));
    // Lines the hunk left alone keep their own ending (a file may mix them); the lines
    // it wrote take the ending most of the base's lines have.
    std::vector<std::string_view> before = split_lines(base);
    std::vector<std::string_view> after = split_lines(result);
    // CR LF is tested first because such a line also ends in LF, and taking off one character
    // would leave the CR in the comparison.
    auto stripped = [](std::string_view line) {
        return line.ends_with("\r\n") ? line.substr(0, line.size() - 2)
            : line.ends_with('\n')    ? line.substr(0, line.size() - 1)
                                      : line;
    };
    size_t prefix = 0;
    // Whether a line has an ending at all must match too, so a last line without one never counts
    // as equal to the same text with one.
    while (prefix < before.size() && prefix < after.size() && stripped(before[prefix]) == stripped(after[prefix])
        && before[prefix].ends_with('\n') == after[prefix].ends_with('\n'))
        ++prefix;
    size_t suffix = 0;
    // Both limits leave out the prefix, so no line is matched from both ends. Base "a a" against
    // result "a" gives prefix 1 and suffix 0.
    while (suffix < before.size() - prefix && suffix < after.size() - prefix
        && stripped(before[before.size() - 1 - suffix]) == stripped(after[after.size() - 1 - suffix])
        && before[before.size() - 1 - suffix].ends_with('\n') == after[after.size() - 1 - suffix].ends_with('\n'))
        ++suffix;
    // The LF count includes the CR LF lines, and a tie goes to CR LF: 2 of 4 endings gives 4 >= 4.
    bool mostly_crlf = crlf * 2 >= count(base, "\n");
    std::string out;
    out.reserve(result.size() + crlf);
    for (size_t i = 0; i < after.size(); ++i) {
        std::string_view line = after[i];
        if (i < prefix) {
            out.append(before[i]);
        } else if (i >= after.size() - suffix) {
            out.append(before[before.size() - (after.size() - i)]);
        } else if (mostly_crlf && line.ends_with('\n')) {
            out.append(line.substr(0, line.size() - 1));
            out.append("\r\n");
        } else {
            // Reached when LF is the majority, and for a written last line that has no ending,
            // which must not gain one.
            out.append(line);
        }
    }
    return out;
}

} // namespace editor
