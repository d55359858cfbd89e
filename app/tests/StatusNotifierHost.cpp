/*
 * Stands in for a StatusNotifierWatcher on the given bus. The constructor opens a connection of
 * its own, exports this object at /StatusNotifierWatcher and claims the watcher's service name.
 * Items that call RegisterStatusNotifierItem are collected in items_, and activate sends Activate
 * to the first of them. Registrations arrive only while the event loop runs, which waitForItem
 * does.
 */
#include "StatusNotifierHost.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QElapsedTimer>

namespace ventiq::apptest {

namespace {

// Each host gets a connection name of its own (sni-host-1, sni-host-2 and so on). Qt keys bus
// connections by name, and connecting under a name already in use returns the existing connection.
QString connectionName() {
    static int count = 0;
    return QStringLiteral("sni-host-%1").arg(++count);
}

}  // namespace

StatusNotifierHost::StatusNotifierHost(const std::string& busAddress)
    : bus_(QDBusConnection::connectToBus(QString::fromStdString(busAddress), connectionName())) {
    // ready_ is true only when the connection, the object export and the name claim all succeed.
    // The && chain stops at the first step that fails.
    ready_ = bus_.isConnected() &&
             bus_.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                 QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                     QDBusConnection::ExportAllSignals) &&
             bus_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

StatusNotifierHost::~StatusNotifierHost() {
    bus_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    QDBusConnection::disconnectFromBus(bus_.name());
}

void StatusNotifierHost::RegisterStatusNotifierItem(const QString& service) {
    // An item may register by object path alone; it then lives at the
    // caller's own name.
    const QString name = service.startsWith('/') ? message().service() : service;
    // A repeated registration is listed once but still emits the signal.
    if (!items_.contains(name)) items_ << name;
    emit StatusNotifierItemRegistered(name);
}

void StatusNotifierHost::RegisterStatusNotifierHost(const QString&) { emit StatusNotifierHostRegistered(); }

bool StatusNotifierHost::waitForItem(std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    // Each pass handles events for at most 50 ms, so incoming D-Bus calls reach
    // RegisterStatusNotifierItem while the test waits. The timeout is compared in milliseconds.
    while (items_.isEmpty() && timer.elapsed() < timeout.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return !items_.isEmpty();
}

bool StatusNotifierHost::activate(int x, int y) {
    if (items_.isEmpty()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(items_.front(), QStringLiteral("/StatusNotifierItem"),
                                                       QStringLiteral("org.kde.StatusNotifierItem"),
                                                       QStringLiteral("Activate"));
    call << x << y;
    // send only queues the call, so true means the call left this connection, not that the item
    // handled it.
    return bus_.send(call);
}

}  // namespace ventiq::apptest
