#pragma once
// A tray host of the StatusNotifierItem kind on a test's private session
// bus: it owns org.kde.StatusNotifierWatcher, says a host is registered, keeps
// the items that register, and clicks them the way a host does, by calling
// Activate on the item. It never says where the item is, as hosts do not.
// Incoming calls are served while the test spins the event loop.
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <string>

namespace ventiq::apptest {

class StatusNotifierHost : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    explicit StatusNotifierHost(const std::string& busAddress);
    ~StatusNotifierHost() override;

    bool ready() const { return ready_; }
    bool hostRegistered() const { return true; }
    QStringList items() const { return items_; }
    int protocolVersion() const { return 0; }

    // Spins the event loop until an item has registered.
    bool waitForItem(std::chrono::milliseconds timeout);
    // A primary click on the first item, at a screen position the item may
    // use or ignore.
    bool activate(int x, int y);

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service);
    void RegisterStatusNotifierHost(const QString& service);

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QDBusConnection bus_;
    QStringList items_;
    bool ready_ = false;
};

}  // namespace ventiq::apptest
