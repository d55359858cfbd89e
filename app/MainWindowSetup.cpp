/*
 * Wires the application's services into the contexts of the main, History and settings windows and
 * into the callbacks the tray surface calls. The contexts hold raw pointers to the engine, helper,
 * notification centre and history recorder that AppServices owns, so they hold only while those
 * services live. trayWindows installs the three contexts first, then returns callbacks that show,
 * rebuild or destroy the shared window controllers.
 */
#include "app/MainWindowSetup.h"

#include <memory>
#include <optional>
#include <utility>

#include "app/AppServices.h"
#include "app/SettingsWindowSetup.h"
#include "engine/FanController.h"
#include "helperlink/HelperClient.h"
#include "history/HistoryRecorder.h"
#include "platform/Environment.h"
#include "sensing/SensorListReader.h"
#include "viewkit/ShowAlert.h"
#include "windows/history/HistoryWindowController.h"
#include "windows/main/MainWindowController.h"
#include "windows/sensors/SensorControlSheetController.h"
#include "windows/settings/PreferencesWindowController.h"

namespace ventiq {
namespace {

// The panel's temperature tiles in the order of the strip, over the last
// 10 minutes of the record.
std::function<std::optional<std::pair<double, double>>(int)> recentRanges(HistoryRecorder* recorder) {
    // With no recorder the result is an empty std::function, which the caller can test, rather
    // than one that answers nothing for every tile.
    if (!recorder) return {};
    return [recorder](int tile) -> std::optional<std::pair<double, double>> {
        // Tile index to sample field: 0 is cpuMax, 1 cpuAvg, 2 ssd, 3 battery; the bound of 4
        // below must match this table's length.
        static constexpr float HistorySample::*values[] = {&HistorySample::cpuMax, &HistorySample::cpuAvg,
                                                            &HistorySample::ssd, &HistorySample::battery};
        if (tile < 0 || tile >= 4) return std::nullopt;
        // The span starts 10 × minuteMs before the recorder's clock reads now; an absent range
        // from the store leaves the tile without one.
        const auto range =
            recorder->store().range(values[tile], recorder->clock().nowMs() - 10 * HistoryStore::minuteMs);
        if (!range) return std::nullopt;
        return std::pair<double, double>(range->first, range->second);
    };
}

}  // namespace

SensorListReaderFactory machineSensorListReaders(const AppServices::SensorListSources& sources) {
    // The sources are captured by value; every call builds a new reader, kept alive by the read
    // function it returns, so each reader has its own probing state while all share the
    // connections in the sources.
    return [sources] {
        auto reader = std::make_shared<SensorListReader>(sources.smc, sources.hid, sources.model, sources.coreCounts,
                                                         sources.driveNames, sources.driver);
        return SensorListRead([reader] { return reader->read(); });
    };
}

MainWindowContext mainWindowContext(AppServices& services) {
    MainWindowContext context;
    // engine() builds the engine on its first call; sensorListSources below calls it too and would
    // otherwise build it there.
    context.engine = &services.engine();
    context.helper = &services.helper();
    context.notifications = &services.notifications();
    context.makeSensorReader = machineSensorListReaders(services.sensorListSources());
    HelperClient* helper = &services.helper();
    // Asked each time the window wants it, not once here, so the answer follows the running state.
    context.runsFromAllowedPath = [helper] { return helper->runsFromAllowedPath(); };
    context.openPreferences = showSettingsWindow;
    context.openHistory = showHistoryWindow;
    context.alert = [](const std::string& title, const std::string& message) { showAlert(title, message); };
    return context;
}

HistoryWindowContext historyWindowContext(AppServices& services) {
    HistoryWindowContext context;
    FanController* engine = &services.engine();
    // history() is set once the engine exists, which the line above guarantees; without it the
    // store and clock stay unset.
    if (HistoryRecorder* recorder = services.history()) {
        context.store = &recorder->store();
        context.clock = &recorder->clock();
    }
    context.notifications = &services.notifications();
    // The unit is read on every call, so a change of unit shows without rebuilding the context.
    context.fahrenheit = [engine] { return engine->prefs().useFahrenheit(); };
    return context;
}

void showHistoryWindow() { HistoryWindowController::show(); }

TraySurface::Windows trayWindows(AppServices& services, const Environment& environment) {
    MainWindowController::setContext(mainWindowContext(services));
    HistoryWindowController::setContext(historyWindowContext(services));
    installSettingsWindow(services, environment);
    TraySurface::Windows windows;
    windows.showMainWindow = [] { MainWindowController::show(); };
    // Rebuilding the main window also rebuilds the History window, so a language change reaches
    // both.
    windows.rebuildMainWindowIfOpen = [] {
        MainWindowController::rebuildIfOpen();
        HistoryWindowController::rebuildIfOpen();
    };
    windows.recentRange = recentRanges(services.history());
    windows.showHistory = showHistoryWindow;
    windows.showSettings = showSettingsWindow;
    windows.rebuildSettingsWindowIfOpen = [] { PreferencesWindowController::rebuildIfOpen(); };
    windows.endWindows = [] {
        // A sheet opened while the main window was hidden has no parent to end with.
        delete SensorControlSheetController::current();
        MainWindowController::destroyShared();
        HistoryWindowController::destroyShared();
        PreferencesWindowController::destroyShared();
    };
    return windows;
}

}  // namespace ventiq
