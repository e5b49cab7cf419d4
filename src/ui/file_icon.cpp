/*
 * Turns a bare file name into the path of its icon. The public lookup lowers the name and passes
 * it to icon_for_lower_name, which goes from the most specific rule to the least and stops at the
 * first hit: "vite.config.d.ts" ends at the prefix step and never reaches ".d.ts" or "ts". The
 * result is a pointer to a FileIcon, null for no rule, and only then does `dark` choose between
 * its two paths.
 */
#include "ui/file_icon.h"

#include <algorithm>
#include <span>
#include <string>

#include "ui/file_icon_rules.h"
#include "ui/text_match.h"

namespace ui::icons {

namespace {

using rules::FileIcon;
using rules::Rule;

std::optional<std::string_view> extension_of(std::string_view name)
{
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    return name.substr(dot + 1);
}

template<class Matches> const FileIcon* find_rule(std::span<const Rule> table, Matches matches)
{
    auto hit = std::ranges::find_if(table, [&](const Rule& rule) { return matches(rule.key); });
    return hit == table.end() ? nullptr : &hit->icon;
}

const FileIcon* icon_for_lower_name(std::string_view name)
{
    if (auto* icon = find_rule(rules::kWholeNames, [&](std::string_view key) { return name == key; }))
        return icon;
    if (auto* icon = find_rule(rules::kPrefixes, [&](std::string_view key) { return name.starts_with(key); }))
        return icon;
    // The dot that ends "webpack." may begin ".config." ("webpack.config.js").
    if (name.starts_with("webpack.") && name.find(".config.", 7) != std::string_view::npos)
        return &rules::kWebpack;
    if (auto* icon = find_rule(rules::kSuffixes, [&](std::string_view key) { return name.ends_with(key); }))
        return icon;
    auto extension = extension_of(name);
    if (!extension || extension->empty())
        return nullptr;
    return find_rule(rules::kExtensions, [&](std::string_view key) { return *extension == key; });
}

} // namespace

std::optional<std::string_view> file_icon_path_for_name_str(std::string_view name, bool dark)
{
    // The pointer leads into the static rule tables, not into the lowered name, so it stays valid
    // once that lowered text is gone at the end of this statement.
    const FileIcon* icon = icon_for_lower_name(lower_unicode(name));
    if (!icon)
        return std::nullopt;
    return dark ? icon->dark : icon->light;
}

bool ext_eq(std::string_view name, std::string_view extension)
{
    auto own = extension_of(name);
    return own && *own == extension;
}

} // namespace ui::icons
