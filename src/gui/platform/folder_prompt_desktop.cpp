/*
 * Asks the user for a folder and completes a task with its absolute path, or with nothing.
 * `prompt_for_folder` first tries the desktop portal through a self-deleting `PortalRequest`; if
 * there is no portal or the call fails, `chooser_fallback` runs a chooser program or, failing
 * that, the last resort. The routes share one task state, which is passed along and completed by
 * whichever route ends the prompt. Portal and program answers both go through `existing_folder`.
 * Replies and process results arrive through the Qt event loop, so that must keep running.
 */
#include "gui/platform/folder_prompt_desktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

#include <cstdio>

namespace gui {

namespace {

using Answer = std::optional<std::string>;
using AnswerState = detail::TaskState<Answer>;

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";

// Guards the answers from outside: "/home/me/src" passes if it is a folder, while "src", a file or
// a missing path becomes nothing. A URL that is not a local file has an empty local path and is
// refused as well.
Answer existing_folder(const QString& path)
{
    QFileInfo info(path);
    if (path.isEmpty() || !info.isAbsolute() || !info.isDir())
        return std::nullopt;
    return path.toStdString();
}

// Completes `state` on each path, at once or later; a path that left it open would keep the caller
// waiting for good.
void chooser_fallback(
    const std::string& prompt, const std::shared_ptr<FolderPrompt>& last_resort, std::shared_ptr<AnswerState> state)
{
    auto command = find_folder_chooser_command(prompt);
    if (!command && last_resort) {
        // The continuation holds `state` by shared pointer, so the answer still finds it after
        // this function has returned.
        last_resort->prompt_for_folder(prompt)
            .then([state](Answer answer) { state->complete(std::move(answer)); })
            .detach();
        return;
    }
    if (!command) {
        std::fprintf(stderr, "folder prompt: no desktop portal and no folder chooser program (zenity, kdialog)\n");
        state->complete(std::nullopt);
        return;
    }
    run_folder_chooser(std::move(*command))
        .then([state](Answer answer) { state->complete(std::move(answer)); })
        .detach();
}

} // namespace

// One file-chooser request to the portal: completes when the portal answers on the
// request object, or falls back to a chooser program when the call itself fails.
class PortalRequest final : public QObject {
    Q_OBJECT
public:
    // Created with `new` and without a parent: the object outlives the call that made it and
    // deletes itself in `call_failed` or `response`.
    PortalRequest(std::string prompt, std::shared_ptr<FolderPrompt> last_resort, std::shared_ptr<AnswerState> state)
        : prompt_(std::move(prompt))
        , last_resort_(std::move(last_resort))
        , state_(std::move(state))
    {
    }

    void call_failed(const QString& message)
    {
        std::fprintf(stderr, "folder prompt: desktop portal: %s\n", message.toStdString().c_str());
        // Hands over the same state, so the caller's task goes on waiting and does not notice the
        // change of route.
        chooser_fallback(prompt_, last_resort_, state_);
        deleteLater();
    }

public Q_SLOTS:
    void response(uint code, const QVariantMap& results)
    {
        Answer answer;
        // 0 = chosen; 1 = cancelled; 2 = ended some other way.
        if (code == 0) {
            // The results are read just for code 0; with another code `answer` stays empty even if
            // folders came along. One folder was asked for, so the first entry is enough.
            const QStringList uris = results.value("uris").toStringList();
            if (!uris.isEmpty())
                answer = existing_folder(QUrl(uris.front()).toLocalFile());
        }
        state_->complete(std::move(answer));
        deleteLater();
    }

private:
    std::string prompt_;
    std::shared_ptr<FolderPrompt> last_resort_;
    std::shared_ptr<AnswerState> state_;
};

namespace {

bool portal_available(QDBusConnection& bus)
{
    if (!bus.isConnected())
        return false;
    // An activatable service counts as available, since the bus starts it when the call is sent.
    auto* interface = bus.interface();
    return interface &&
           (interface->isServiceRegistered(kPortalService).value() || interface->activatableServiceNames().value().contains(kPortalService));
}

class DesktopFolderPrompt final : public FolderPrompt {
public:
    explicit DesktopFolderPrompt(std::shared_ptr<FolderPrompt> last_resort)
        : last_resort_(std::move(last_resort))
    {
    }

    Task<Answer> prompt_for_folder(std::string prompt) override
    {
        // The task and the code that will answer it share this state, so the task can be returned
        // before an answer exists.
        auto state = std::make_shared<AnswerState>();
        Task<Answer> task(state);
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!portal_available(bus)) {
            chooser_fallback(prompt, last_resort_, state);
            return task;
        }
        // The request object's path is known in advance from our bus name and a token, so
        // the answer is listened for before the call can produce it.
        QString token = QString("norla%1").arg(++requests_);
        QString sender = bus.baseService().mid(1).replace('.', '_');
        QString path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
        auto* request = new PortalRequest(prompt, last_resort_, state);
        bus.connect(kPortalService, path, "org.freedesktop.portal.Request", "Response", request,
            SLOT(response(uint, QVariantMap)));

        QDBusMessage call = QDBusMessage::createMethodCall(
            kPortalService, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.FileChooser", "OpenFile");
        QVariantMap options { { "handle_token", token }, { "directory", true }, { "multiple", false },
            { "modal", true } };
        call << QString() << QString::fromStdString(prompt) << options;
        // The watcher belongs to the request, and the request is also the context of the
        // connection, so the lambda cannot run on a request that is already deleted.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), request);
        QObject::connect(
            watcher, &QDBusPendingCallWatcher::finished, request, [request, path](QDBusPendingCallWatcher* watcher) {
                watcher->deleteLater();
                // This reply just confirms the call and names the request object; the chosen
                // folder comes later with the `Response` signal.
                QDBusPendingReply<QDBusObjectPath> reply = *watcher;
                if (reply.isError()) {
                    request->call_failed(reply.error().message());
                    return;
                }
                // Portals older than the handle token choose their own request path.
                QString actual = reply.value().path();
                if (actual != path)
                    QDBusConnection::sessionBus().connect(kPortalService, actual, "org.freedesktop.portal.Request",
                        "Response", request, SLOT(response(uint, QVariantMap)));
            });
        return task;
    }

private:
    std::shared_ptr<FolderPrompt> last_resort_;
    int requests_ = 0;
};

} // namespace

std::shared_ptr<FolderPrompt> create_desktop_folder_prompt(std::shared_ptr<FolderPrompt> last_resort)
{
    return std::make_shared<DesktopFolderPrompt>(std::move(last_resort));
}

std::optional<std::vector<std::string>> find_folder_chooser_command(const std::string& prompt)
{
    // Searched on each call, so a program installed while the application runs is found by the
    // next prompt.
    QString zenity = QStandardPaths::findExecutable("zenity");
    // The title is one item of an argument vector and no shell is involved, so blanks and quotes
    // in it need no escaping.
    if (!zenity.isEmpty())
        return std::vector<std::string> { zenity.toStdString(), "--file-selection", "--directory",
            "--title=" + prompt };
    QString kdialog = QStandardPaths::findExecutable("kdialog");
    if (!kdialog.isEmpty())
        return std::vector<std::string> { kdialog.toStdString(), "--title", prompt, "--getexistingdirectory",
            QDir::homePath().toStdString() };
    return std::nullopt;
}

Task<std::optional<std::string>> run_folder_chooser(std::vector<std::string> command)
{
    auto state = std::make_shared<AnswerState>();
    Task<Answer> task(state);
    // There is no program to start and so no signal to wait for; the task is returned already
    // completed.
    if (command.empty()) {
        state->complete(std::nullopt);
        return task;
    }
    // Has no parent, so one of the two handlers below must delete it after completing the state.
    auto* process = new QProcess();
    QStringList arguments;
    // Item 0 is the program itself and is set separately.
    for (std::size_t i = 1; i < command.size(); ++i)
        arguments << QString::fromStdString(command[i]);
    process->setProgram(QString::fromStdString(command[0]));
    process->setArguments(arguments);
    // Keeps warnings that the program writes to standard error out of the path read below.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // Both handlers are connected before `start()`, so that an early failure is not missed.
    QObject::connect(process, &QProcess::finished, process, [process, state](int code, QProcess::ExitStatus status) {
        Answer answer;
        if (status == QProcess::NormalExit && code == 0) {
            QString out = QString::fromUtf8(process->readAllStandardOutput());
            // Removes one line break, the one the program adds; trimming more would damage a
            // folder name that ends in white space.
            if (out.endsWith('\n'))
                out.chop(1);
            answer = existing_folder(out);
        }
        state->complete(std::move(answer));
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, state](QProcess::ProcessError error) {
        // A program that failed to start emits no `finished`, so this case completes the state
        // here. Other errors are left to `finished`, which keeps the state from being completed
        // twice.
        if (error != QProcess::FailedToStart)
            return; // a crash or similar also ends in `finished`
        std::fprintf(stderr, "folder prompt: could not start %s\n", process->program().toStdString().c_str());
        state->complete(std::nullopt);
        process->deleteLater();
    });
    process->start();
    return task;
}

} // namespace gui

#include "folder_prompt_desktop.moc"
