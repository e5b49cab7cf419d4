#pragma once

// The lines that scrolled off the top of the screen, newest last, at most a fixed number:
// when full, each new line replaces the oldest one in place.

#include "terminal/core/history_line.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace terminal::core {

class History {
public:
    explicit History(std::size_t limit)
        : limit_(limit)
    {
    }

    std::size_t size() const { return lines_.size(); }

    // The line `age` places back: 1 is the newest.
    const HistoryLine& line(std::size_t age) const
    {
        assert(age >= 1 && age <= lines_.size());
        return lines_[(oldest_ + lines_.size() - age) % lines_.size()];
    }

    void push(const std::vector<Cell>& row)
    {
        if (limit_ == 0)
            return;
        if (lines_.size() < limit_) {
            lines_.emplace_back(row);
            return;
        }
        lines_[oldest_].assign(row);
        oldest_ = (oldest_ + 1) % lines_.size();
    }

    // Removes and returns the newest line.
    HistoryLine pop_newest()
    {
        assert(!lines_.empty());
        // Rare (the screen grew): put the ring in order so the newest line is the last.
        std::rotate(lines_.begin(), lines_.begin() + std::ptrdiff_t(oldest_), lines_.end());
        oldest_ = 0;
        HistoryLine newest = std::move(lines_.back());
        lines_.pop_back();
        return newest;
    }

    // Adds `older` (oldest first) before the oldest line, then drops the oldest lines
    // past the limit. Linear in the lines held: for whole batches, not single lines.
    void prepend(std::vector<HistoryLine> older)
    {
        std::rotate(lines_.begin(), lines_.begin() + std::ptrdiff_t(oldest_), lines_.end());
        oldest_ = 0;
        lines_.insert(lines_.begin(), std::make_move_iterator(older.begin()), std::make_move_iterator(older.end()));
        if (lines_.size() > limit_)
            lines_.erase(lines_.begin(), lines_.begin() + std::ptrdiff_t(lines_.size() - limit_));
    }

    // Removes and returns every line, oldest first.
    std::vector<HistoryLine> take_all()
    {
        std::rotate(lines_.begin(), lines_.begin() + std::ptrdiff_t(oldest_), lines_.end());
        oldest_ = 0;
        return std::exchange(lines_, {});
    }

    std::size_t limit() const { return limit_; }

    // Removes every line.
    void clear()
    {
        lines_.clear();
        oldest_ = 0;
    }

    template<typename Visit> void for_each_extra(Visit&& visit) const
    {
        for (const auto& line : lines_)
            line.for_each_extra(visit);
    }

private:
    std::size_t limit_;
    std::vector<HistoryLine> lines_;
    std::size_t oldest_ = 0; // index of the oldest line once the ring is full
};

} // namespace terminal::core
