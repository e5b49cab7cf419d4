#include "terminal/core/escape_scanner.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace terminal::core {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';
constexpr char kCan = '\x18';
constexpr char kSub = '\x1a';
constexpr char kDel = '\x7f';
constexpr char kC1Lead = '\xc2';

// The second byte of U+0080–U+009F after the lead byte 0xC2.
bool is_c1_trail(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 && byte <= 0x9f;
}

// The status requests the parser answers correctly; it formats its answer to any other
// one from memory it never set.
bool is_known_status_request(std::string_view payload)
{
    constexpr std::string_view kKnown[] = { "$qm", "$qr", "$qs", "$q q", "$q\"q" };
    return std::find(std::begin(kKnown), std::end(kKnown), payload) != std::end(kKnown);
}

} // namespace

void EscapeScanner::forward_text(std::string_view text, Handler& handler)
{
    std::size_t start = 0;
    if (pending_c2_ && !text.empty()) {
        pending_c2_ = false;
        if (is_c1_trail(text[0]))
            start = 1;
        else
            handler.text(std::string_view(&kC1Lead, 1));
    }
    std::size_t search = start;
    while (search < text.size()) {
        const void* found = std::memchr(text.data() + search, kC1Lead, text.size() - search);
        if (!found)
            break;
        const auto at = std::size_t(static_cast<const char*>(found) - text.data());
        if (at + 1 == text.size()) {
            // Whether this starts a C1 control shows in the next chunk.
            if (at > start)
                handler.text(text.substr(start, at - start));
            pending_c2_ = true;
            return;
        }
        if (is_c1_trail(text[at + 1])) {
            if (at > start)
                handler.text(text.substr(start, at - start));
            start = at + 2;
        }
        search = at + 1;
    }
    if (start < text.size())
        handler.text(text.substr(start));
}

void EscapeScanner::feed(std::string_view data, Handler& handler)
{
    std::size_t span = 0; // start of the ground text not yet forwarded
    auto flush_to = [&](std::size_t end) {
        if (end > span)
            forward_text(data.substr(span, end - span), handler);
        span = end;
    };
    // A lead byte held back from the last chunk is not followed by a C1 trail byte.
    auto settle_pending = [&] {
        if (pending_c2_) {
            pending_c2_ = false;
            handler.text(std::string_view(&kC1Lead, 1));
        }
    };

    std::size_t i = 0;
    // A byte inside a sequence that is neither parameter, intermediate nor final. True when
    // it ended the sequence and is to be read again as text.
    auto interrupt = [&](char c) {
        span = i + 1;
        if (c == kEsc) {
            // An unfinished sequence is dropped; the ESC starts a new one.
            state_ = State::Escape;
        } else if (c == kCan || c == kSub) {
            state_ = State::Ground;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            // Controls inside a sequence take effect at once.
            handler.text(data.substr(i, 1));
        } else if (c != kDel) {
            state_ = State::Ground;
            span = i;
            return true;
        }
        return false;
    };

    while (i < data.size()) {
        const char c = data[i];
        switch (state_) {
        case State::Ground: {
            const void* found = std::memchr(data.data() + i, kEsc, data.size() - i);
            if (!found) {
                i = data.size();
                continue;
            }
            i = std::size_t(static_cast<const char*>(found) - data.data());
            flush_to(i);
            settle_pending();
            // The ESC is held back until the sequence it starts shows.
            span = i + 1;
            state_ = State::Escape;
            break;
        }
        case State::Escape:
            span = i + 1;
            sequence_.clear();
            overflow_ = false;
            if (c == '[') {
                sequence_ += kEsc;
                sequence_ += '[';
                state_ = State::Csi;
            } else if (c == ']') {
                state_ = State::Osc;
            } else if (c == 'P' || c == 'X' || c == '^' || c == '_') {
                // Strings are collected whole; only device control strings may go on.
                sequence_ += kEsc;
                sequence_ += c;
                overflow_ = c != 'P';
                state_ = State::String;
            } else if (c >= 0x20 && c <= 0x2f) {
                // Intermediates: the sequence is collected until its final byte shows.
                sequence_ += kEsc;
                sequence_ += c;
                state_ = State::EscapeIntermediate;
            } else if (c == 'c') {
                state_ = State::Ground;
                handler.forward("\x1b"
                                "c");
                handler.full_reset();
            } else if (c > 0x2f && c <= 0x7e) {
                // An ordinary escape sequence, handed over whole.
                const char sequence[] = { kEsc, c };
                handler.forward(std::string_view(sequence, 2));
                state_ = State::Ground;
            } else if (interrupt(c)) {
                continue;
            }
            break;
        case State::EscapeIntermediate:
            if (c >= 0x20 && c <= 0x7e) {
                span = i + 1;
                if (sequence_.size() >= kMaxEscapeLength)
                    overflow_ = true;
                else
                    sequence_ += c;
                if (c >= 0x30) {
                    state_ = State::Ground;
                    // The parser would open a control sequence or string on these finals
                    // even after intermediates, reading its parameters unchecked.
                    constexpr std::string_view kOpeners = "[]PX^_";
                    if (!overflow_ && kOpeners.find(c) == std::string_view::npos)
                        handler.forward(sequence_);
                }
            } else if (interrupt(c)) {
                continue;
            }
            break;
        case State::Csi:
            if (c >= 0x40 && c <= 0x7e) {
                state_ = State::Ground;
                span = i + 1;
                if (!overflow_) {
                    sequence_ += c;
                    handler.csi(std::string_view(sequence_).substr(2, sequence_.size() - 3), c, sequence_);
                }
            } else if (c >= 0x20 && c <= 0x3f) {
                if (sequence_.size() < kMaxCsiLength)
                    sequence_ += c;
                else
                    overflow_ = true;
                span = i + 1;
            } else if (interrupt(c)) {
                continue;
            }
            break;
        case State::Osc:
            if (c == kBel) {
                if (!overflow_)
                    handler.osc(sequence_);
                state_ = State::Ground;
                span = i + 1;
            } else if (c == kEsc) {
                state_ = State::OscEscape;
            } else if (c == kCan || c == kSub) {
                state_ = State::Ground;
                span = i + 1;
            } else if (sequence_.size() < kMaxOscLength) {
                sequence_ += c;
            } else {
                overflow_ = true;
            }
            break;
        case State::String:
            if (c == kEsc) {
                state_ = State::StringEscape;
            } else if (c == kCan || c == kSub) {
                state_ = State::Ground;
                span = i + 1;
            } else if (c >= 0x20 && c <= 0x7e && sequence_.size() < kMaxDeviceStringLength) {
                sequence_ += c;
            } else {
                overflow_ = true;
            }
            break;
        case State::StringEscape:
            if (c == '\\') {
                if (!overflow_ && is_known_status_request(std::string_view(sequence_).substr(2))) {
                    sequence_ += "\x1b\\";
                    handler.forward(sequence_);
                }
                state_ = State::Ground;
                span = i + 1;
                break;
            }
            state_ = State::Escape;
            continue; // the string ended unfinished; look at this byte again
        case State::OscEscape:
            if (c == '\\') {
                if (!overflow_)
                    handler.osc(sequence_);
                state_ = State::Ground;
                span = i + 1;
                break;
            }
            // Any other ESC sequence ends the string unfinished and starts anew.
            state_ = State::Escape;
            continue; // look at this byte again as the one after ESC
        }
        ++i;
    }
    if (state_ == State::Ground)
        flush_to(data.size());
}

} // namespace terminal::core
