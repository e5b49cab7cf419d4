#pragma once

// The rows of a home-page list grouped into collapsible sections by repository: all rows
// in arrival order, those matching the query, the sections in the order of their first
// row, and the entries the list shows (a header per section, then its rows unless it is
// collapsed). While a query is present every section shows its rows; the collapsed marks
// apply again once the query is cleared, and a mark whose section is gone is dropped.
//
// `Row` has `const std::string& section_key() const` and `bool matches(std::string_view
// query) const`. Rows are shared and never changed in place. UI thread only.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace workspace::github_page {

template<typename Row> struct RowSection {
    std::string title;
    std::vector<std::shared_ptr<const Row>> rows;
};

// A header (no row) or a row of the list.
template<typename Row> struct RowEntry {
    std::string title; // the section's, for headers
    std::size_t section_index = 0;
    bool collapsed = false;
    std::shared_ptr<const Row> row;

    [[nodiscard]] bool is_header() const { return !row; }
};

// Sections in the order of their first row; keys compared exactly.
template<typename Row>
std::vector<RowSection<Row>> build_row_sections(const std::vector<std::shared_ptr<const Row>>& rows)
{
    std::vector<RowSection<Row>> sections;
    for (const auto& row : rows) {
        const std::string& key = row->section_key();
        auto found = std::find_if(sections.begin(), sections.end(), [&](const auto& s) { return s.title == key; });
        if (found == sections.end())
            sections.push_back({ key, { row } });
        else
            found->rows.push_back(row);
    }
    return sections;
}

template<typename Row> class GroupedRows {
public:
    using Shared = std::shared_ptr<const Row>;

    const std::vector<Shared>& rows() const { return rows_; }
    const std::vector<Shared>& matched_rows() const { return matched_; }
    const std::vector<RowSection<Row>>& sections() const { return sections_; }
    const std::vector<RowEntry<Row>>& entries() const { return entries_; }
    const std::set<std::string>& collapsed() const { return collapsed_; }
    const std::string& query() const { return query_; }

    void set_rows(std::vector<Shared> rows)
    {
        rows_ = std::move(rows);
        prepare(std::string(query_));
    }
    // Stores `query` and rebuilds everything derived from the rows.
    void prepare(std::string query)
    {
        query_ = std::move(query);
        matched_.clear();
        for (const auto& row : rows_)
            if (row->matches(query_))
                matched_.push_back(row);
        sections_ = build_row_sections(matched_);
        std::erase_if(collapsed_, [&](const std::string& title) {
            return std::none_of(sections_.begin(), sections_.end(), [&](const auto& s) { return s.title == title; });
        });
        rebuild_visible_rows();
    }
    void rebuild_visible_rows()
    {
        entries_.clear();
        for (std::size_t i = 0; i < sections_.size(); ++i) {
            const auto& section = sections_[i];
            bool collapsed = query_.empty() && collapsed_.contains(section.title);
            entries_.push_back({ section.title, i, collapsed, nullptr });
            if (collapsed)
                continue;
            for (const auto& row : section.rows)
                entries_.push_back({ section.title, i, false, row });
        }
    }
    // Collapses an open section or opens a collapsed one.
    void toggle_collapsed(const std::string& title)
    {
        if (!collapsed_.erase(title))
            collapsed_.insert(title);
        rebuild_visible_rows();
    }
    // Each row becomes what `replace` gives for it (the row itself to keep it, another row
    // to replace it, null to drop it).
    template<typename F> void replace_rows(F replace)
    {
        std::vector<Shared> next;
        next.reserve(rows_.size());
        for (const auto& row : rows_)
            if (Shared kept = replace(row))
                next.push_back(std::move(kept));
        set_rows(std::move(next));
    }

private:
    std::vector<Shared> rows_;
    std::vector<Shared> matched_;
    std::vector<RowSection<Row>> sections_;
    std::vector<RowEntry<Row>> entries_;
    std::set<std::string> collapsed_;
    std::string query_;
};

} // namespace workspace::github_page
