/*
 * Presents the application on the desktop through a StatusBarController built from the engine, the
 * main loop, the notifications and the window callbacks. Panel requests go to the status bar,
 * while window requests go to the Windows callbacks, and an empty callback is simply skipped.
 * Destroying the surface runs endWindows.
 */
#include "app/TraySurface.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QSystemTrayIcon>

#include "app/DesktopQueries.h"
#include "menubar/StatusBarController.h"

namespace ventiq {

TraySurface::TraySurface(FanController& engine, MainLoop& loop, NotificationCenter& notifications, Windows windows,
                         std::function<void()> quit)
    : windows_(std::move(windows)) {
    StatusBarController::Options options;
    // The desktop's dark preference is read once, at construction, and the lambda returns that
    // captured value on every call.
    options.prefersDark = [dark = desktopPrefersDark(QDBusConnection::sessionBus())] { return dark; };
    // On X11 a tray may also be the older kind that Qt finds on the X
    // server, which it does not cache.
    options.trayAvailable = [x11 = QGuiApplication::platformName() == QLatin1String("xcb")] {
        // With a StatusNotifierHost on the session bus, Qt's tray check decides. Without one, only
        // an X11 session can still have a tray, so on Wayland without a host the answer is false.
        return statusNotifierHostRegistered(QDBusConnection::sessionBus()) ? QSystemTrayIcon::isSystemTrayAvailable()
                                                                          : x11 && QSystemTrayIcon::isSystemTrayAvailable();
    };
    // The Callbacks get copies of the functions in windows_, which the member initializer has
    // already filled in by this point.
    statusBar_ = std::make_unique<StatusBarController>(
        engine, loop, notifications,
        StatusBarController::Callbacks{windows_.showMainWindow, windows_.showSettings, std::move(quit),
                                       windows_.recentRange, windows_.showHistory},
        std::move(options));
}

// The callback is skipped when empty.
TraySurface::~TraySurface() {
    if (windows_.endWindows) windows_.endWindows();
}

void TraySurface::rebuildPanel() { statusBar_->rebuildPanel(); }

void TraySurface::rebuildMainWindowIfOpen() {
    if (windows_.rebuildMainWindowIfOpen) windows_.rebuildMainWindowIfOpen();
}

void TraySurface::rebuildSettingsWindowIfOpen() {
    if (windows_.rebuildSettingsWindowIfOpen) windows_.rebuildSettingsWindowIfOpen();
}

void TraySurface::showPanel() { statusBar_->showPanel(); }

void TraySurface::showMainWindow() {
    if (windows_.showMainWindow) windows_.showMainWindow();
}

void TraySurface::showSettings() {
    if (windows_.showSettings) windows_.showSettings();
}

}  // namespace ventiq
