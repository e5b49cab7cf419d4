/*
 * Cuts a text line by line into markdown and raw details blocks, leaving both to be parsed
 * elsewhere. The outer loop buffers ordinary lines until an opening tag outside fenced code,
 * flushes them, then collects lines while tracking nesting depth until the block closes. Whatever
 * follows the closing tag on its line goes back through the loop as a line of its own. The
 * collected lines are then joined and split into summary and body. Lines are views into the
 * caller's text, which must outlive the loop; the segments own their strings.
 */
#include "gfm_markdown_viewer/parse_details.h"

#include "gfm_markdown_viewer/parse.h"
#include "gfm_markdown_viewer/text_util.h"

#include <algorithm>
#include <utility>

namespace gfm_markdown_viewer {
namespace {

// The views leave out the line break and a '\r' before it, so joining with '\n' later normalizes
// the breaks. A text ending in '\n' yields no empty last line: "a\n" gives one line.
std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto newline = text.find('\n', pos);
        if (newline == std::string_view::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        auto line = text.substr(pos, newline - pos);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        pos = newline + 1;
    }
    return lines;
}

// The segment for the collected lines of one details block.
Segment details_block_segment(const std::vector<std::string_view>& collected, bool open)
{
    std::string block;
    for (std::size_t i = 0; i < collected.size(); ++i) {
        if (i > 0)
            block.push_back('\n');
        block.append(collected[i]);
    }
    // The opening tag may have run over several lines, so its '>' is looked for in the joined
    // block. Without one there is no body to cut, and the block stays markdown.
    const auto tag_start = find_ignoring_ascii_case(block, "<details");
    const auto tag_end = tag_start == std::string::npos ? std::string::npos : block.find('>', tag_start);
    if (tag_end == std::string::npos)
        return MarkdownSegment { std::move(block) };
    // A block that ran to the end of the text unclosed has its body end there too.
    const auto end = find_last_details_close_end(block).value_or(block.size());
    // Keeps the length computed below from wrapping around.
    if (end <= tag_end)
        return MarkdownSegment { std::move(block) };
    // The body keeps its closing tag: in "<details>a</details>" tag_end is 8 and end is 20, so
    // "a</details>" is passed on.
    auto split = extract_summary(std::string_view(block).substr(tag_end + 1, end - tag_end - 1));
    return DetailsSegment { std::move(split.remaining), std::move(split.summary), open };
}

} // namespace

std::vector<Segment> split_segments(std::string_view text)
{
    const auto lines = split_lines(text);
    std::vector<Segment> segments;
    std::string buffer;
    FenceState fence;
    std::optional<std::string_view> pending;
    std::size_t next = 0;
    const auto flush = [&] {
        if (!buffer.empty())
            segments.push_back(MarkdownSegment { std::exchange(buffer, {}) });
    };
    while (pending || next < lines.size()) {
        // A pending tail comes before the next line, which keeps the text in order and lets a
        // second block on the same line be found.
        const std::string_view line = pending ? *std::exchange(pending, std::nullopt) : lines[next++];
        // The state must be updated before the search, so that a line opening a fence already
        // counts as code.
        update_fence_state(line, fence);
        const auto at = fence.is_open() ? std::string_view::npos : find_ignoring_ascii_case(line, "<details");
        if (at == std::string_view::npos) {
            buffer.append(line);
            buffer.push_back('\n');
            continue;
        }
        if (at > 0) {
            buffer.append(line.substr(0, at));
            buffer.push_back('\n');
        }
        // The markdown before the block must be stored first, as segments keep the order of the
        // text.
        flush();
        const auto rest = line.substr(at);
        const bool open = has_open_attribute(rest);
        std::vector<std::string_view> collected;
        // The block has a fence state of its own: a closing tag shown inside fenced code must not
        // end the block.
        FenceState inner_fence;
        auto split = split_details_line(rest, 0);
        collected.push_back(split.head);
        if (split.depth == 0)
            pending = split.tail;
        while (split.depth != 0 && next < lines.size()) {
            const auto inner = lines[next++];
            update_fence_state(inner, inner_fence);
            if (inner_fence.is_open()) {
                collected.push_back(inner);
                continue;
            }
            split = split_details_line(inner, split.depth);
            collected.push_back(split.head);
            if (split.depth == 0)
                pending = split.tail;
        }
        segments.push_back(details_block_segment(collected, open));
    }
    flush();
    return segments;
}

// ---- pre-pass steps ----

void update_fence_state(std::string_view line, FenceState& state)
{
    const auto rest = trim_unicode_start(line);
    if (rest.empty() || (rest.front() != '`' && rest.front() != '~'))
        return;
    const char character = rest.front();
    // A line made of the fence character alone has no other character to find, so its whole length
    // is the run.
    const auto run = std::min(rest.find_first_not_of(character), rest.size());
    if (run < 3)
        return;
    if (!state.is_open()) {
        state = FenceState { character, run };
        return;
    }
    // A fence opened with four backticks is not closed by three, nor by tildes, so code may itself
    // show shorter fences.
    if (character == state.character && run >= state.length)
        state = FenceState {};
}

// Walks the tags from left to right, whichever comes first. From depth 0,
// "<details><details></details>x</details>y" goes 1, 2, 1, 0 and splits before "y"; a line that
// leaves the block open is returned whole with the depth to carry into the next line.
DetailsLineSplit split_details_line(std::string_view line, std::size_t depth)
{
    constexpr std::string_view kOpen = "<details";
    constexpr std::string_view kClose = "</details";
    std::size_t pos = 0;
    while (true) {
        const auto open = find_ignoring_ascii_case(line, kOpen, pos);
        const auto close = find_ignoring_ascii_case(line, kClose, pos);
        if (open != std::string_view::npos && (close == std::string_view::npos || open < close)) {
            ++depth;
            pos = open + kOpen.size();
            continue;
        }
        if (close == std::string_view::npos)
            return { line, std::nullopt, depth };
        const auto gt = line.find('>', close);
        // A closing tag without its '>' on this line ends right after the name.
        const auto end = gt == std::string_view::npos ? close + kClose.size() : gt + 1;
        if (depth >= 2) {
            --depth;
            pos = end;
            continue;
        }
        const auto tail = line.substr(end);
        return { line.substr(0, end), tail.empty() ? std::nullopt : std::optional(tail), 0 };
    }
}

// Compares whole words up to the first '>', so "<details open>" and "OPEN=''" count but "opened"
// does not.
bool has_open_attribute(std::string_view text)
{
    const auto gt = text.find('>');
    if (gt == std::string_view::npos)
        return false;
    const std::string lowered = ascii_lower(text.substr(0, gt));
    std::string_view rest = lowered;
    while (!rest.empty()) {
        rest = trim_unicode_start(rest);
        std::size_t end = 0;
        while (end < rest.size()) {
            const auto decoded = decode_utf8(rest, end);
            if (is_unicode_whitespace(decoded.code_point))
                break;
            end += decoded.length;
        }
        const auto piece = rest.substr(0, end);
        if (piece == "open" || piece.starts_with("open="))
            return true;
        rest = rest.substr(end);
    }
    return false;
}

// Gives the offset just past the '>' of the last complete closing tag. In "a</details>b</details"
// the second tag has no '>', so the result is 11.
std::optional<std::size_t> find_last_details_close_end(std::string_view text)
{
    constexpr std::string_view kClose = "</details";
    const auto first = find_ignoring_ascii_case(text, kClose);
    if (first == std::string_view::npos)
        return std::nullopt;
    const auto first_gt = text.find('>', first);
    if (first_gt == std::string_view::npos)
        return std::nullopt;
    std::size_t end = first_gt + 1;
    while (true) {
        const auto close = find_ignoring_ascii_case(text, kClose, end);
        if (close == std::string_view::npos)
            return end;
        const auto gt = text.find('>', close);
        if (gt == std::string_view::npos)
            return end;
        end = gt + 1;
    }
}

SummarySplit extract_summary(std::string_view text)
{
    constexpr std::string_view kClose = "</summary>";
    const auto open = find_ignoring_ascii_case(text, "<summary");
    // A failed search hands its npos on to the next step, so one test at the end covers a missing
    // opening tag, '>' or closing tag.
    const auto gt = open == std::string_view::npos ? open : text.find('>', open);
    const auto close = gt == std::string_view::npos ? gt : find_ignoring_ascii_case(text, kClose, gt);
    if (close == std::string_view::npos)
        return { std::nullopt, std::string(text) };
    // What stood on either side of the summary is joined: "x<summary>T</summary>y" gives the
    // summary "T" and the rest "xy".
    std::string remaining(text.substr(0, open));
    remaining.append(text.substr(close + kClose.size()));
    return { std::string(text.substr(gt + 1, close - gt - 1)), std::move(remaining) };
}

} // namespace gfm_markdown_viewer
