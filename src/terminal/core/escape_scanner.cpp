#include "terminal/core/escape_scanner.h"

#include <cstring>

namespace terminal::core {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';
constexpr char kCan = '\x18';
constexpr char kSub = '\x1a';
constexpr std::size_t kMaxCsiLength = 256;

} // namespace

void EscapeScanner::feed(std::string_view data, Handler& handler)
{
    std::size_t span = 0; // start of the bytes not yet forwarded
    auto flush_to = [&](std::size_t end) {
        if (end > span)
            handler.forward(data.substr(span, end - span));
        span = end;
    };

    std::size_t i = 0;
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
            state_ = State::Escape;
            escape_at_ = i;
            break;
        }
        case State::Escape:
            if (c == ']') {
                flush_to(escape_at_.value_or(span));
                span = i + 1;
                state_ = State::Osc;
                sequence_.clear();
                overflow_ = false;
                break;
            }
            if (!escape_at_) {
                // The ESC was held back from an earlier chunk: it belongs to this sequence.
                handler.forward(std::string_view(&kEsc, 1));
            }
            if (c == '[') {
                state_ = State::Csi;
                sequence_.clear();
            } else if (c == kEsc) {
                escape_at_ = i;
                break;
            } else if (c == 'c') {
                state_ = State::Ground;
                flush_to(i + 1);
                handler.full_reset();
            } else {
                state_ = State::Ground;
            }
            break;
        case State::Csi:
            if (c >= 0x40 && c <= 0x7e) {
                state_ = State::Ground;
                flush_to(i + 1);
                if (sequence_.size() <= kMaxCsiLength)
                    handler.csi(sequence_, c);
            } else if (c >= 0x20 && c <= 0x3f) {
                if (sequence_.size() <= kMaxCsiLength)
                    sequence_ += c;
            } else if (c == kEsc) {
                state_ = State::Escape;
                escape_at_ = i;
            } else if (c == kCan || c == kSub) {
                state_ = State::Ground;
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
            escape_at_.reset();
            span = i;
            continue; // look at this byte again as the one after ESC
        }
        ++i;
    }

    switch (state_) {
    case State::Ground:
    case State::Csi:
        flush_to(data.size());
        break;
    case State::Escape:
        // Hold the ESC back until we know whether an OSC string starts.
        flush_to(escape_at_.value_or(span));
        escape_at_.reset();
        break;
    case State::Osc:
    case State::OscEscape:
        break;
    }
}

} // namespace terminal::core
