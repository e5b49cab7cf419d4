#include "gfm_markdown_viewer/parse_table_bound.h"

#include "gfm_markdown_viewer/parse.h"

#include <algorithm>
#include <cstddef>

namespace gfm_markdown_viewer {
namespace {

// The parser's tree takes some 350 bytes a table cell and fills every short row up to
// the header's width, so a few kilobytes of text can ask for a million cells. The cells
// of one piece of markdown are held to a floor plus one per eight bytes of text: no table
// written by hand comes near, and the parse stays in proportion to its input.
constexpr std::size_t kTableCellsFloor = std::size_t(1) << 16;

std::size_t table_cell_budget(std::size_t text_bytes)
{
    return kTableCellsFloor + text_bytes / 8;
}

// The line without the quote markers and indentation of the containers it sits in.
std::string_view table_line_content(std::string_view line)
{
    const auto start = line.find_first_not_of(" \t>");
    return start == std::string_view::npos ? std::string_view() : line.substr(start);
}

// The cells a table line can make: one more than its pipes, at most.
std::size_t table_line_cells(std::string_view content)
{
    return std::size_t(std::count(content.begin(), content.end(), '|')) + 1;
}

bool is_table_delimiter_row(std::string_view content)
{
    return content.find('|') != std::string_view::npos && content.find('-') != std::string_view::npos
        && content.find_first_not_of("|-: \t\r\n") == std::string_view::npos;
}

} // namespace

std::optional<std::string> bound_table_cells(std::string_view text)
{
    const std::size_t budget = table_cell_budget(text.size());
    std::size_t used = 0;
    std::string out;
    bool cut = false;
    FenceState fence;
    std::size_t pos = 0;
    std::string_view previous;
    while (pos < text.size()) {
        const auto newline = text.find('\n', pos);
        const auto end = newline == std::string_view::npos ? text.size() : newline + 1;
        const auto line = text.substr(pos, end - pos);
        const auto content = table_line_content(line);
        update_fence_state(content, fence);
        const std::size_t line_start = pos;
        pos = end;
        if (fence.is_open() || !is_table_delimiter_row(content) || previous.empty()) {
            previous = content.find_first_not_of(" \t\r\n") == std::string_view::npos ? std::string_view() : content;
            if (cut)
                out.append(line);
            continue;
        }
        const std::size_t columns = std::max(table_line_cells(content), table_line_cells(previous));
        const auto keep_until = [&](std::size_t at) {
            if (!cut)
                out.assign(text.substr(0, at));
            cut = true;
        };
        if (used + 2 * columns > budget) {
            keep_until(line_start);
            const std::size_t prefix = line.size() - content.size();
            out.append(line.substr(0, prefix));
            out.push_back('\\');
            out.append(content);
            previous = {};
            continue;
        }
        used += 2 * columns;
        if (cut)
            out.append(line);
        // The rows run to the first blank line.
        std::size_t rows_left = 0;
        std::size_t cut_at = std::string_view::npos;
        while (pos < text.size()) {
            const auto row_newline = text.find('\n', pos);
            const auto row_end = row_newline == std::string_view::npos ? text.size() : row_newline + 1;
            const auto row = text.substr(pos, row_end - pos);
            const auto row_content = table_line_content(row);
            if (row_content.find_first_not_of(" \t\r\n") == std::string_view::npos)
                break;
            const std::size_t cells = std::max(columns, table_line_cells(row_content));
            if (cut_at == std::string_view::npos && used + cells > budget) {
                keep_until(pos);
                cut_at = pos;
            }
            if (cut_at != std::string_view::npos)
                ++rows_left;
            else if (cut)
                out.append(row);
            used += cut_at == std::string_view::npos ? cells : 0;
            pos = row_end;
        }
        if (cut_at != std::string_view::npos) {
            const auto first_left = text.substr(cut_at, text.find('\n', cut_at) - cut_at);
            const auto first_content = table_line_content(first_left);
            out.append(first_left.substr(0, first_left.size() - first_content.size()));
            out += "\xE2\x80\xA6 " + std::to_string(rows_left) + " more rows are not shown\n";
            used += columns;
        }
        previous = {};
    }
    if (!cut)
        return std::nullopt;
    return out;
}

} // namespace gfm_markdown_viewer
