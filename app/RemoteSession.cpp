/*
 * Claims the session bus name before the engine starts, then builds the remote-control object and
 * the desktop notifier once the engine exists, and drops both on stop. claim returns false only
 * when another instance holds the name. A missing bus or a refused name still lets this instance
 * run. start reads ownsName_, which only claim sets, so it must follow claim.
 */
#include "app/RemoteSession.h"

#include <iostream>

#include "app/DesktopNotifier.h"
#include "app/RemoteControl.h"

namespace ventiq {

RemoteSession::RemoteSession() : bus_(QDBusConnection::sessionBus()) {}

RemoteSession::~RemoteSession() = default;

bool RemoteSession::claim() {
    if (!bus_.isConnected()) {
        std::cerr << "Ventiq: no session bus; running without remote control and notifications" << std::endl;
        // True: the instance runs without the bus, and start returns early for the same reason.
        return true;
    }
    switch (RemoteControl::claimName(bus_)) {
    case RemoteControl::NameClaim::owned: ownsName_ = true; return true;
    // Falls out of the switch to ask the owning instance to show its panel.
    case RemoteControl::NameClaim::runningElsewhere: break;
    case RemoteControl::NameClaim::failed:
        std::cerr << "Ventiq: the session bus refused the name " << RemoteInterface::service
                  << "; running without remote control" << std::endl;
        return true;
    }
    const bool shown = RemoteControl::askRunningToShowPanel(bus_);
    std::cerr << "Ventiq: already running in this session"
              << (shown ? "; it shows its panel" : " but it did not answer") << std::endl;
    return false;
}

void RemoteSession::start(FanController& engine, AppSurfaces* surfaces, HistoryRecorder* history, MainLoop& loop,
                          NotificationCenter& notifications) {
    if (!bus_.isConnected()) return;
    if (ownsName_) remote_ = std::make_unique<RemoteControl>(engine, surfaces, history, loop, notifications, bus_);
    // Made whenever the bus is connected, even when the name was refused and there is no remote
    // control.
    notifier_ = std::make_unique<DesktopNotifier>(engine, loop, notifications, bus_);
}

void RemoteSession::stop() {
    remote_.reset();
    notifier_.reset();
}

}  // namespace ventiq
