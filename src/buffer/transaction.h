#pragma once

// The recorded edits that undo and redo replay.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace buffer {

// One edit, in character indices of the text as it was when the edit ran.
struct TextOperation {
    std::string old_text; // removed text, empty for an insertion
    std::string new_text; // inserted text, empty for a removal
    std::uint64_t start = 0;
    std::uint64_t end = 0; // end of the removed range; equals start for an insertion

    bool operator==(const TextOperation&) const = default;
};

// One undo step: its operations in the order they ran, the instant of its last commit
// and the id of its first commit.
struct Transaction {
    std::vector<TextOperation> operations;
    std::chrono::steady_clock::time_point time;
    std::uint64_t id = 0;

    bool operator==(const Transaction&) const = default;
};

} // namespace buffer
