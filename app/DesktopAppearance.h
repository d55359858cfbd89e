#pragma once
#include <QDBusConnection>

#include <optional>

namespace ventiq {

// The desktop's colour-scheme preference, as the desktop portal reports it
// on the session bus: true for dark, false for light, absent where there is
// no portal or no preference. Tray hosts tell nothing of the bar behind an
// item; this is the nearest thing to it.
std::optional<bool> desktopPrefersDark(QDBusConnection bus);

}  // namespace ventiq
