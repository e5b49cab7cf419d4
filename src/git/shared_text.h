#pragma once

// An immutable, reference-counted UTF-8 string: copies share the bytes, so diffs can be
// copied by the editor and the pages without copying text. Compares by content.

#include <memory>
#include <string>
#include <string_view>

namespace git {

class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text)
        : text_(std::make_shared<const std::string>(std::move(text)))
    {
    }
    SharedText(std::string_view text)
        : SharedText(std::string(text))
    {
    }
    SharedText(const char* text)
        : SharedText(std::string(text))
    {
    }

    std::string_view view() const { return text_ ? std::string_view(*text_) : std::string_view(); }
    operator std::string_view() const { return view(); }
    const std::string& str() const { return text_ ? *text_ : empty_string(); }
    bool empty() const { return view().empty(); }
    size_t size() const { return view().size(); }

    bool operator==(const SharedText& other) const { return view() == other.view(); }
    bool operator==(std::string_view other) const { return view() == other; }
    bool operator==(const char* other) const { return view() == std::string_view(other); }

private:
    static const std::string& empty_string()
    {
        static const std::string value;
        return value;
    }
    std::shared_ptr<const std::string> text_;
};

} // namespace git
