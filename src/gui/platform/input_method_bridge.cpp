/*
 * Connects Qt input methods to the text handler of one window. The handler is fetched anew for
 * each event, so no editing state is kept here and a focus change needs no notice. Queries go
 * through answer(), which reads the selection and derives a reply; composition and commit events
 * go through apply(), which edits by calling the handler. Positions count UTF-16 units, as QString
 * does, while text passes to and from the handler as UTF-8.
 */
#include "gui/platform/input_method_bridge.h"

#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QRectF>

#include "gui/input_handler.h"
#include "gui/platform/qt_types.h"
#include "gui/window.h"

namespace gui {

namespace {

// In UTF-16 units on each side of the selection, whose own length comes on top.
constexpr std::size_t kSurroundingContext = 256;

QVariant answer(Qt::InputMethodQuery query, InputHandler& handler)
{
    auto selection = handler.selected_text_range();
    switch (query) {
    case Qt::ImEnabled:
        return handler.accepts_text_input();
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImCursorRectangle: {
        Utf16Range caret = selection ? Utf16Range { selection->range.end, selection->range.end } : Utf16Range {};
        if (auto bounds = handler.bounds_for_range(caret))
            return detail::to_qrect(*bounds);
        return QRectF();
    }
    case Qt::ImCurrentSelection: {
        if (!selection)
            return QString();
        auto text = handler.text_for_range(selection->range, nullptr);
        return text ? detail::to_qstring(*text) : QString();
    }
    case Qt::ImSurroundingText:
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition: {
        if (!selection)
            return query == Qt::ImSurroundingText ? QVariant(QString()) : QVariant(0);
        // A window of text around the selection, with positions relative to it.
        std::size_t start
            = selection->range.start > kSurroundingContext ? selection->range.start - kSurroundingContext : 0;
        // The end may lie past the text, so the handler reports the range it really used. With
        // selection 300..305 in 400 units, 44..561 is asked for, 44..400 comes back, and the
        // cursor position is 305 - 44 = 261.
        Utf16Range window { start, selection->range.end + kSurroundingContext };
        std::optional<Utf16Range> adjusted;
        auto text = handler.text_for_range(window, &adjusted);
        if (adjusted)
            window = *adjusted;
        std::size_t caret = selection->reversed ? selection->range.start : selection->range.end;
        std::size_t anchor = selection->reversed ? selection->range.end : selection->range.start;
        if (query == Qt::ImSurroundingText)
            return text ? detail::to_qstring(*text) : QString();
        // The offsets are unsigned: the minimum keeps the caret's difference from wrapping if the
        // window starts after it.
        return int((query == Qt::ImCursorPosition ? caret : anchor) - std::min(window.start, caret));
    }
    default:
        return {};
    }
}

void apply(QInputMethodEvent& event, InputHandler& handler)
{
    const QString commit = event.commitString();
    const QString preedit = event.preeditString();
    auto marked = handler.marked_text_range();

    // Replacement positions are relative to the composition start (or the caret).
    std::optional<Utf16Range> range;
    if (event.replacementStart() != 0 || event.replacementLength() != 0) {
        std::size_t base = 0;
        if (marked)
            base = marked->start;
        else if (auto selection = handler.selected_text_range())
            base = selection->range.start;
        // Signed arithmetic, because a replacement usually starts before the base: base 5 with
        // start -2 and length 2 gives 3..5.
        long start = long(base) + event.replacementStart();
        if (start < 0)
            start = 0;
        range = Utf16Range { std::size_t(start),
            std::size_t(start) + std::size_t(std::max(0, event.replacementLength())) };
    }

    // The commit comes before the new preedit, as one event may carry both. The range refers to
    // the text before the commit, so it is dropped once used and the preedit then goes where the
    // handler puts it by default.
    if (!commit.isEmpty()) {
        handler.replace_text_in_range(range, commit.toStdString());
        range.reset();
    }
    if (!preedit.isEmpty()) {
        // Cursor offsets count from the start of the preedit, not of the text. Without a Cursor
        // attribute this stays empty and the handler places the caret.
        std::optional<Utf16Range> selected;
        for (const auto& attribute : event.attributes())
            if (attribute.type == QInputMethodEvent::Cursor)
                selected = Utf16Range { std::size_t(std::max(0, attribute.start)),
                    std::size_t(std::max(0, attribute.start)) };
        handler.replace_and_mark_text_in_range(range, preedit.toStdString(), selected);
        return;
    }
    if (commit.isEmpty() && handler.marked_text_range()) {
        // Cancelled composition: the marked text goes away with the mark.
        handler.replace_and_mark_text_in_range(std::nullopt, std::string(), std::nullopt);
    }
}

} // namespace

bool InputMethodBridge::event(QEvent* event)
{
    InputHandler* handler = window_.input_handler();
    if (event->type() == QEvent::InputMethodQuery) {
        auto* query = static_cast<QInputMethodQueryEvent*>(event);
        for (auto q : { Qt::ImEnabled, Qt::ImHints, Qt::ImCursorRectangle, Qt::ImCurrentSelection,
                 Qt::ImSurroundingText, Qt::ImCursorPosition, Qt::ImAnchorPosition }) {
            if (!(query->queries() & q))
                continue;
            // Without a handler, input is reported as disabled and the other queries get an
            // invalid QVariant.
            query->setValue(q, handler ? answer(q, *handler) : (q == Qt::ImEnabled ? QVariant(false) : QVariant()));
        }
        query->accept();
        return true;
    }
    if (event->type() == QEvent::InputMethod) {
        if (!handler)
            return false;
        window_.app().batch([&] { apply(*static_cast<QInputMethodEvent*>(event), *handler); });
        event->accept();
        return true;
    }
    return QObject::event(event);
}

} // namespace gui
