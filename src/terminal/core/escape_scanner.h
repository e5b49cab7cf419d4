#pragma once

// Splits the shell's output into what the VT parser handles and the control strings this
// layer handles itself, and keeps out what the parser cannot take safely. OSC strings
// (titles, hyperlinks, clipboard, colours) never reach the parser, so their length is not
// limited by it. CSI sequences are collected whole and handed over complete: the handler
// decides whether and in which form the parser sees them. C1 controls written as UTF-8
// (U+0080–U+009F) are dropped, since the parser gives them a negative width and then moves
// the cursor off the screen; so are escape sequences with intermediate bytes whose final
// byte would open a control sequence or string in the parser, and device control strings
// other than the status requests the parser knows (privacy and application strings are
// dropped whole). Sequences may be split
// across `feed` calls.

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
        // Ground text for the VT parser (printable characters and C0 controls), in stream
        // order with the sequences.
        virtual void text(std::string_view bytes) = 0;
        // A whole escape sequence, device control string or reset for the VT parser.
        virtual void forward(std::string_view bytes) = 0;
        // A complete OSC string without ESC ] and its terminator.
        virtual void osc(std::string_view payload) = 0;
        // A complete CSI sequence, not forwarded: `body` is the bytes between ESC [ and the
        // final byte, `raw` the whole sequence from ESC to the final byte.
        virtual void csi(std::string_view body, char final, std::string_view raw) = 0;
        // ESC c (full reset) that was just forwarded.
        virtual void full_reset() = 0;
    };

    // Longer OSC strings are dropped whole.
    static constexpr std::size_t kMaxOscLength = 8u << 20;
    // Longer CSI sequences are dropped whole; real ones are a few dozen bytes.
    static constexpr std::size_t kMaxCsiLength = 256;
    static constexpr std::size_t kMaxEscapeLength = 16;
    // Device control strings reach the parser only when they are status requests it
    // knows; it mishandles controls inside them and answers others from unset memory.
    static constexpr std::size_t kMaxDeviceStringLength = 64;

    void feed(std::string_view data, Handler& handler);

private:
    enum class State { Ground, Escape, EscapeIntermediate, Csi, Osc, OscEscape, String, StringEscape };

    // Forwards ground text from `data`, leaving out UTF-8 C1 controls.
    void forward_text(std::string_view data, Handler& handler);

    State state_ = State::Ground;
    std::string sequence_;
    bool overflow_ = false;
    // The chunk ended on the lead byte of a two-byte UTF-8 character that was held back.
    bool pending_c2_ = false;
};

} // namespace terminal::core
