// Merge-conflict navigation and resolution on the editor's text.

#include "editor/editor.h"

#include <algorithm>

namespace editor {

bool Editor::has_unresolved_conflict_markers()
{
    return !conflict_regions()->empty();
}

std::optional<size_t> Editor::current_conflict_index(const std::vector<ConflictRegion>& regions) const
{
    if (regions.empty())
        return std::nullopt;
    uint64_t line = text().char_to_line(std::min(head_offset(), text().len()));
    for (size_t i = 0; i < regions.size(); ++i)
        if (regions[i].start_line <= line && line < regions[i].end_line)
            return i;
    for (size_t i = 0; i < regions.size(); ++i)
        if (regions[i].start_line >= line)
            return i;
    return regions.size() - 1;
}

std::optional<Editor::ConflictNavigationState> Editor::conflict_navigation_state()
{
    auto regions = conflict_regions();
    auto index = current_conflict_index(*regions);
    if (!index)
        return std::nullopt;
    return ConflictNavigationState { *index, regions->size(), (*regions)[*index].start_line };
}

void Editor::navigate_conflict(bool forward)
{
    auto regions = conflict_regions();
    auto index = current_conflict_index(*regions);
    if (!index)
        return;
    size_t n = regions->size();
    // Both directions wrap round. The step back from 0 is written out because the index is
    // unsigned and 0 - 1 would not give the last region.
    size_t next = forward ? (*index + 1) % n : (*index == 0 ? n - 1 : *index - 1);
    reveal_conflict_start_line((*regions)[next].start_line);
}

void Editor::reveal_first_conflict()
{
    auto regions = conflict_regions();
    if (regions->empty())
        return;
    uint64_t line = regions->front().start_line;
    // While the bases are missing or either task still runs, the line is also kept as pending.
    // Once things have settled, an earlier pending line is cleared.
    bool settled = git_state_.bases && !bases_task_.is_active() && !diff_task_.is_active();
    pending_conflict_reveal_ = settled ? std::nullopt : std::optional<uint64_t>(line);
    reveal_conflict_start_line(line);
}

std::optional<uint64_t> Editor::conflict_start_line_for_display_line(uint64_t row)
{
    std::optional<uint64_t> line = row;
    // With a projection the row must be mapped to its document line, and rows without one belong
    // to no conflict. Without a projection the row number is the document line.
    if (const auto& projection = this->projection())
        line = row < projection->display_to_doc.size() ? projection->display_to_doc[row] : std::nullopt;
    if (!line)
        return std::nullopt;
    for (const auto& region : *conflict_regions())
        if (region.start_line <= *line && *line < region.end_line)
            return region.start_line;
    return std::nullopt;
}

// Replaces the whole region, markers included, with the chosen side, or with ours followed by
// theirs for any choice other than the two single sides. The start line must match a region of the
// current text exactly, otherwise nothing changes.
void Editor::resolve_conflict_region(uint64_t start_line, ConflictChoice choice)
{
    if (read_only_)
        return;
    auto regions = conflict_regions();
    auto region = std::find_if(
        regions->begin(), regions->end(), [&](const ConflictRegion& r) { return r.start_line == start_line; });
    if (region == regions->end())
        return;
    const auto& buffer = text();
    uint64_t lines = buffer.len_lines();
    uint64_t start = buffer.line_to_char(region->start_line);
    // A region that reaches the last line has no following line to take an offset from, so it ends
    // with the text.
    uint64_t end = region->end_line < lines ? buffer.line_to_char(region->end_line) : buffer.len();
    std::vector<std::string> kept;
    auto keep = [&](uint64_t from, uint64_t to) {
        for (uint64_t line = from; line < to; ++line)
            kept.push_back(buffer.line_content(line).value_or(std::string()));
    };
    if (choice != ConflictChoice::Incoming)
        keep(region->ours_start, region->ours_end);
    if (choice != ConflictChoice::Current)
        keep(region->theirs_start, region->theirs_end);
    std::string replacement;
    for (size_t i = 0; i < kept.size(); ++i)
        replacement += (i ? "\n" : "") + kept[i];
    // The replaced range includes the line break after the region's last line, so it is put back:
    // keeping "a" and "b" in mid-file writes "a\nb\n". A region at the end of the text gets no
    // extra break.
    if (!replacement.empty() && region->end_line < lines)
        replacement += "\n";
    hovered_group_id_.reset();
    hovered_conflict_line_.reset();
    last_mouse_position_.reset();
    replace_chars(start, end, replacement);
}

void Editor::resolve_all_conflicts(ConflictChoice choice)
{
    if (read_only_)
        return;
    std::vector<uint64_t> starts;
    for (const auto& region : *conflict_regions())
        starts.push_back(region.start_line);
    std::sort(starts.begin(), starts.end());
    // Works from the bottom up, because each replacement shifts the lines below it. With starts 3
    // and 20, resolving 20 first leaves 3 valid for the next lookup.
    for (auto it = starts.rbegin(); it != starts.rend(); ++it)
        resolve_conflict_region(*it, choice);
}

} // namespace editor
