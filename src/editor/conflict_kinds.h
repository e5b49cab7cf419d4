#pragma once

// The role of a line inside a merge-conflict region. Base lines of a three-way conflict
// have no role.

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace editor {

enum class ConflictLineKind : uint8_t { StartMarker = 0, Ours = 1, Separator = 2, Theirs = 3, EndMarker = 4 };

// Document line to its role; shared read-only with the painting elements.
using ConflictLineKinds = std::unordered_map<uint64_t, ConflictLineKind>;
using SharedConflictLineKinds = std::shared_ptr<const ConflictLineKinds>;

enum class ConflictSide : uint8_t { None, Current, Incoming };

inline ConflictSide conflict_side(ConflictLineKind kind)
{
    switch (kind) {
    case ConflictLineKind::StartMarker:
    case ConflictLineKind::Ours:
        return ConflictSide::Current;
    case ConflictLineKind::Theirs:
    case ConflictLineKind::EndMarker:
        return ConflictSide::Incoming;
    case ConflictLineKind::Separator:
        return ConflictSide::None;
    }
    return ConflictSide::None;
}

} // namespace editor
