#pragma once

// Internal to the Qt backend (and its tests): answers Qt's input-method queries from the
// focused element's `InputHandler` and turns `QInputMethodEvent`s into its calls.

#include <QObject>

namespace gui {

class Window;

class InputMethodBridge final : public QObject {
public:
    explicit InputMethodBridge(Window& window)
        : window_(window)
    {
    }
    bool event(QEvent* event) override;

private:
    Window& window_;
};

} // namespace gui
