#pragma once

// A skeleton: a block of a given size and corner radius in the theme's skeleton colour,
// standing in for content that is loading. It pulses (its colour fades to half and back
// every `kPulse`) on the app clock, asking for animation frames while on screen.

#include <chrono>
#include <optional>

#include "gui/div.h"

namespace kit {

class Skeleton {
public:
    Skeleton&& w(gui::Length width)
    {
        width_ = width;
        return std::move(*this);
    }
    Skeleton&& h(gui::Length height)
    {
        height_ = height;
        return std::move(*this);
    }
    Skeleton&& size(gui::Length side)
    {
        width_ = height_ = side;
        return std::move(*this);
    }
    Skeleton&& rounded(gui::Length radius)
    {
        radius_ = radius;
        return std::move(*this);
    }
    gui::AnyElement into_element() &&;

    static constexpr std::chrono::milliseconds kPulse { 2000 };
    // The colour's strength, 1 down to 0.5 and back, `since_start` into the pulse.
    static float strength(std::chrono::nanoseconds since_start);

private:
    gui::Length width_ = gui::relative(1);
    gui::Length height_ = gui::rems(1);
    std::optional<gui::Length> radius_;
};

inline Skeleton skeleton()
{
    return Skeleton();
}

} // namespace kit
