#pragma once
#include <QDBusConnection>

#include <optional>

namespace ventiq {

// What the tray item asks of the desktop over the session bus.

// The desktop's colour-scheme preference, as the desktop portal reports it
// on the session bus: true for dark, false for light, absent where there is
// no portal or no preference. Tray hosts tell nothing of the bar behind an
// item; this is the nearest thing to it.
std::optional<bool> desktopPrefersDark(QDBusConnection bus);

// Whether a StatusNotifierItem tray host is registered with the watcher.
// Qt asks this once per process and keeps the first answer, so a host that
// starts later would never get the item; asked here on every poll instead,
// and Qt is asked only once the answer is yes.
bool statusNotifierHostRegistered(QDBusConnection bus);

}  // namespace ventiq
