/*
 * Asks the desktop two questions over the session bus: the portal's colour-scheme setting and
 * whether a StatusNotifierItem host is registered. Each builds a method call and hands it to
 * replyValue, which blocks for at most 500 ms, rejects error and empty replies, and unwraps the
 * value. No bus, no reply or a value of the wrong type turns into absent or false, never an error.
 */
#include "app/DesktopQueries.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace ventiq {

namespace {

// The reply's value, unwrapped: it comes in a variant, and older services
// wrap it twice.
std::optional<QVariant> replyValue(QDBusConnection bus, const QDBusMessage& call) {
    // A service that is slow to start costs at most this.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    QVariant value = reply.arguments().front();
    while (value.userType() == qMetaTypeId<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    return value;
}

}  // namespace

std::optional<bool> desktopPrefersDark(QDBusConnection bus) {
    if (!bus.isConnected()) return std::nullopt;
    QDBusMessage read = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    read << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    const std::optional<QVariant> value = replyValue(bus, read);
    if (!value) return std::nullopt;
    bool ok = false;
    // A value that does not convert to an unsigned number, such as a string, gives absent rather
    // than a guess.
    const uint scheme = value->toUInt(&ok);
    if (!ok) return std::nullopt;
    // 1 prefers dark, 2 prefers light, 0 has no preference.
    if (scheme == 1) return true;
    if (scheme == 2) return false;
    return std::nullopt;
}

bool statusNotifierHostRegistered(QDBusConnection bus) {
    if (!bus.isConnected()) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("IsStatusNotifierHostRegistered");
    const std::optional<QVariant> value = replyValue(bus, get);
    // No reply counts as no host, so the item waits until a watcher answers yes.
    return value && value->toBool();
}

}  // namespace ventiq
