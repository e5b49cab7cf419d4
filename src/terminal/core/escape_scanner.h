#pragma once

// Splits the shell's output into what the VT parser handles and the control strings this
// layer handles itself. OSC strings (titles, hyperlinks, clipboard, colours) never reach
// the parser, so their length is not limited by it; CSI sequences pass through and are
// also reported, after the parser has seen them, for the modes the parser does not track.
// Sequences may be split across `feed` calls.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace terminal::core {

class EscapeScanner {
public:
    class Handler {
    public:
        virtual ~Handler() = default;
        // Bytes for the VT parser, in stream order.
        virtual void forward(std::string_view bytes) = 0;
        // A complete OSC string without ESC ] and its terminator.
        virtual void osc(std::string_view payload) = 0;
        // A CSI sequence that was just forwarded: the bytes between ESC [ and the final byte.
        virtual void csi(std::string_view body, char final) = 0;
        // ESC c (full reset) that was just forwarded.
        virtual void full_reset() = 0;
    };

    // Longer OSC strings are dropped whole.
    static constexpr std::size_t kMaxOscLength = 8u << 20;

    void feed(std::string_view data, Handler& handler);

private:
    enum class State { Ground, Escape, Csi, Osc, OscEscape };

    State state_ = State::Ground;
    std::string sequence_;
    bool overflow_ = false;
    // Where the pending ESC sits in the current chunk; absent when it came in an earlier one.
    std::optional<std::size_t> escape_at_;
};

} // namespace terminal::core
