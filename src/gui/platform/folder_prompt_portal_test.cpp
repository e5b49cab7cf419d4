// The folder dialog against a fake desktop portal on a private message bus: the request
// the portal receives, and what each of its answers becomes.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cstdlib>

#include "gui/platform/folder_prompt_desktop.h"
#include "gui/platform/qt_platform.h"
#include "gui/test/test_app.h"

namespace gui {
namespace {

// Filled by `main` before the tests run; the fake portal connects to this address.
QString g_bus_address;

// Answers OpenFile with the predicted request path, then sends the Response signal the
// test chose (or fails the call, like a portal without a file chooser).
class FakePortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    explicit FakePortal(QDBusConnection bus)
        : bus_(std::move(bus))
    {
    }

    // The test sets `fail_call`, `code` and `uris` before a prompt; `title` and `options` record
    // what the latest call received.
    bool fail_call = false;
    uint code = 0;
    QStringList uris;
    QString title;
    QVariantMap options;

public Q_SLOTS:
    // The trailing `QDBusMessage` is not part of the D-Bus signature: Qt passes the incoming call
    // there, which gives access to the caller's bus name.
    QDBusObjectPath OpenFile(const QString&, const QString& title, const QVariantMap& options, const QDBusMessage& message)
    {
        this->title = title;
        this->options = options;
        if (fail_call) {
            // Tells Qt not to send the return value as a reply, since the error sent on the next
            // line is the reply.
            message.setDelayedReply(true);
            bus_.send(message.createErrorReply(QDBusError::UnknownMethod, "no file chooser here"));
            return {};
        }
        // Builds the path by the same rule as the client: caller ":1.7" with token "norla1" gives
        // a path ending in "/1_7/norla1". If the two differed, the client would learn the path
        // from the reply instead.
        QString sender = message.service().mid(1).replace('.', '_');
        QString path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + options.value("handle_token").toString();
        // The delay lets the method reply go out first, as the signal is sent from a later turn of
        // the event loop.
        QTimer::singleShot(10, this, [this, path] {
            QDBusMessage signal = QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
            signal << code << QVariantMap{{"uris", uris}};
            bus_.send(signal);
        });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection bus_;
};

template <typename T>
std::optional<T> wait(test::TestApp& t, Task<T> task)
{
    // Empty after 20 seconds without an answer, which the tests report as a prompt that never
    // finished; an answer of "no folder" is a filled outer optional with an empty inner one.
    std::optional<T> result;
    auto done = std::move(task).then([&](T value) { result = std::move(value); });
    QElapsedTimer clock;
    clock.start();
    while (!result && clock.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        t.run_until_parked();
    }
    return result;
}

TEST(PortalFolderPrompt, AsksForOneFolderAndKeepsWhatThePortalChose)
{
    test::TestApp t;
    // A second, named connection gives the portal a bus name of its own, so the prompt's calls
    // really travel over the bus.
    QDBusConnection portal_bus = QDBusConnection::connectToBus(g_bus_address, "fake-portal");
    ASSERT_TRUE(portal_bus.isConnected());
    FakePortal portal(portal_bus);
    // The object is registered before the service name, so whoever sees the name can already call
    // the object.
    ASSERT_TRUE(portal_bus.registerObject("/org/freedesktop/portal/desktop", &portal, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portal_bus.registerService("org.freedesktop.portal.Desktop"));

    QTemporaryDir home;
    QString repo = home.path() + "/repo one";
    ASSERT_TRUE(QDir().mkpath(repo));
    struct Case {
        const char* name;
        uint code;
        QStringList uris;
        std::optional<std::string> expected;
    };
    // "ended otherwise" carries a valid folder on purpose: the code alone must rule it out.
    // "nothing chosen" is the reverse, a success code without a folder. The blank in "repo one"
    // checks that the path survives the way through a URL.
    const Case cases[] = {
        {"chosen", 0, {QUrl::fromLocalFile(repo).toString()}, repo.toStdString()},
        {"cancelled", 1, {}, std::nullopt},
        {"ended otherwise", 2, {QUrl::fromLocalFile(repo).toString()}, std::nullopt},
        {"nothing chosen", 0, {}, std::nullopt},
        {"a folder that is gone", 0, {QUrl::fromLocalFile(home.path() + "/gone").toString()}, std::nullopt},
    };
    auto prompt = create_desktop_folder_prompt();
    for (const auto& c : cases) {
        portal.code = c.code;
        portal.uris = c.uris;
        auto answer = wait(t, prompt->prompt_for_folder("Select a repository"));
        ASSERT_TRUE(answer.has_value()) << c.name << ": the prompt never finished";
        EXPECT_EQ(*answer, c.expected) << c.name;
    }
    // These look at the last call of the loop, which sends the same title and options as the
    // others.
    EXPECT_EQ(portal.title, "Select a repository");
    EXPECT_EQ(portal.options.value("directory"), QVariant(true));
    EXPECT_EQ(portal.options.value("multiple"), QVariant(false));

    // A portal that cannot show a file chooser: no chooser program either, so nothing.
    portal.fail_call = true;
    // An empty PATH folder leaves the fallback without zenity or kdialog, and no last resort was
    // given, so the failed call has to end in nothing.
    QTemporaryDir empty_bin;
    QByteArray old_path = qgetenv("PATH");
    qputenv("PATH", empty_bin.path().toUtf8());
    auto answer = wait(t, prompt->prompt_for_folder("Select a repository"));
    // Put back before the assertions, because a failing `ASSERT_TRUE` returns from the test at
    // once.
    qputenv("PATH", old_path);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::nullopt);

    portal_bus.unregisterService("org.freedesktop.portal.Desktop");
    QDBusConnection::disconnectFromBus("fake-portal");
}

} // namespace
} // namespace gui

// A private message bus for the whole run, set up before anything connects to one.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    gui::ensure_qt_application(true);
    QTemporaryDir dir;
    QFile config(dir.path() + "/bus.conf");
    if (!config.open(QIODevice::WriteOnly))
        return 1;
    // The socket lies in the temporary folder, and the policy lets any client own any name, which
    // the fake needs to register itself as the portal.
    config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                 "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                 "<busconfig><type>session</type><listen>unix:dir=" +
                 dir.path().toUtf8() +
                 "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    config.close();
    QProcess daemon;
    // `--nofork` keeps the daemon as the direct child that `terminate` below stops, and
    // `--print-address=1` writes its address to standard output.
    daemon.start("dbus-daemon", {"--config-file=" + config.fileName(), "--nofork", "--print-address=1"});
    // The address line doubles as the sign that the daemon is ready; without it in 10 seconds the
    // run ends with code 1.
    if (!daemon.waitForStarted() || !daemon.waitForReadyRead(10000)) {
        std::fprintf(stderr, "could not start dbus-daemon\n");
        return 1;
    }
    gui::g_bus_address = QString::fromUtf8(daemon.readLine()).trimmed();
    // Must come before the first use of `QDBusConnection::sessionBus()`, because Qt keeps that
    // connection once it is made.
    qputenv("DBUS_SESSION_BUS_ADDRESS", gui::g_bus_address.toUtf8());
    int result = RUN_ALL_TESTS();
    daemon.terminate();
    daemon.waitForFinished(5000);
    return result;
}

#include "folder_prompt_portal_test.moc"
