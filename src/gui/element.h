#pragma once

// Elements: what a view's render returns, rebuilt every frame. Each frame runs three
// phases over the tree: request_layout (build layout nodes), prepaint (bounds are known:
// insert hitboxes, lay out inner content) and paint (emit primitives, register input
// listeners). Custom elements (editor, terminal, selectable text) implement `Element`.

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "gui/geometry.h"
#include "gui/layout.h"

namespace gui {

class App;
class Window;

// An element's identity across frames: a text, or a name and a number
// (("markdown-code-block-copy", 3) reads "markdown-code-block-copy-3").
struct ElementId {
    std::string text;
    ElementId() = default;
    ElementId(std::string t)
        : text(std::move(t))
    {
    }
    ElementId(const char* t)
        : text(t)
    {
    }
    ElementId(std::string_view name, std::int64_t number);
    bool operator==(const ElementId&) const = default;
};

class Element {
public:
    virtual ~Element() = default;
    // Adds this element's layout node (after its children's) and returns it.
    virtual LayoutId request_layout(Window& window, App& app) = 0;
    // `bounds` is the element's border box in window coordinates.
    virtual void prepaint(Bounds bounds, Window& window, App& app) { (void)bounds, (void)window, (void)app; }
    virtual void paint(Bounds bounds, Window& window, App& app) { (void)bounds, (void)window, (void)app; }
};

class AnyElement;

// Components (kit widgets) become elements through `into_element()`.
template<typename T>
concept IntoElement = requires(T&& t)
{
    {
        std::move(t).into_element()
        } -> std::same_as<AnyElement>;
};

// An owned element of any kind. Strings become text elements. Converting an element or
// component takes it over (moves from it), because builder chains such as
// `div().p(px(4)).child(...)` end in a reference to a temporary.
class AnyElement {
public:
    AnyElement() = default;
    AnyElement(AnyElement&&) noexcept = default;
    AnyElement& operator=(AnyElement&&) noexcept = default;
    template<typename E>
    requires std::derived_from<std::decay_t<E>, Element> AnyElement(E&& element)
        : element_(std::make_unique<std::decay_t<E>>(std::move(element)))
    {
    }
    template<typename C>
    requires(IntoElement<C> && !std::derived_from<std::decay_t<C>, Element>) AnyElement(C&& component)
        : AnyElement(std::move(component).into_element())
    {
    }
    AnyElement(std::string text);
    AnyElement(const char* text);
    AnyElement(std::unique_ptr<Element> element)
        : element_(std::move(element))
    {
    }

    explicit operator bool() const { return element_ != nullptr; }
    Element* get() const { return element_.get(); }

    LayoutId request_layout(Window& window, App& app);
    // Reads the bounds from the layout (plus the window's current element offset).
    void prepaint(Window& window, App& app);
    // `bounds` when the layout was computed outside the tree (lists, overlays).
    void prepaint_at(Bounds bounds, Window& window, App& app);
    void paint(Window& window, App& app);
    LayoutId layout_id() const { return layout_id_; }
    Bounds bounds() const { return bounds_; }

private:
    std::unique_ptr<Element> element_;
    LayoutId layout_id_ = 0;
    Bounds bounds_;
};

// An element that takes no space and paints nothing.
class Empty final : public Element {
public:
    LayoutId request_layout(Window& window, App& app) override;
};
inline AnyElement empty()
{
    return Empty {};
}

} // namespace gui
