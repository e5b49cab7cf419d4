#include "gui/platform/keychain.h"

#include "gui/executor.h"
#include "platform/deferred/deferred_library.h"

#include <QByteArray>
#include <QString>

#include <qt6keychain/keychain.h>

namespace gui {

namespace {

// Every entry lives under the program's service name, keyed by item name.
constexpr const char* kService = "norla";

// The secret-service library, which the keychain maps and calls itself at its first job:
// it has no stubs and its functions are the keychain's to look up. Otherwise it is loaded
// by the deferred libraries' rules: its file is checked before anything maps it (a
// truncated copy raised SIGBUS inside the loader at start), and a broken copy is an error
// naming the library, its file and the reason, told once to the failure hook, that every
// call of the store answers with instead of letting the keychain map the file. One rule
// differs: a library that none of the loader's folders holds is left to the keychain and
// is no error, as the keychain then speaks to KWallet or says that no secret service is
// available.
platform::deferred::Library libsecret { .soname = "libsecret-1.so.0" };

// Loads libsecret the first time; later calls, from any thread, wait for that load and
// answer as it did.
Result<void> ensure_libsecret()
{
    static const bool installed = platform::deferred::find_library_file(libsecret).has_value();
    if (!installed)
        return {};
    return platform::deferred::load(libsecret);
}

// A call's answer that failed before it reached the keychain.
template<typename T> Task<Result<T>> failed(Error error)
{
    return ready(Result<T>(std::unexpected(std::move(error))));
}

// One entry holds the user name and the secret: the user name, a NUL byte, the secret.
QByteArray pack(const std::string& user, const std::vector<std::uint8_t>& secret)
{
    QByteArray data(user.data(), qsizetype(user.size()));
    data.append('\0');
    data.append(reinterpret_cast<const char*>(secret.data()), qsizetype(secret.size()));
    return data;
}

Result<Credentials> unpack(const QByteArray& data)
{
    qsizetype split = data.indexOf('\0');
    if (split < 0)
        return platform::fail("the entry was not written by this program");
    Credentials credentials;
    credentials.user.assign(data.constData(), std::size_t(split));
    credentials.secret.assign(data.begin() + split + 1, data.end());
    return credentials;
}

// The keychain's own message; it names the item at most, never the secret.
Error job_error(const QKeychain::Job& job, const std::string& what, const std::string& item)
{
    std::string context = what + " \"" + item + "\"";
    if (job.error() == QKeychain::NoBackendAvailable)
        return Error("no secret service is available to keep credentials").context(std::move(context));
    std::string message = job.errorString().toStdString();
    if (message.empty())
        message = "error " + std::to_string(int(job.error()));
    return Error(std::move(message)).context("secret service").context(std::move(context));
}

template<typename J> J* start_job(const std::string& item)
{
    auto* job = new J(QString::fromLatin1(kService));
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(QString::fromStdString(item));
    return job;
}

class KeychainStore final : public CredentialStore {
public:
    Task<Result<void>> write_credentials(std::string item, std::string user, std::vector<std::uint8_t> secret) override
    {
        if (user.find('\0') != std::string::npos)
            return failed<void>(
                Error("the user name holds a NUL character").context("write credentials \"" + item + "\""));
        if (auto loaded = ensure_libsecret(); !loaded)
            return failed<void>(std::move(loaded).error().context("write credentials \"" + item + "\""));
        auto state = std::make_shared<detail::TaskState<Result<void>>>();
        Task<Result<void>> task(state);
        auto* job = start_job<QKeychain::WritePasswordJob>(item);
        job->setBinaryData(pack(user, secret));
        QObject::connect(job, &QKeychain::Job::finished, [state, item](QKeychain::Job* job) {
            if (job->error() != QKeychain::NoError)
                state->complete(std::unexpected(job_error(*job, "write credentials", item)));
            else
                state->complete(Result<void>());
        });
        job->start();
        return task;
    }

    Task<Result<std::optional<Credentials>>> read_credentials(std::string item) override
    {
        if (auto loaded = ensure_libsecret(); !loaded)
            return failed<std::optional<Credentials>>(
                std::move(loaded).error().context("read credentials \"" + item + "\""));
        auto state = std::make_shared<detail::TaskState<Result<std::optional<Credentials>>>>();
        Task<Result<std::optional<Credentials>>> task(state);
        auto* job = start_job<QKeychain::ReadPasswordJob>(item);
        QObject::connect(job, &QKeychain::Job::finished, [state, item](QKeychain::Job* job) {
            switch (job->error()) {
            case QKeychain::NoError: {
                auto credentials = unpack(static_cast<QKeychain::ReadPasswordJob*>(job)->binaryData());
                if (!credentials)
                    state->complete(
                        std::unexpected(std::move(credentials).error().context("read credentials \"" + item + "\"")));
                else
                    state->complete(std::optional<Credentials>(std::move(*credentials)));
                return;
            }
            case QKeychain::EntryNotFound:
                state->complete(std::optional<Credentials>());
                return;
            default:
                state->complete(std::unexpected(job_error(*job, "read credentials", item)));
            }
        });
        job->start();
        return task;
    }

    Task<Result<void>> delete_credentials(std::string item) override
    {
        if (auto loaded = ensure_libsecret(); !loaded)
            return failed<void>(std::move(loaded).error().context("delete credentials \"" + item + "\""));
        auto state = std::make_shared<detail::TaskState<Result<void>>>();
        Task<Result<void>> task(state);
        auto* job = start_job<QKeychain::DeletePasswordJob>(item);
        QObject::connect(job, &QKeychain::Job::finished, [state, item](QKeychain::Job* job) {
            if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
                state->complete(std::unexpected(job_error(*job, "delete credentials", item)));
            else
                state->complete(Result<void>());
        });
        job->start();
        return task;
    }
};

} // namespace

std::shared_ptr<CredentialStore> create_keychain_store()
{
    // The keychain loads the secret-service library (and GIO with it, about 10 ms of the
    // loader's work) on the UI thread when the first job runs, which at start is the
    // sign-in read the first content waits for. Loaded here beside the window's start,
    // the job's own load finds it in place, and the first job waits at most for the rest
    // of this load. Without a dispatcher (a test) the first job loads it.
    if (Dispatcher* dispatcher = Dispatcher::current())
        dispatcher->post_blocking([] { (void)ensure_libsecret(); });
    return std::make_shared<KeychainStore>();
}

} // namespace gui
