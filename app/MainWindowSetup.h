#pragma once
#include "app/AppServices.h"
#include "app/TraySurface.h"
#include "windows/history/HistoryWindowContext.h"
#include "windows/main/MainWindowContext.h"

namespace ventiq {

class Environment;

// Sensor list readers of the running machine over the sources the services
// built; each call is a reader with probing state of its own. Safe to call
// from the sensor worker thread.
SensorListReaderFactory machineSensorListReaders(const AppServices::SensorListSources& sources);

// What the main window needs, over the application's engine, helper link
// and notification centre. Its gear opens the settings window the panel
// opens (showSettingsWindow), its History… button the History window
// (showHistoryWindow).
MainWindowContext mainWindowContext(AppServices& services);

// What the History window needs: the application's record, its clock and
// the engine's temperature unit.
HistoryWindowContext historyWindowContext(AppServices& services);

// Brings the one History window forward. The History… entries of the panel,
// the tray menu and the main window's toolbar all open it here.
void showHistoryWindow();

// The windows the tray item's panel and menu open. Sets the main and History
// windows' contexts and installs the settings window (its autostart entry
// under the environment's configuration folder) on the way.
TraySurface::Windows trayWindows(AppServices& services, const Environment& environment);

}  // namespace ventiq
