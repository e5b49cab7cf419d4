#pragma once

// The size scale shared by controls (buttons, inputs, tags, avatars).

#include <cstdint>
#include <optional>

namespace kit {

enum class ControlSize : std::uint8_t { XSmall, Small, Medium, Large };

// Control height in px at a 16 px rem, scaled by the rem.
inline float control_height(ControlSize size, float rem)
{
    float base = 32;
    switch (size) {
    case ControlSize::XSmall:
        base = 20;
        break;
    case ControlSize::Small:
        base = 26;
        break;
    case ControlSize::Medium:
        base = 32;
        break;
    case ControlSize::Large:
        base = 40;
        break;
    }
    return base * rem / 16;
}

// Text size in rem for a control of `size`.
inline float control_text_rem(ControlSize size)
{
    switch (size) {
    case ControlSize::XSmall:
        return 0.75f;
    case ControlSize::Small:
        return 0.8125f;
    case ControlSize::Medium:
        return 0.875f;
    case ControlSize::Large:
        return 1.f;
    }
    return 0.875f;
}

} // namespace kit
