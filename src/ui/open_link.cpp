/*
 * Checks an address by its scheme and minimal form, and passes it on to the application unchanged
 * only if it qualifies.
 */
#include "ui/open_link.h"

#include <string>

#include "gui/app.h"

namespace ui {

bool is_openable_link(std::string_view url)
{
    auto colon = url.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    if (scheme == "mailto")
        return colon + 1 < url.size();
    return (scheme == "http" || scheme == "https") && url.substr(colon + 1).starts_with("//") && url.size() > colon + 3;
}

bool open_link(gui::App& app, std::string_view url)
{
    if (!is_openable_link(url))
        return false;
    app.open_url(std::string(url));
    return true;
}

} // namespace ui
