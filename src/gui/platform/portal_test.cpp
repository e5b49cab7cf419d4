// The desktop-portal clients against a fake portal on a private message bus: the folder
// dialog's request and what each answer becomes, and the colour-scheme preference.

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QObject>
#include <QPalette>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "gui/app.h"
#include "gui/platform/folder_prompt_desktop.h"
#include "gui/platform/qt_platform.h"
#include "gui/test/test_app.h"

namespace gui {
namespace {

// Filled in by main from the line the daemon prints. The fixture reads it in a member initialiser,
// so it has to be set before the first Portal test object is built.
QString g_bus_address;

// State shared between a test and the two adaptors: the test writes the next answer here and reads
// back what the last request contained, while the adaptors, as children of this object, do the
// D-Bus side.
class FakePortal final : public QObject {
public:
    explicit FakePortal(QDBusConnection bus)
        : bus(std::move(bus))
    {
    }
    QDBusConnection bus;

    // File chooser.
    bool fail_call = false;
    // Sent as the first argument of Response. The cases below expect a folder only when this is 0.
    uint code = 0;
    QStringList uris;
    QString title;
    QVariantMap options;
    // Settings: the colour scheme (0 none, 1 dark, 2 light).
    uint color_scheme = 0;

    // Stores the value before signalling, so that a Read made after the signal agrees with it. The
    // value travels inside a single variant here, whereas Read wraps it in two, so a client has to
    // unwrap both forms.
    void change_color_scheme(uint scheme)
    {
        color_scheme = scheme;
        QDBusMessage signal = QDBusMessage::createSignal(
            "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged");
        signal << QString("org.freedesktop.appearance") << QString("color-scheme")
               << QVariant::fromValue(QDBusVariant(scheme));
        bus.send(signal);
    }
};

// Answers OpenFile with the predicted request path, then sends the Response signal the
// test chose (or fails the call, like a portal without a file chooser).
class FakeFileChooser final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    explicit FakeFileChooser(FakePortal* portal)
        : QDBusAbstractAdaptor(portal)
        , portal_(portal)
    {
    }

public Q_SLOTS:
    // The trailing QDBusMessage is supplied by Qt and is not part of the D-Bus signature. It gives
    // access to the caller's bus name and lets the failure branch send its own error reply.
    QDBusObjectPath OpenFile(
        const QString&, const QString& title, const QVariantMap& options, const QDBusMessage& message)
    {
        portal_->title = title;
        portal_->options = options;
        if (portal_->fail_call) {
            // Marking the reply as delayed stops Qt from answering with the return value, so the
            // caller receives the error and not the empty path returned below.
            message.setDelayedReply(true);
            portal_->bus.send(message.createErrorReply(QDBusError::UnknownMethod, "no file chooser here"));
            return {};
        }
        // Turns the caller's unique name into a path element: ":1.42" loses its colon and becomes
        // "1_42". With the token "abc" the path ends in "request/1_42/abc", which a client can
        // work out before it makes the call.
        QString sender = message.service().mid(1).replace('.', '_');
        QString path
            = "/org/freedesktop/portal/desktop/request/" + sender + "/" + options.value("handle_token").toString();
        // The delay lets the method reply go out first and the Response follow from the event
        // loop. The code and URIs are read when the timer fires, not when the call arrives, so a
        // test must leave them alone until its prompt has finished. Using the portal as context
        // cancels the timer if the portal is destroyed first.
        QTimer::singleShot(10, portal_, [portal = portal_, path] {
            QDBusMessage signal = QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
            signal << portal->code << QVariantMap { { "uris", portal->uris } };
            portal->bus.send(signal);
        });
        return QDBusObjectPath(path);
    }

private:
    FakePortal* portal_;
};

class FakeSettings final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit FakeSettings(FakePortal* portal)
        : QDBusAbstractAdaptor(portal)
        , portal_(portal)
    {
    }

public Q_SLOTS:
    // As the real portal does, the value comes wrapped in one variant too many.
    QDBusVariant Read(const QString& name_space, const QString& key, const QDBusMessage& message)
    {
        // One setting is known; a request for any other gets an error reply, with the automatic
        // reply suppressed as in OpenFile.
        if (name_space != "org.freedesktop.appearance" || key != "color-scheme") {
            message.setDelayedReply(true);
            portal_->bus.send(message.createErrorReply("org.freedesktop.portal.Error.NotFound", "no such setting"));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(portal_->color_scheme)));
    }

private:
    FakePortal* portal_;
};

// Puts the fake portal on the bus for one test. The named connection is not closed between tests,
// so TearDown has to withdraw both the service name and the object before the next SetUp registers
// them again.
class Portal : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isConnected());
        // The adaptors belong to the portal object, which deletes them, so no pointer is kept.
        // They must exist before registration because ExportAdaptors publishes the object's
        // adaptor children. The service name is claimed last, so whoever finds the name also finds
        // a working object behind it.
        new FakeFileChooser(&portal);
        new FakeSettings(&portal);
        ASSERT_TRUE(bus.registerObject("/org/freedesktop/portal/desktop", &portal, QDBusConnection::ExportAdaptors));
        ASSERT_TRUE(bus.registerService("org.freedesktop.portal.Desktop"));
    }
    void TearDown() override
    {
        bus.unregisterService("org.freedesktop.portal.Desktop");
        bus.unregisterObject("/org/freedesktop/portal/desktop");
    }

    // Declared before the portal because members are initialised in this order and the portal is
    // given a copy of the connection.
    QDBusConnection bus = QDBusConnection::connectToBus(g_bus_address, "fake-portal");
    FakePortal portal { bus };
};

// Runs a task to its end on the test's own thread by alternating between Qt's events, which carry
// the D-Bus traffic, and the test app's pending work. An empty result means that 20 seconds passed
// without an answer.
template<typename T> std::optional<T> wait(test::TestApp& t, Task<T> task)
{
    std::optional<T> result;
    // Declared after the result it writes to, so it is destroyed first and its callback is not
    // left holding a dead reference.
    auto done = std::move(task).then([&](T value) { result = std::move(value); });
    QElapsedTimer clock;
    clock.start();
    while (!result && clock.elapsed() < 20000) {
        // The 20 ms limits how long one pass may handle events; it does not wait for events to
        // arrive. The loop therefore polls until the result or the time limit comes.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        t.run_until_parked();
    }
    return result;
}

TEST_F(Portal, FolderPromptAsksForOneFolderAndKeepsWhatThePortalChose)
{
    test::TestApp t;

    QTemporaryDir home;
    // The space in the name checks that a path survives the trip through a file URL and back.
    QString repo = home.path() + "/repo one";
    ASSERT_TRUE(QDir().mkpath(repo));
    struct Case {
        const char* name;
        uint code;
        QStringList uris;
        std::optional<std::string> expected;
    };
    // Only code 0 together with an existing folder gives a path. The "ended otherwise" row sends a
    // good URI with code 2 to show that the URI alone is not enough, and "gone" is never created
    // on disk.
    const Case cases[] = {
        { "chosen", 0, { QUrl::fromLocalFile(repo).toString() }, repo.toStdString() },
        { "cancelled", 1, {}, std::nullopt },
        { "ended otherwise", 2, { QUrl::fromLocalFile(repo).toString() }, std::nullopt },
        { "nothing chosen", 0, {}, std::nullopt },
        { "a folder that is gone", 0, { QUrl::fromLocalFile(home.path() + "/gone").toString() }, std::nullopt },
    };
    auto prompt = create_desktop_folder_prompt();
    for (const auto& c : cases) {
        portal.code = c.code;
        portal.uris = c.uris;
        auto answer = wait(t, prompt->prompt_for_folder("Select a repository"));
        // Two optionals are nested here: the outer one is empty when wait timed out, the inner one
        // when the prompt finished without a folder, which is a valid answer.
        ASSERT_TRUE(answer.has_value()) << c.name << ": the prompt never finished";
        EXPECT_EQ(*answer, c.expected) << c.name;
    }
    // Each OpenFile call overwrites these fields, so they describe the last of the five requests.
    EXPECT_EQ(portal.title, "Select a repository");
    EXPECT_EQ(portal.options.value("directory"), QVariant(true));
    EXPECT_EQ(portal.options.value("multiple"), QVariant(false));

    // A portal that cannot show a file chooser: no chooser program either, so nothing.
    portal.fail_call = true;
    QTemporaryDir empty_bin;
    QByteArray old_path = qgetenv("PATH");
    qputenv("PATH", empty_bin.path().toUtf8());
    auto answer = wait(t, prompt->prompt_for_folder("Select a repository"));
    // Restored before the assertions, because a failing ASSERT leaves the function at once and
    // later tests would inherit the empty directory as their PATH.
    qputenv("PATH", old_path);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::nullopt);
}

// Sets just the Window role, the one palette_appearance looks at.
QPalette palette_with_window(QColor color)
{
    QPalette palette;
    palette.setColor(QPalette::Window, color);
    return palette;
}

TEST_F(Portal, TheDesktopColorSchemeWinsOverThePaletteWhileItStatesOne)
{
    // The portal says dark while the palette is light, so the first Dark reading below can come
    // only from the portal.
    portal.color_scheme = 1;
    QGuiApplication::setPalette(palette_with_window(QColor(240, 240, 240)));
    // Main has already created the Qt application, so create_desktop_app does not use these
    // arguments here.
    int argc = 1;
    char name[] = "norla";
    char* argv[] = { name, nullptr };
    auto app = create_desktop_app(argc, argv);
    std::vector<Appearance> seen;
    // The whole list is compared at the end, so a repeated or missing notification fails the test
    // even when the final appearance is right.
    auto observer = app->observe_appearance([&](App& a) { seen.push_back(a.appearance()); });
    // Signals travel through the bus daemon: wait for their effect, not for a time.
    auto appearance_becomes = [&](Appearance expected) {
        QElapsedTimer clock;
        clock.start();
        while (app->appearance() != expected && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return app->appearance() == expected;
    };

    EXPECT_TRUE(appearance_becomes(Appearance::Dark)); // the first read
    portal.change_color_scheme(2);
    EXPECT_TRUE(appearance_becomes(Appearance::Light));
    // No preference: the palette decides (light, so nothing changes until it turns dark).
    portal.change_color_scheme(0);
    // The palette changes at once, while the signal with 0 still has to come through the event
    // loop, so the portal may go on saying light for a moment. Dark appears once the 0 has
    // arrived: grey 30 has a lightness of about 0.12, below the 0.5 limit.
    QGuiApplication::setPalette(palette_with_window(QColor(30, 30, 30)));
    EXPECT_TRUE(appearance_becomes(Appearance::Dark));
    portal.change_color_scheme(2);
    EXPECT_TRUE(appearance_becomes(Appearance::Light));

    EXPECT_EQ(
        seen, (std::vector<Appearance> { Appearance::Dark, Appearance::Light, Appearance::Dark, Appearance::Light }));
    // The palette belongs to the application, which outlives this test, so the default is put
    // back.
    QGuiApplication::setPalette(QPalette());
}

} // namespace
} // namespace gui

// A private message bus for the whole run, set up before anything connects to one.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Offscreen, so the run needs no display unless QT_QPA_PLATFORM is already set to something
    // else.
    gui::ensure_qt_application(true);
    QTemporaryDir dir;
    QFile config(dir.path() + "/bus.conf");
    if (!config.open(QIODevice::WriteOnly))
        return 1;
    // The socket is created inside the temporary directory. The policy lets any client own any
    // name, which the fixture needs in order to claim the portal's service name.
    config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                 "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                 "<busconfig><type>session</type><listen>unix:dir="
        + dir.path().toUtf8()
        + "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
          "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    // Closing writes out the buffered text before the daemon reads the file.
    config.close();
    QProcess daemon;
    // Without forking, the daemon stays our direct child and terminate below reaches it. It prints
    // its address on standard output once it listens, so waiting for output also waits for the bus
    // to be ready.
    daemon.start("dbus-daemon", { "--config-file=" + config.fileName(), "--nofork", "--print-address=1" });
    if (!daemon.waitForStarted() || !daemon.waitForReadyRead(10000)) {
        std::fprintf(stderr, "could not start dbus-daemon\n");
        return 1;
    }
    gui::g_bus_address = QString::fromUtf8(daemon.readLine()).trimmed();
    // Whatever opens the session bus in this process now gets the private one. This has to come
    // before the first such use, since Qt keeps the session connection once it is made.
    qputenv("DBUS_SESSION_BUS_ADDRESS", gui::g_bus_address.toUtf8());
    int result = RUN_ALL_TESTS();
    // Stopped before the temporary directory, which holds its socket, is removed on return.
    daemon.terminate();
    daemon.waitForFinished(5000);
    return result;
}

#include "portal_test.moc"
