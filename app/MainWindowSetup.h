#pragma once
#include "app/AppServices.h"
#include "windows/history/HistoryWindowContext.h"
#include "windows/main/MainWindowContext.h"

namespace ventiq {

// Sensor list readers of the running machine over the sources the services
// built; each call is a reader with probing state of its own. Safe to call
// from the sensor worker thread.
SensorListReaderFactory machineSensorListReaders(const AppServices::SensorListSources& sources);

// What the main window needs, over the application's engine, helper link
// and notification centre. Its gear opens the settings window the panel
// opens (showSettingsWindow), its History… button the History window.
MainWindowContext mainWindowContext(AppServices& services);

// What the History window needs: the application's record, its clock and
// the engine's temperature unit.
HistoryWindowContext historyWindowContext(AppServices& services);

}  // namespace ventiq
