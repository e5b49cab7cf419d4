#include "git/line_diff.h"

#include "git/line_diff_sides.h"

#include <unordered_map>

namespace git::diff {
namespace {

using detail::LineSide;

// Gives equal lines equal ids, so the algorithms compare integers.
class Interner {
public:
    explicit Interner(size_t expected) { ids_.reserve(expected); }

    LineSide side(std::span<const std::string_view> lines)
    {
        LineSide side;
        side.text = lines;
        side.ids.reserve(lines.size());
        for (std::string_view line : lines) {
            auto [it, inserted] = ids_.try_emplace(line, static_cast<uint32_t>(ids_.size()));
            side.ids.push_back(it->second);
        }
        side.changed_storage.assign(lines.size() + 2, 0);
        return side;
    }

    uint32_t count() const { return static_cast<uint32_t>(ids_.size()); }

private:
    std::unordered_map<std::string_view, uint32_t> ids_;
};

// Pairs the runs of changed lines of both sides, walking from the end as the unchanged
// lines between them correspond one to one.
std::vector<LineChange> collect_changes(const LineSide& a, const LineSide& b)
{
    std::vector<LineChange> changes;
    long i1 = a.size(), i2 = b.size();
    for (; i1 >= 0 || i2 >= 0; --i1, --i2) {
        if (!a.changed(i1 - 1) && !b.changed(i2 - 1))
            continue;
        long l1 = i1, l2 = i2;
        while (a.changed(i1 - 1))
            --i1;
        while (b.changed(i2 - 1))
            --i2;
        changes.push_back(
            { static_cast<size_t>(i1), static_cast<size_t>(l1), static_cast<size_t>(i2), static_cast<size_t>(l2) });
    }
    return { changes.rbegin(), changes.rend() };
}

} // namespace

std::vector<LineChange> diff_lines(
    std::span<const std::string_view> old_lines, std::span<const std::string_view> new_lines)
{
    Interner interner(old_lines.size() + new_lines.size());
    LineSide a = interner.side(old_lines);
    LineSide b = interner.side(new_lines);
    detail::histogram_diff(a, b, interner.count());
    detail::compact_changes(a, b);
    detail::compact_changes(b, a);
    return collect_changes(a, b);
}

} // namespace git::diff
