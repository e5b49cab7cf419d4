/*
 * Drives the bridge with real Qt events against a small in-memory text field and checks the text,
 * the mark and the exact handler calls. The fixture opens a test window, focuses a view that
 * registers the field as its input handler, and draws once before the bridge is made. Each send()
 * builds one event, delivers it synchronously and draws again. Expected ranges depend on the caret
 * and mark left by earlier sends in the same test.
 */
#include "gui/platform/input_method_bridge.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>

#include <gtest/gtest.h>

#include "gui/div.h"
#include "gui/input_handler.h"
#include "gui/test/test_app.h"

namespace gui {
namespace {

// A text field that counts in UTF-16, as input methods do.
class TextField final : public InputHandler {
public:
    std::u16string text;
    Utf16Range selection;
    std::optional<Utf16Range> marked;
    // A log of the edits with the range each one resolved to, so tests can check targets as well
    // as the final text.
    std::vector<std::string> calls;

    std::string utf8() const { return QString::fromStdU16String(text).toStdString(); }

    std::optional<Utf16Selection> selected_text_range() override { return Utf16Selection { selection, false }; }
    std::optional<Utf16Range> marked_text_range() override { return marked; }
    std::optional<std::string> text_for_range(Utf16Range range, std::optional<Utf16Range>* adjusted) override
    {
        // The end is clamped first, since the start is then clamped to it; a range wholly past the
        // text becomes empty at its end.
        range.end = std::min(range.end, text.size());
        range.start = std::min(range.start, range.end);
        if (adjusted)
            *adjusted = range;
        return QString::fromStdU16String(text.substr(range.start, range.length())).toStdString();
    }
    void replace_text_in_range(std::optional<Utf16Range> range, const std::string& utf8_text) override
    {
        // An explicit range wins, then the marked text, then the selection. This is why a plain
        // commit replaces the composition instead of being added after it.
        Utf16Range target = range ? *range : marked ? *marked : selection;
        calls.push_back(
            "replace " + std::to_string(target.start) + ".." + std::to_string(target.end) + " " + utf8_text);
        std::u16string inserted = QString::fromStdString(utf8_text).toStdU16String();
        text.replace(target.start, target.length(), inserted);
        selection = { target.start + inserted.size(), target.start + inserted.size() };
        marked.reset();
    }
    void replace_and_mark_text_in_range(
        std::optional<Utf16Range> range, const std::string& utf8_text, std::optional<Utf16Range> selected) override
    {
        Utf16Range target = range ? *range : marked ? *marked : selection;
        calls.push_back("mark " + std::to_string(target.start) + ".." + std::to_string(target.end) + " " + utf8_text);
        std::u16string inserted = QString::fromStdString(utf8_text).toStdU16String();
        text.replace(target.start, target.length(), inserted);
        // Marking an empty string erases the target and leaves no mark, which is what a cancelled
        // composition relies on.
        marked = inserted.empty() ? std::nullopt
                                  : std::optional(Utf16Range { target.start, target.start + inserted.size() });
        // The selected offset is relative to the inserted text, so the target's start is added;
        // without one the caret goes after the insertion.
        std::size_t caret = target.start + (selected ? selected->start : inserted.size());
        selection = { caret, caret };
    }
    void unmark_text() override { marked.reset(); }
    // A fixed rectangle whatever the range, matched by the cursor rectangle expected in the query
    // test.
    std::optional<Bounds> bounds_for_range(Utf16Range) override { return bounds(10, 20, 2, 16); }
};

struct Field {
    FocusHandle focus;
    std::shared_ptr<TextField> handler = std::make_shared<TextField>();
    // Registers the handler while rendering, so it takes a draw for the window to have it.
    AnyElement render(Window& window, Context<Field>&)
    {
        window.handle_input(focus, handler);
        return div().size_full().track_focus(focus);
    }
};

class InputMethodTest : public testing::Test {
protected:
    void SetUp() override
    {
        field = t.app().new_entity<Field>([](Context<Field>& cx) { return Field { cx.focus_handle() }; });
        window.emplace(t.open_window<Field>([&](Window&, App&) { return field; }));
        window->window().focus(field.read(t).focus);
        window->draw();
        bridge = std::make_unique<InputMethodBridge>(window->window());
    }
    TextField& text() { return *field.read(t).handler; }
    // A negative cursor sends no Cursor attribute. The replacement arguments reach the event if
    // there is commit text or a nonzero length; a start alone is ignored.
    void send(const QString& preedit, const QString& commit = {}, int cursor = -1, int replace_from = 0,
        int replace_length = 0)
    {
        QList<QInputMethodEvent::Attribute> attributes;
        if (cursor >= 0)
            attributes.append({ QInputMethodEvent::Cursor, cursor, 1 });
        QInputMethodEvent event(preedit, attributes);
        if (!commit.isEmpty() || replace_length)
            event.setCommitString(commit, replace_from, replace_length);
        QCoreApplication::sendEvent(bridge.get(), &event);
        window->draw();
    }

    // Members are destroyed in reverse order: the bridge, which holds a reference to the window,
    // goes first and the app last.
    test::TestApp t;
    // Replaced in SetUp by a field with a focus handle from its own context.
    Entity<Field> field = t.app().new_entity(Field {});
    std::optional<test::TestWindow> window;
    std::unique_ptr<InputMethodBridge> bridge;
};

TEST_F(InputMethodTest, CompositionMarksThenCommitsInUtf16Units)
{
    // The first mark goes to the empty selection 0..0, the next replaces the mark 0..1, and the
    // commit replaces it again, leaving the caret at 1. The emoji goes in at 1..1 and moves the
    // caret by two.
    send("k", {}, 1);
    send(QString::fromUtf8("か"), {}, 1);
    EXPECT_EQ(text().marked, (Utf16Range { 0, 1 }));
    send({}, QString::fromUtf8("か"));
    send({}, QString::fromUtf8("😀"));
    EXPECT_EQ(text().utf8(), "か😀");
    EXPECT_EQ(text().selection, (Utf16Range { 3, 3 })); // the emoji is two UTF-16 units
    EXPECT_FALSE(text().marked);
    EXPECT_EQ(text().calls,
        (std::vector<std::string> { "mark 0..0 k", "mark 0..1 か", "replace 0..1 か", "replace 1..1 😀" }));
}

TEST_F(InputMethodTest, CancelledCompositionRemovesTheMarkedText)
{
    send({}, "ab");
    // Marks 2..5 after "ab"; the empty event below then erases that range.
    send("xyz", {}, 3);
    EXPECT_EQ(text().utf8(), "abxyz");
    send({});
    EXPECT_EQ(text().utf8(), "ab");
    EXPECT_FALSE(text().marked);
}

TEST_F(InputMethodTest, ReplacementRangeIsRelativeToTheComposition)
{
    send({}, "hello");
    // Replace the two characters before the caret ("lo") with "p!".
    text().selection = { 5, 5 };
    // Nothing is marked, so the base is the caret: 5 - 2 = 3, and length 2 gives 3..5.
    send({}, "p!", -1, -2, 2);
    EXPECT_EQ(text().utf8(), "help!");
}

TEST_F(InputMethodTest, QueriesAnswerFromTheFocusedHandler)
{
    send({}, QString::fromUtf8("héllo"));
    QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImSurroundingText | Qt::ImCursorPosition | Qt::ImCursorRectangle);
    QCoreApplication::sendEvent(bridge.get(), &query);
    EXPECT_TRUE(query.value(Qt::ImEnabled).toBool());
    EXPECT_EQ(query.value(Qt::ImSurroundingText).toString().toStdString(), "héllo");
    // Five UTF-16 units, although "é" makes the UTF-8 text six bytes long. The window starts at 0,
    // so nothing is subtracted.
    EXPECT_EQ(query.value(Qt::ImCursorPosition).toInt(), 5);
    EXPECT_EQ(query.value(Qt::ImCursorRectangle).toRectF(), QRectF(10, 20, 2, 16));

    window->window().blur();
    window->draw();
    QInputMethodQueryEvent after_blur(Qt::ImEnabled);
    QCoreApplication::sendEvent(bridge.get(), &after_blur);
    EXPECT_FALSE(after_blur.value(Qt::ImEnabled).toBool());
}

} // namespace
} // namespace gui
