#include "app/MainWindowSetup.h"

#include <memory>

#include "app/AppServices.h"
#include "app/SettingsWindowSetup.h"
#include "engine/FanController.h"
#include "helperlink/HelperClient.h"
#include "sensing/SensorListReader.h"
#include "viewkit/ShowAlert.h"
#include "windows/history/HistoryWindowController.h"

namespace ventiq {

SensorListReaderFactory machineSensorListReaders(const AppServices::SensorListSources& sources) {
    return [sources] {
        auto reader = std::make_shared<SensorListReader>(sources.smc, sources.hid, sources.model, sources.coreCounts,
                                                         sources.driveNames, sources.driver);
        return SensorListRead([reader] { return reader->read(); });
    };
}

MainWindowContext mainWindowContext(AppServices& services) {
    MainWindowContext context;
    context.engine = &services.engine();
    context.helper = &services.helper();
    context.notifications = &services.notifications();
    context.makeSensorReader = machineSensorListReaders(services.sensorListSources());
    HelperClient* helper = &services.helper();
    context.runsFromAllowedPath = [helper] { return helper->runsFromAllowedPath(); };
    context.openPreferences = showSettingsWindow;
    context.openHistory = [] { HistoryWindowController::show(); };
    context.alert = [](const std::string& title, const std::string& message) { showAlert(title, message); };
    return context;
}

HistoryWindowContext historyWindowContext(AppServices& services) {
    HistoryWindowContext context;
    FanController* engine = &services.engine();
    if (HistoryRecorder* recorder = services.history()) {
        context.store = &recorder->store();
        context.clock = &recorder->clock();
    }
    context.notifications = &services.notifications();
    context.fahrenheit = [engine] { return engine->prefs().useFahrenheit(); };
    return context;
}

}  // namespace ventiq
