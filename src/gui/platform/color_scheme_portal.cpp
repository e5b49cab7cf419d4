/*
 * Follows the desktop's light/dark setting over the session bus and keeps the latest value for
 * `preference()`. The listener subscribes to the change signal before it sends an asynchronous
 * `Read`, so a change between the two is not missed. Both paths decode the value with
 * `from_setting` and end in `update`, which stores it and runs the callback if it differs. Until
 * the first reply or signal is handled by the Qt event loop, the preference is empty.
 */
#include "gui/platform/color_scheme_portal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>

namespace gui {

namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

// `Read` wraps the value in one variant more than the signal does; unwrap them all.
QVariant unwrap(QVariant value)
{
    // The exact type check ends the loop at the first value that is not a `QDBusVariant`: a
    // variant in a variant holding 1 takes two rounds and yields 1.
    while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// 1 = prefers dark, 2 = prefers light, anything else = no preference.
std::optional<Appearance> from_setting(const QVariant& value)
{
    bool ok = false;
    uint scheme = unwrap(value).toUInt(&ok);
    if (!ok)
        return std::nullopt;
    if (scheme == 1)
        return Appearance::Dark;
    if (scheme == 2)
        return Appearance::Light;
    return std::nullopt;
}

} // namespace

class ColorSchemePortal::Listener final : public QObject {
    Q_OBJECT
public:
    explicit Listener(std::function<void()> changed)
        : changed_(std::move(changed))
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Returning here leaves the object valid but inert: the preference stays empty and
        // `changed_` is not called.
        if (!bus.isConnected() || !bus.interface())
            return;
        // A portal that is not running yet still counts if the bus can start it on demand.
        if (!bus.interface()->isServiceRegistered(kService).value()
            && !bus.interface()->activatableServiceNames().value().contains(kService))
            return;
        bus.connect(
            kService, kPath, kInterface, "SettingChanged", this, SLOT(setting_changed(QString, QString, QDBusVariant)));
        QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Read");
        read << QString(kNamespace) << QString(kKey);
        // The watcher is a child of the listener, so destroying the listener also drops a pending
        // reply.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* watcher) {
            watcher->deleteLater();
            QDBusPendingReply<QVariant> reply = *watcher;
            // An unknown setting or an old portal: the palette decides.
            if (!reply.isError())
                update(from_setting(reply.value()));
        });
    }

    std::optional<Appearance> preference;

public Q_SLOTS:
    void setting_changed(const QString& name_space, const QString& key, const QDBusVariant& value)
    {
        if (name_space == kNamespace && key == kKey)
            update(from_setting(value.variant()));
    }

private:
    void update(std::optional<Appearance> now)
    {
        // The preference starts empty, so a first reply of "no preference" runs no callback.
        if (now == preference)
            return;
        // Stored before the callback, so that a callback asking for the preference gets the new
        // value.
        preference = now;
        changed_();
    }

    std::function<void()> changed_;
};

ColorSchemePortal::ColorSchemePortal(std::function<void()> changed)
    : listener_(std::make_unique<Listener>(std::move(changed)))
{
}

// Defaulted here because `unique_ptr` needs the complete `Listener` type to delete it.
ColorSchemePortal::~ColorSchemePortal() = default;

std::optional<Appearance> ColorSchemePortal::preference() const
{
    return listener_->preference;
}

} // namespace gui

#include "color_scheme_portal.moc"
