/*
 * Finds merge-conflict regions and caches them with the role of each line. A quick search over the
 * text's chunks rules out texts without a start marker; otherwise each line is classified once and
 * region_at walks those classes from each start marker. ConflictCache holds both results behind a
 * shared mutex: mark_dirty flags them as stale, ensure rebuilds them, and the getters return
 * whatever was installed last, so ensure has to run before a reader that needs current data.
 */
#include "editor/conflicts.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <string>

namespace editor {

namespace {

enum class Marker { None, Start, Base, Separator, End };

Marker marker_of(const std::string& line)
{
    // Keeps the loop below inside the line, which reads seven characters. Only those are compared,
    // so "<<<<<<< HEAD" counts and an indented marker does not.
    if (line.size() < 7)
        return Marker::None;
    char c = line[0];
    for (size_t i = 1; i < 7; ++i)
        if (line[i] != c)
            return Marker::None;
    switch (c) {
    case '<':
        return Marker::Start;
    case '|':
        return Marker::Base;
    case '=':
        return Marker::Separator;
    case '>':
        return Marker::End;
    default:
        return Marker::None;
    }
}

// The region opened by the start marker at `start`, or none when it is interrupted or
// runs to the end of the text.
std::optional<ConflictRegion> region_at(const std::vector<Marker>& markers, uint64_t start)
{
    uint64_t count = markers.size();
    ConflictRegion region { .ours_start = start + 1, .start_line = start };
    bool in_base = false;
    std::optional<uint64_t> separator;
    for (uint64_t line = start + 1; line < count && !separator; ++line) {
        Marker marker = markers[line];
        // A second start marker before the separator ends the attempt; the caller then tries that
        // inner marker as a start of its own.
        if (marker == Marker::Start)
            return std::nullopt;
        if (!in_base && marker == Marker::Base) {
            region.ours_end = line;
            in_base = true;
        } else if (marker == Marker::Separator) {
            // With a base section ours_end already stands at the base marker, and moving it here
            // would count the base lines as ours.
            if (!in_base)
                region.ours_end = line;
            separator = line;
        }
    }
    if (!separator)
        return std::nullopt;
    // From here on only an end marker matters; other marker lines count as part of theirs.
    for (uint64_t line = *separator + 1; line < count; ++line) {
        if (markers[line] == Marker::End) {
            region.theirs_start = *separator + 1;
            region.theirs_end = line;
            region.end_line = line + 1;
            return region;
        }
    }
    return std::nullopt;
}

// Whether "<<<<<<<" occurs anywhere; most texts have none and skip the line scan.
bool may_hold_conflicts(const buffer::TextBuffer& text)
{
    // Runs after every edit over the whole text, so it allocates nothing: a marker split
    // between chunks is found in the seam of the last six bytes and the next ones.
    constexpr std::string_view kMarker = "<<<<<<<";
    // A split marker has at most six bytes on either side of the cut, so six carried and six new
    // bytes are enough.
    std::array<char, 12> seam {};
    size_t carry = 0;
    bool found = false;
    text.rope().for_each_chunk([&](std::string_view chunk, uint64_t) {
        if (chunk.find(kMarker) != std::string_view::npos) {
            found = true;
            return false;
        }
        size_t head = std::min<size_t>(chunk.size(), seam.size() - carry);
        std::copy_n(chunk.data(), head, seam.data() + carry);
        if (std::string_view(seam.data(), carry + head).find(kMarker) != std::string_view::npos) {
            found = true;
            return false;
        }
        // Keep the last six bytes seen, which may span this chunk and the carry.
        size_t total = carry + head;
        if (chunk.size() >= 6) {
            std::copy_n(chunk.data() + chunk.size() - 6, 6, seam.data());
            carry = 6;
        } else {
            // A chunk this short was copied into the seam whole, so the tail can be taken from
            // there: 4 carried bytes plus a chunk of 3 make 7, and the first is dropped.
            size_t keep = std::min<size_t>(total, 6);
            std::copy(seam.data() + total - keep, seam.data() + total, seam.data());
            carry = keep;
        }
        return true;
    });
    return found;
}

} // namespace

std::vector<ConflictRegion> find_conflict_regions(const buffer::TextBuffer& text)
{
    if (!may_hold_conflicts(text))
        return {};
    uint64_t count = text.len_lines();
    std::vector<Marker> markers(count, Marker::None);
    bool any = false;
    for (uint64_t line = 0; line < count; ++line) {
        markers[line] = marker_of(text.line_content(line).value_or(std::string()));
        // The quick search also matches in the middle of a line, so a real start marker is still
        // needed to go on.
        any |= markers[line] == Marker::Start;
    }
    std::vector<ConflictRegion> regions;
    if (!any)
        return regions;
    for (uint64_t line = 0; line < count;) {
        if (markers[line] != Marker::Start) {
            ++line;
            continue;
        }
        if (auto region = region_at(markers, line)) {
            regions.push_back(*region);
            // Continuing after the end marker keeps regions from overlapping.
            line = region->end_line;
        } else {
            ++line;
        }
    }
    return regions;
}

ConflictLineKinds conflict_line_kinds(const std::vector<ConflictRegion>& regions)
{
    ConflictLineKinds kinds;
    for (const auto& region : regions) {
        kinds[region.start_line] = ConflictLineKind::StartMarker;
        for (uint64_t line = region.ours_start; line < region.ours_end; ++line)
            kinds[line] = ConflictLineKind::Ours;
        // The separator is the line just before theirs. Base lines and their marker get no entry
        // at all.
        kinds[region.theirs_start - 1] = ConflictLineKind::Separator;
        for (uint64_t line = region.theirs_start; line < region.theirs_end; ++line)
            kinds[line] = ConflictLineKind::Theirs;
        kinds[region.end_line - 1] = ConflictLineKind::EndMarker;
    }
    return kinds;
}

void ConflictCache::mark_dirty()
{
    std::unique_lock lock(mutex_);
    dirty_ = true;
}

void ConflictCache::ensure(const buffer::TextBuffer& text)
{
    {
        // The shared lock ends with this block: std::shared_mutex cannot upgrade it, and asking
        // for the exclusive lock while holding it would deadlock. The scan then runs unlocked, so
        // readers are not held up.
        std::shared_lock lock(mutex_);
        if (!dirty_)
            return;
    }
    auto regions = std::make_shared<const std::vector<ConflictRegion>>(find_conflict_regions(text));
    auto kinds = std::make_shared<const ConflictLineKinds>(conflict_line_kinds(*regions));
    std::unique_lock lock(mutex_);
    // Another caller may have installed its result in the meantime; this one is then dropped.
    if (!dirty_)
        return;
    // Only the pointers are replaced, so a reader keeps the snapshot it copied. Regions and roles
    // fetched by separate calls may come from different rebuilds.
    regions_ = std::move(regions);
    line_kinds_ = std::move(kinds);
    dirty_ = false;
}

SharedConflictRegions ConflictCache::regions() const
{
    std::shared_lock lock(mutex_);
    return regions_;
}

SharedConflictLineKinds ConflictCache::line_kinds() const
{
    std::shared_lock lock(mutex_);
    return line_kinds_;
}

} // namespace editor
