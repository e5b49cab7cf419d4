/*
 * Runs the gui library on Qt. Qt events enter through QtWindow, are translated into the library's
 * own event types and dispatched to gui::Window; frame requests come back as update events, for
 * which present draws the scene and flushes the changed pixels. Timers and dispatcher wake-ups are
 * queued to the Qt application object, so that object must exist before the platform or the
 * clock's schedule is used. Light or dark is decided by the portal's preference first and the
 * palette second. create_desktop_app puts the parts together and creates the Qt application only
 * when there is none.
 */
#include "gui/platform/qt_platform.h"

#include <QBackingStore>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "gui/app.h"
#include "gui/platform.h"
#include "gui/platform/color_scheme_portal.h"
#include "gui/platform/folder_prompt_desktop.h"
#include "gui/platform/input_method_bridge.h"
#include "gui/platform/key_mapping.h"
#include "gui/platform/keychain.h"
#include "gui/platform/painter_qt.h"
#include "gui/platform/qt_types.h"
#include "gui/window.h"

namespace gui {

namespace {

QGuiApplication* g_qt_app = nullptr;

// The call is queued even when made on the main thread, so f does not run inside its caller. This
// makes it usable from other threads and while the caller is still changing state.
void run_on_main_thread(std::function<void()> f)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
}

class QtClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    void schedule(Duration delay, std::function<void()> fire) override
    {
        // Rounds up so that a timer does not fire early: 0.2 ms becomes 1, not 0. The timer is
        // started on the main thread because it needs a thread with a Qt event loop, so the delay
        // counts from when the queued call runs.
        int ms = int(std::chrono::ceil<std::chrono::milliseconds>(delay).count());
        run_on_main_thread([ms, fire = std::move(fire)] {
            QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(), fire);
        });
    }
    void schedule_off_main(Duration delay, std::function<void()> fire) override
    {
        // Bypasses the Qt event loop and hands the timer thread an absolute time. A negative delay
        // counts as zero, that is, due now.
        timers_.schedule(now() + std::max(delay, Duration::zero()), std::move(fire));
    }

private:
    TimerThread timers_;
};

class QtClipboard final : public Clipboard {
public:
    void write_text(const std::string& text) override
    {
        QGuiApplication::clipboard()->setText(detail::to_qstring(text));
    }
    std::optional<std::string> read_text() override
    {
        QString text = QGuiApplication::clipboard()->text();
        // A null string means that the clipboard offers no text. An empty string that is not null
        // is still text and is returned as such.
        if (text.isNull())
            return std::nullopt;
        return text.toStdString();
    }
};

// Without a portal preference: Qt 6.4 has no colour-scheme query (it came with 6.5), so
// the window palette's lightness stands in; desktop themes that switch to dark set a
// dark palette.
Appearance palette_appearance()
{
    QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 1: a grey of 240 gives about 0.94 and is light, a grey of 30 about
    // 0.12 and is dark.
    return window.lightnessF() < 0.5 ? Appearance::Dark : Appearance::Light;
}

Qt::CursorShape cursor_shape(CursorStyle style)
{
    // There is no default label, so the compiler can warn when a new style is left out. The return
    // after the switch covers values outside the enumeration.
    switch (style) {
    case CursorStyle::Arrow:
        return Qt::ArrowCursor;
    case CursorStyle::IBeam:
        return Qt::IBeamCursor;
    case CursorStyle::PointingHand:
        return Qt::PointingHandCursor;
    case CursorStyle::ResizeLeftRight:
    case CursorStyle::ResizeColumn:
        return Qt::SizeHorCursor;
    case CursorStyle::ResizeUpDown:
    case CursorStyle::ResizeRow:
        return Qt::SizeVerCursor;
    case CursorStyle::Crosshair:
        return Qt::CrossCursor;
    case CursorStyle::OpenHand:
        return Qt::OpenHandCursor;
    case CursorStyle::ClosedHand:
        return Qt::ClosedHandCursor;
    case CursorStyle::NotAllowed:
        return Qt::ForbiddenCursor;
    }
    return Qt::ArrowCursor;
}

MouseButton button_from_qt(Qt::MouseButton button)
{
    switch (button) {
    case Qt::RightButton:
        return MouseButton::Right;
    case Qt::MiddleButton:
        return MouseButton::Middle;
    case Qt::BackButton:
        return MouseButton::NavigateBack;
    case Qt::ForwardButton:
        return MouseButton::NavigateForward;
    // Every button without a case of its own, the left one included, is reported as left.
    default:
        return MouseButton::Left;
    }
}

// A plain window over a backing store of our own rather than QRasterWindow: a frame
// request must end in a painted and flushed frame, and only we know which part of the
// window a frame changed.
class QtWindow final : public QWindow, public PlatformWindow {
public:
    QtWindow(gui::Window& window, const WindowOptions& options, const Platform& platform)
        : window_(window)
        , platform_(platform)
        , bridge_(window)
        , backing_store_(this)
    {
        // Chosen before show, since the native window is created for a particular surface type.
        setSurfaceType(QSurface::RasterSurface);
        resize(int(options.size.width), int(options.size.height));
        if (options.min_size)
            setMinimumSize(QSize(int(options.min_size->width), int(options.min_size->height)));
        if (options.centered && screen()) {
            // The available geometry leaves out panels and docks. For an area of 1920 by 1040 at
            // the origin the centre is (959, 519), so a window of 800 by 600 goes to (559, 219).
            // The size must already be set, because width and height are read here.
            QRect area = screen()->availableGeometry();
            setPosition(area.center() - QPoint(width() / 2, height() / 2));
        }
        if (options.show)
            show();
        if (options.focus)
            requestActivate();
    }

    Size content_size() const override { return { float(width()), float(height()) }; }
    float scale_factor() const override { return float(devicePixelRatio()); }
    // Qt merges repeated requests into a single UpdateRequest, which event passes to present.
    void request_frame() override { requestUpdate(); }
    void set_title(const std::string& title) override { setTitle(detail::to_qstring(title)); }
    void set_cursor(CursorStyle style) override
    {
        // Every frame sets the cursor; only a change goes to the display server.
        if (cursor_ == style)
            return;
        cursor_ = style;
        setCursor(QCursor(cursor_shape(style)));
    }
    void activate() override { requestActivate(); }
    bool is_active() const override { return isActive(); }
    void input_method_changed(bool reset) override
    {
        // Reset drops the composition in progress before the update makes the input method query
        // the text state again; the other way round, it would be told about text it is about to
        // discard.
        if (reset)
            QGuiApplication::inputMethod()->reset();
        QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
    }
    Appearance appearance() const override { return platform_.appearance(); }
    // Qt sends input method events and queries to the focus object, so the bridge has to be
    // returned here and not the window. The cast is needed because Qt declares this function const
    // but wants a mutable object.
    QObject* focusObject() const override { return const_cast<InputMethodBridge*>(&bridge_); }

protected:
    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::UpdateRequest:
            present();
            return true;
        case QEvent::ThemeChange:
            App::current().appearance_may_have_changed();
            return QWindow::event(event);
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // The window became active or inactive: a frame lets carets start or stop blinking.
            window_.refresh();
            return QWindow::event(event);
        // The zero timer lets this handler return before the window is destroyed. The callback
        // holds the id and not this object, which may be gone by the time it runs.
        case QEvent::Close:
            // Closing removes the window from the app, which destroys this object later.
            QTimer::singleShot(
                0, QCoreApplication::instance(), [id = window_.id()] { App::current().close_window(id); });
            return QWindow::event(event);
        default:
            return QWindow::event(event);
        }
    }

    // The display server lost (part of) the window's pixels or showed it for the first
    // time: it must be painted now, in full.
    void exposeEvent(QExposeEvent*) override
    {
        // Qt also calls this when the window becomes hidden, and then there is nothing to paint.
        if (!isExposed())
            return;
        repaint_all_ = true;
        present();
    }

    void resizeEvent(QResizeEvent*) override
    {
        // Nothing is painted here: the new size needs a new frame first. The flag stays set until
        // present puts that frame on screen, even if the window is not exposed in the meantime.
        repaint_all_ = true;
        window_.refresh();
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        MouseDownEvent event { button_from_qt(e->button()), point(e), modifiers_from_qt(e->modifiers()),
            click_count(e) };
        window_.dispatch_mouse_down(event);
    }
    // Qt sends this besides the second press, not instead of it: counting it would make a
    // double click three presses. `click_count` counts the presses themselves.
    void mouseDoubleClickEvent(QMouseEvent*) override { }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Uses the count from the preceding press, so both press and release of a double click
        // carry 2.
        MouseUpEvent event { button_from_qt(e->button()), point(e), modifiers_from_qt(e->modifiers()), clicks_ };
        window_.dispatch_mouse_up(event);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        MouseMoveEvent event { point(e), std::nullopt, modifiers_from_qt(e->modifiers()) };
        // An event has room for one button, so the left one wins when both are held.
        if (e->buttons() & Qt::LeftButton)
            event.pressed_button = MouseButton::Left;
        else if (e->buttons() & Qt::RightButton)
            event.pressed_button = MouseButton::Right;
        window_.dispatch_mouse_move(event);
    }
    void wheelEvent(QWheelEvent* e) override
    {
        ScrollWheelEvent event;
        event.position = { float(e->position().x()), float(e->position().y()) };
        event.modifiers = modifiers_from_qt(e->modifiers());
        // Natural scrolling delivers deltas already inverted; the sign undoes that, so the result
        // follows the physical movement for pixels and for lines alike.
        float sign = e->inverted() ? -1.f : 1.f;
        // Pixel deltas are more exact and are preferred when the device sends them. Phases are
        // passed on only in this branch, and everything between begin and end, momentum included,
        // counts as Moved.
        if (!e->pixelDelta().isNull()) {
            event.delta = { ScrollDelta::Unit::Pixels,
                { sign * float(e->pixelDelta().x()), sign * float(e->pixelDelta().y()) } };
            switch (e->phase()) {
            case Qt::ScrollBegin:
                event.touch_phase = TouchPhase::Started;
                break;
            case Qt::ScrollEnd:
                event.touch_phase = TouchPhase::Ended;
                break;
            default:
                event.touch_phase = TouchPhase::Moved;
            }
        } else {
            // One wheel notch is 120 units and scrolls three lines.
            event.delta = { ScrollDelta::Unit::Lines,
                { sign * float(e->angleDelta().x()) / 40.f, sign * float(e->angleDelta().y()) / 40.f } };
            // Wheel notches have no beginning or end, so each one stands as a movement by itself.
            event.touch_phase = TouchPhase::Moved;
        }
        window_.dispatch_scroll_wheel(event);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        Keystroke stroke = keystroke_from_qt(e->key(), e->modifiers(), e->text());
        // An empty key means that the mapping found no keystroke to deliver for this event.
        if (stroke.key.empty())
            return;
        window_.dispatch_keystroke(stroke);
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        // Releases matter only for modifiers; the release of any other key is dropped.
        if (e->key() == Qt::Key_Shift || e->key() == Qt::Key_Control || e->key() == Qt::Key_Alt
            || e->key() == Qt::Key_Meta)
            window_.dispatch_modifiers_changed({ modifiers_from_qt(e->modifiers()) });
    }

private:
    static Point point(QMouseEvent* e) { return { float(e->position().x()), float(e->position().y()) }; }

    // A press continues the series when it lies less than 4 pixels from the previous one on each
    // axis and falls within the desktop's double-click interval; otherwise counting restarts at 1.
    // There is no upper limit, so three quick presses give 1, 2, 3. The comparison is with the
    // last press, not the first.
    int click_count(QMouseEvent* e)
    {
        // Qt reports double clicks only; count further presses ourselves.
        auto now = std::chrono::steady_clock::now();
        Point p = point(e);
        bool near = std::abs(p.x - last_press_.x) < 4 && std::abs(p.y - last_press_.y) < 4;
        auto interval = std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        clicks_ = near && now - last_press_time_ < interval ? clicks_ + 1 : 1;
        last_press_ = p;
        last_press_time_ = now;
        return clicks_;
    }

    // Builds the frame if one is due and puts it on screen.
    void present()
    {
        // Drawing comes first so that the checks below see the newest scene and frame number. It
        // also happens while the window is hidden, when only the pixels can wait.
        if (window_.is_dirty() || window_.animation_requested())
            window_.draw();
        if (!isExposed())
            return; // painted in full when it is exposed
        const QSize size = this->size();
        // Old pixels cannot be relied on after a resize of the store, so the whole window is
        // painted again.
        if (backing_store_.size() != size) {
            backing_store_.resize(size);
            repaint_all_ = true;
        }
        // The background lies under the scene, so a palette change alters pixels that comparing
        // two scenes would not reveal.
        const QColor background = QGuiApplication::palette().color(QPalette::Window);
        if (background != background_) {
            background_ = background;
            repaint_all_ = true;
        }
        // The same frame is already on screen and no pixels were lost.
        if (!repaint_all_ && presented_frame_ == window_.frame_number())
            return;
        // The previous scene is the one on screen only when no frame was skipped.
        const bool follows = !repaint_all_ && presented_frame_ + 1 == window_.frame_number();
        // Both fields are updated only after they were used to decide whether this frame follows
        // the last one. With frame 7 on screen, frame 8 follows; frame 9 does not, and the painter
        // must not build on what it knew before.
        repaint_all_ = false;
        presented_frame_ = window_.frame_number();
        // Two regions are kept apart from here on: region is what gets painted, shown is what gets
        // flushed to the screen.
        QRegion region = painter_.begin_frame(window_.scene(), follows, size);
        QRegion shown = region;
        // A scroll moves the pixels it can instead of painting them; whole logical pixels are
        // whole device pixels only at a whole scale.
        if (const auto& scroll = painter_.scroll()) {
            // Moved pixels change on screen without being painted, so their new place is added to
            // shown alone. At a scale of 1.5 a scroll by 1 logical pixel would be 1.5 device
            // pixels, which cannot be moved; then, or when the store refuses, the damage computed
            // without a move is both painted and flushed.
            const qreal scale = devicePixelRatio();
            if (scale == std::floor(scale)
                && backing_store_.scroll(QRegion(scroll->area), scroll->delta.x(), scroll->delta.y()))
                shown += scroll->area.translated(scroll->delta);
            else
                region = shown = painter_.unmoved_damage();
        }
        // The frame changed nothing visible. Its number is already recorded, so the next frame
        // still counts as following it.
        if (shown.isEmpty())
            return;
        backing_store_.beginPaint(region);
        {
            // The inner block ends the painter before endPaint, and the paint device is fetched
            // only after beginPaint, as the backing store requires.
            QPainter painter(backing_store_.paintDevice());
            painter_.paint(painter, window_.scene(), region, background);
        }
        backing_store_.endPaint();
        backing_store_.flush(shown);
    }

    // Held by reference, like the platform, so both must outlive this object.
    gui::Window& window_;
    const Platform& platform_;
    InputMethodBridge bridge_;
    QBackingStore backing_store_;
    FramePainter painter_;
    QColor background_;
    // Starts true because a new backing store holds nothing yet.
    bool repaint_all_ = true;
    std::uint64_t presented_frame_ = 0;
    // Empty until the first call to set_cursor, so the first style is sent whatever it is.
    std::optional<CursorStyle> cursor_;
    int clicks_ = 0;
    // Lies outside the window, so the first press does not count as near an earlier one.
    Point last_press_ { -100, -100 };
    std::chrono::steady_clock::time_point last_press_time_;
};

class QtPlatform final : public Platform, private QObject {
public:
    // Needs an existing application object. The private QObject base is there so that this class
    // can act as an event filter.
    QtPlatform() { QCoreApplication::instance()->installEventFilter(this); }
    ~QtPlatform() override
    {
        // The application may already be gone at this point, in which case there is nothing to
        // detach from.
        if (auto* app = QCoreApplication::instance())
            app->removeEventFilter(this);
    }

    void run(std::function<void()> on_ready) override
    {
        // Queued before exec blocks, so the callback runs as soon as the event loop turns.
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(on_ready));
        QGuiApplication::exec();
    }
    void quit() override { QCoreApplication::quit(); }
    std::unique_ptr<PlatformWindow> open_window(Window& window, const WindowOptions& options) override
    {
        return std::make_unique<QtWindow>(window, options, *this);
    }
    Clipboard& clipboard() override { return clipboard_; }
    void open_url(const std::string& url) override { QDesktopServices::openUrl(QUrl(detail::to_qstring(url))); }
    Appearance appearance() const override { return color_scheme_.preference().value_or(palette_appearance()); }

private:
    // A palette or theme change may have switched light and dark.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A filter on the application object sees the events of other objects too, hence the check
        // on watched. Returning false lets every event go on to its receiver.
        if (watched == QCoreApplication::instance()
            && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange))
            appearance_may_have_changed();
        return false;
    }

    QtClipboard clipboard_;
    // A changed portal preference takes the same route as a palette change, so appearance is
    // worked out afresh in both cases.
    ColorSchemePortal color_scheme_ { [this] { appearance_may_have_changed(); } };
};

} // namespace

void ensure_qt_application(bool offscreen)
{
    if (QCoreApplication::instance())
        return;
    // The last argument keeps a value that is already in the environment. This must precede the
    // constructor below, which picks the platform plugin.
    if (offscreen)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Static because QGuiApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "norla";
    static char* argv[] = { name, nullptr };
    // Lives for the rest of the process: Qt does not support creating it twice.
    g_qt_app = new QGuiApplication(argc, argv);
    if (offscreen) {
        // The offscreen platform may not see the system's fonts; register the ones tests
        // measure with so metrics are the same everywhere.
        for (const char* file : { "DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                 "DejaVuSans-BoldOblique.ttf", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf",
                 "DejaVuSansMono-Oblique.ttf", "DejaVuSansMono-BoldOblique.ttf" })
            QFontDatabase::addApplicationFont(QString("/usr/share/fonts/truetype/dejavu/") + file);
    }
}

std::unique_ptr<App> create_desktop_app(int& argc, char** argv)
{
    // When the application is created here, the caller's argc and argv must stay valid as long as
    // it does. It has to exist before QtPlatform, whose constructor installs a filter on it.
    if (!QCoreApplication::instance())
        g_qt_app = new QGuiApplication(argc, argv);
    auto app = std::make_unique<App>(std::make_unique<QtPlatform>(), std::make_unique<QtClock>());
    app->set_credential_store(create_keychain_store());
    app->set_folder_prompt(create_desktop_folder_prompt());
    App* raw = app.get();
    // A wake only posts to the main thread, so the dispatcher's work does not run inside whoever
    // woke it. Effects are flushed after the queue is drained so that changes made by those tasks
    // take hold. The raw pointer stays valid when the unique_ptr is returned, but the App must
    // still exist when a posted wake runs.
    app->dispatcher().set_wake([raw] {
        run_on_main_thread([raw] {
            raw->dispatcher().drain_foreground();
            raw->flush_effects();
        });
    });
    return app;
}

} // namespace gui
