#pragma once

// What the app needs from the desktop: an event loop, windows, clipboard, URL opening
// and the appearance. `platform/qt_platform.h` serves it with Qt; tests use
// `HeadlessPlatform`, which records instead of touching the desktop.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/appearance.h"
#include "gui/clipboard.h"
#include "gui/geometry.h"

namespace gui {

class App;
class Window;
class Scene;
struct WindowOptions;
enum class CursorStyle : std::uint8_t;

// The desktop side of one window.
class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;
    virtual Size content_size() const = 0;
    virtual float scale_factor() const = 0;
    // Asks for a frame soon; several requests before it are one frame.
    virtual void request_frame() = 0;
    virtual void set_title(const std::string& title) = 0;
    virtual void set_cursor(CursorStyle cursor) = 0;
    virtual void activate() = 0;
    virtual bool is_active() const = 0;
    // The focused input handler or its selection changed (true: also drop any composition).
    virtual void input_method_changed(bool reset) { (void)reset; }
    virtual Appearance appearance() const = 0;
};

class Platform {
public:
    virtual ~Platform() = default;
    // Runs the event loop until `quit`; `on_ready` runs once it has started.
    virtual void run(std::function<void()> on_ready) = 0;
    virtual void quit() = 0;
    virtual std::unique_ptr<PlatformWindow> open_window(Window& window, const WindowOptions& options) = 0;
    virtual Clipboard& clipboard() = 0;
    // Opens `url` with the desktop's default handler (browser, mail program).
    virtual void open_url(const std::string& url) = 0;
    virtual Appearance appearance() const = 0;

    // Called on the main thread whenever the desktop's appearance may have changed.
    void set_appearance_listener(std::function<void()> f) { appearance_listener_ = std::move(f); }

protected:
    void appearance_may_have_changed()
    {
        if (appearance_listener_)
            appearance_listener_();
    }

private:
    std::function<void()> appearance_listener_;
};

// A window without a screen: frames are drawn when the test asks.
class HeadlessWindow final : public PlatformWindow {
public:
    // `appearance` is the platform's, which outlives its windows.
    HeadlessWindow(Size size, const Appearance& appearance)
        : size_(size)
        , appearance_(appearance)
    {
    }
    Size content_size() const override { return size_; }
    float scale_factor() const override { return 1; }
    void request_frame() override { frame_requested = true; }
    void set_title(const std::string& title) override { this->title = title; }
    void set_cursor(CursorStyle cursor) override { this->cursor = cursor; }
    void activate() override { active = true; }
    bool is_active() const override { return active; }
    void input_method_changed(bool reset) override { (reset ? ime_resets : ime_updates)++; }
    Appearance appearance() const override { return appearance_; }
    void resize(Size size) { size_ = size; }

    bool frame_requested = false;
    std::string title;
    CursorStyle cursor {};
    bool active = true;
    int ime_updates = 0;
    int ime_resets = 0;

private:
    Size size_;
    const Appearance& appearance_;
};

// No event loop of its own: tests drive it with `App::run_until_parked`.
class HeadlessPlatform final : public Platform {
public:
    void run(std::function<void()> on_ready) override { on_ready(); }
    void quit() override { quit_requested = true; }
    std::unique_ptr<PlatformWindow> open_window(Window& window, const WindowOptions& options) override;
    Clipboard& clipboard() override { return clipboard_; }
    void open_url(const std::string& url) override { opened_urls.push_back(url); }
    Appearance appearance() const override { return appearance_; }
    // Switches light/dark as a desktop would, notifying the app.
    void set_appearance(Appearance appearance)
    {
        appearance_ = appearance;
        appearance_may_have_changed();
    }

    std::vector<std::string> opened_urls;
    bool quit_requested = false;

private:
    MemoryClipboard clipboard_;
    Appearance appearance_ = Appearance::Light;
};

} // namespace gui
