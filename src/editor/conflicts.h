#pragma once

// Merge-conflict regions found in a text: the lines between "<<<<<<<", an optional
// "|||||||" base section, "=======" and ">>>>>>>" markers (seven marker characters at
// the start of a line; anything may follow). Interrupted or unterminated regions are
// not regions. Line numbers are document lines; ranges are half-open.

#include "buffer/text_buffer.h"
#include "editor/conflict_kinds.h"

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

namespace editor {

struct ConflictRegion {
    uint64_t ours_start = 0;
    // The base marker line when there is a base section, else the separator line.
    uint64_t ours_end = 0;
    uint64_t theirs_start = 0;
    // The end marker line.
    uint64_t theirs_end = 0;
    // The start marker line; the region's key.
    uint64_t start_line = 0;
    // The line after the end marker.
    uint64_t end_line = 0;
    bool operator==(const ConflictRegion&) const = default;
};

using SharedConflictRegions = std::shared_ptr<const std::vector<ConflictRegion>>;

// Every region of `text`, in text order.
std::vector<ConflictRegion> find_conflict_regions(const buffer::TextBuffer& text);

// The role of each line of `regions`.
ConflictLineKinds conflict_line_kinds(const std::vector<ConflictRegion>& regions);

// The regions of the editor's text, rebuilt by the first reader after a change. The
// painting elements read it; they take the lock only to copy the shared pointers.
class ConflictCache {
public:
    void mark_dirty();
    // Rebuilds from `text` when dirty.
    void ensure(const buffer::TextBuffer& text);
    SharedConflictRegions regions() const;
    SharedConflictLineKinds line_kinds() const;

private:
    mutable std::shared_mutex mutex_;
    SharedConflictRegions regions_ = std::make_shared<const std::vector<ConflictRegion>>();
    SharedConflictLineKinds line_kinds_ = std::make_shared<const ConflictLineKinds>();
    bool dirty_ = true;
};

} // namespace editor
