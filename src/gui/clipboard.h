#pragma once

// Plain-text clipboard. The application's writes to the desktop clipboard; tests use
// `MemoryClipboard`.

#include <optional>
#include <string>

namespace gui {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void write_text(const std::string& text) = 0;
    // The clipboard's text, or nothing when it holds no text.
    virtual std::optional<std::string> read_text() = 0;
};

class MemoryClipboard final : public Clipboard {
public:
    void write_text(const std::string& text) override { text_ = text; }
    std::optional<std::string> read_text() override { return text_; }

private:
    std::optional<std::string> text_;
};

} // namespace gui
