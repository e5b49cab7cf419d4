#pragma once

// The status colours of the Overview, each with its light and dark value.

#include "gui/color.h"
#include "kit/theme.h"

namespace workspace::github_pr_details_page {

struct OverviewColors {
    gui::Hsla success; // green
    gui::Hsla pending; // orange
    gui::Hsla attention; // amber
    gui::Hsla merged; // purple
    gui::Hsla danger; // red, also inline error texts

    static OverviewColors of(const kit::Theme& theme)
    {
        if (theme.is_dark())
            return { gui::hsla(135.f / 360, 0.75f, 0.55f, 1), gui::hsla(30.f / 360, 0.85f, 0.58f, 1),
                gui::hsla(48.f / 360, 0.90f, 0.62f, 1), gui::hsla(270.f / 360, 0.60f, 0.58f, 1),
                gui::hsla(0, 0.75f, 0.58f, 1) };
        return { gui::hsla(140.f / 360, 0.70f, 0.40f, 1), gui::hsla(28.f / 360, 0.90f, 0.45f, 1),
            gui::hsla(46.f / 360, 0.90f, 0.42f, 1), gui::hsla(265.f / 360, 0.60f, 0.45f, 1), theme.colors.danger };
    }
};

} // namespace workspace::github_pr_details_page
