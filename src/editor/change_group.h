#pragma once

// Change groups: runs of consecutive changed lines of a file diff, each with its own
// self-contained hunk, named by two BLAKE3 digests. The id depends on the changed lines'
// positions and texts (rows carry it; git jobs look groups up by it); the signature on
// their texts only (it finds one change again in a diff whose line numbers differ).

#include "editor/display_line.h"
#include "git/diff_model.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace editor::projection {

using git::diff::DiffHunk;
using git::diff::DiffLine;
using git::diff::DiffLineKind;

// One changed line by position and content.
struct LineKey {
    SharedText text;
    // Zero-based new-side line: an added line's own, a removed line's point of removal.
    uint64_t line = 0;
    // Earlier changed lines with the same text, line and side in the same walk.
    uint32_t occurrence = 0;
    bool removed = false;

    bool operator==(const LineKey&) const = default;
};

struct LineKeyHash {
    size_t operator()(const LineKey& key) const;
};

// Counts (text, line, side) over one walk, so equal lines at one place get distinct keys.
class OccurrenceCounter {
public:
    // The key for the next line with these fields; counts it.
    LineKey next(const SharedText& text, uint64_t line, bool removed);

private:
    std::unordered_map<LineKey, uint32_t, LineKeyHash> counts_;
};

struct ChangeGroup {
    // The group's own hunk; its `id` is the group id's text.
    DiffHunk hunk;
    SharedText id;
    SharedText signature;
    // Cut from the index→working-text diff; false for staged groups.
    bool unstaged = false;

    bool operator==(const ChangeGroup&) const = default;
};

using GroupMap = std::unordered_map<std::string, ChangeGroup>;
using KeyMap = std::unordered_map<LineKey, SharedText, LineKeyHash>;

struct CollectedGroups {
    GroupMap groups;
    KeyMap keys;
};

// The diff hunks were cut from: HEAD→index (staged) or index→working text (unstaged).
enum class HunkSource { Staged, Unstaged };

// Cuts every run of changed lines of `hunks` into a group whose hunk spans the run and
// the context around it up to the neighbouring runs. Hunks without changes give none.
CollectedGroups collect_groups(const std::vector<DiffHunk>& hunks, HunkSource source);

// 64 lower-case hex digits over each key's side, line, occurrence and text.
SharedText group_id_for_keys(const std::vector<LineKey>& keys);

// 64 lower-case hex digits over the changed lines' sides and texts (with their
// end-of-file marker); context lines and line numbers play no part.
SharedText group_signature_for_lines(const std::vector<DiffLine>& lines);

// A staged group being collected while the projection walks one combined hunk.
struct GroupBuilder {
    std::vector<DiffLine> lines;
    std::vector<LineKey> keys;
    uint64_t old_start = 0;
    uint64_t new_start = 0;
    uint64_t old_count = 0;
    uint64_t new_count = 0;
};

struct StagedGroupBuilder : GroupBuilder {
    // Indices of the rows showing the group's lines, relative to the hunk's rows.
    std::vector<size_t> rows;
};

struct PendingStagedGroup {
    GroupBuilder group;
    std::vector<size_t> rows;
    SharedText signature;
};

// Starts a builder at the given zero-based indices; a side whose hunk starts at 0 (empty
// side) keeps the index as its start instead of the one-based number.
StagedGroupBuilder start_staged_group(uint64_t old_index, uint64_t new_index, const DiffHunk& hunk);

// Ends the builder: one with keys becomes a pending group; either way none remains.
void finish_staged_group(std::optional<StagedGroupBuilder>& builder, std::vector<PendingStagedGroup>& pending);

// Gives every pending group an id: a staged group of the same signature when one is left
// (each staged id is handed out once), else an id of its own keys. Adds the groups to
// `groups` and writes their ids into `rows`.
void resolve_staged_groups(std::vector<PendingStagedGroup>& pending, const GroupMap& staged_groups, GroupMap& groups,
    std::vector<DisplayLine>& rows);

// Writes `id` into the listed rows that carry diff groups; other rows and indices past
// the end are skipped.
void assign_group_id(std::vector<DisplayLine>& rows, const std::vector<size_t>& indices, const SharedText& id);

} // namespace editor::projection
