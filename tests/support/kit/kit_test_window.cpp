#include "kit_test_window.h"

#include "kit/actions.h"

namespace kit::test {

gui::test::TestWindow open_kit_window(gui::test::TestApp& t, std::function<gui::AnyElement(gui::Window&, gui::App&)> body,
                                      gui::Size size)
{
    kit::init(t.app());
    return t.open_window<Root>(
        [body = std::move(body)](gui::Window& window, gui::App& app) {
            auto host = app.new_entity(Host{body});
            return Root::create(host, window, app);
        },
        size);
}

} // namespace kit::test
