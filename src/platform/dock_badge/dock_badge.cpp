/*
 * Turns an unread-style count into a launcher-entry signal and broadcasts it on the session bus.
 * The count is first reduced to the signal's two properties by a function that needs no bus, then
 * packed with the launcher's address and sent without waiting for an answer.
 */
#include "platform/dock_badge/dock_badge.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <limits>

namespace platform::dock_badge {

LauncherEntryUpdate launcher_entry_update(std::uint64_t count)
{
    // The property is signed, so a count of 2^63 or more is held at 2^63 - 1 instead of turning
    // negative.
    const auto max = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    return { std::int64_t(count < max ? count : max), count > 0 };
}

void send_launcher_entry_update(std::string_view desktop_file_id, std::uint64_t count)
{
    if (!QCoreApplication::instance())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    const LauncherEntryUpdate update = launcher_entry_update(count);
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/io/norla/LauncherEntry"),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap properties;
    // `qint64` is a type Qt D-Bus can marshal as a 64-bit integer, whichever built-in type
    // `std::int64_t` is.
    properties.insert(QStringLiteral("count"), QVariant::fromValue<qint64>(update.count));
    properties.insert(QStringLiteral("count-visible"), update.count_visible);
    signal << QStringLiteral("application://")
            + QString::fromUtf8(desktop_file_id.data(), qsizetype(desktop_file_id.size()))
           << properties;
    bus.send(signal);
}

} // namespace platform::dock_badge
