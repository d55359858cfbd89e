// The application shell under Qt's offscreen platform: the main loop on Qt's
// event loop, alerts from other threads, and the delegate's rebuilds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/MainWindowSetup.h"
#include "app/QtMainLoop.h"
#include "app/TraySurface.h"
#include "engine/FanController.h"
#include "helperlink/HelperClient.h"
#include "menubar/DropdownMenuPanel.h"
#include "menubar/MenuActionView.h"
#include "menubar/StatusBarController.h"
#include "platform/Environment.h"
#include "settings/AppLanguage.h"
#include "sensing/HardwareSensorManager.h"
#include "settings/L10n.h"
#include "settings/PrefKeys.h"
#include "settings/TempFormat.h"
#include "testing/SimProcess.h"
#include "viewkit/ShowAlert.h"
#include "windows/history/HistoryWindowController.h"
#include "windows/main/MainContentView.h"
#include "windows/main/MainWindowController.h"
#include "windows/settings/PreferencesWindowController.h"

namespace ventiq {
namespace {

// One QApplication serves the whole test process. It is created on the first call and never
// deleted. The offscreen platform is set before construction, and argc and argv are static because
// QApplication keeps references to them for its whole lifetime.
QApplication& application() {
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Runs the event loop until the condition holds or the time is up.
bool spinUntil(const std::function<bool()>& done, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Checked again after the loop, so the result reflects the final state even when the time ran
    // out.
    return done();
}

TEST(QtMainLoop, RunsPostsFromAnyThreadOnTheLoopThread) {
    application();
    QtMainLoop loop;
    std::vector<int> order;
    bool onLoopThread = true;
    // The thread is joined before any events are processed, so all three posts are queued before
    // any of them runs on this thread.
    std::thread([&] {
        for (int i = 0; i < 3; ++i) loop.post([&, i] {
            // This stays false once any single post runs off the loop thread.
            onLoopThread = onLoopThread && loop.isLoopThread();
            order.push_back(i);
        });
    }).join();
    ASSERT_TRUE(spinUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(onLoopThread);
}

TEST(QtMainLoop, CancelledTimersNeverRunAgain) {
    application();
    QtMainLoop loop;
    int delayed = 0, cancelledDelayed = 0, repeats = 0;
    loop.postAfter(seconds(0.01), [&] { ++delayed; });
    // Cancelled before the event loop ever runs, so it must never fire.
    TimerHandle dropped = loop.postAfter(seconds(0.01), [&] { ++cancelledDelayed; });
    dropped.cancel();
    // Declared before it is assigned so that the callback can capture it by reference and cancel
    // itself on the third tick.
    TimerHandle ticking;
    ticking = loop.repeating(seconds(0.005), [&] {
        if (++repeats == 3) ticking.cancel();
    });
    ASSERT_TRUE(spinUntil([&] { return delayed == 1 && repeats >= 3; }));
    // The condition is always false, so this spins for the full 200 ms and gives cancelled timers
    // time to fire wrongly.
    spinUntil([] { return false; }, 200);  // time for anything that should not happen
    EXPECT_EQ(delayed, 1);
    EXPECT_EQ(cancelledDelayed, 0);
    // Exactly three ticks shows that a cancel from inside the callback stops all further ticks.
    EXPECT_EQ(repeats, 3);
}

TEST(ShowAlert, FromABackgroundThreadShowsAModalBoxOnTheMainThread) {
    application();
    // The box runs its own modal loop, so it is inspected and dismissed from
    // a timer that fires inside that loop.
    struct Seen {
        QString text, informative;
        bool mainThread = false, modal = false;
        qsizetype buttons = 0;
    };
    std::optional<Seen> seen;
    // Fires every 5 ms, including inside the box's own modal loop.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // Only the first visible box gets recorded.
            if (!box || !box->isVisible() || seen) continue;
            seen = Seen{box->text(), box->informativeText(), box->thread() == application().thread(), box->isModal(),
                        box->buttons().size()};
            // Accepting closes the box and ends its modal loop, which lets spinUntil return.
            box->accept();
        }
    });
    probe.start(5);
    // The worker is joined before the main thread processes any events, so showAlert has to return
    // without waiting for the box to be dismissed.
    std::thread([] { showAlert("Helper installed", "Fan control is on."); }).join();
    ASSERT_TRUE(spinUntil([&] { return seen.has_value(); }));
    EXPECT_EQ(seen->text, "Helper installed");
    EXPECT_EQ(seen->informative, "Fan control is on.");
    EXPECT_TRUE(seen->mainThread);
    EXPECT_TRUE(seen->modal);
    EXPECT_EQ(seen->buttons, 1);
}

// A surface that only logs its rebuild calls, so that the test can see which rebuilds the delegate
// asks for and in what order.
class RecordingSurfaces final : public AppSurfaces {
public:
    explicit RecordingSurfaces(std::vector<std::string>& log) : log_(log) {}
    void rebuildPanel() override { log_.push_back("panel"); }
    void rebuildMainWindowIfOpen() override { log_.push_back("main"); }
    void rebuildSettingsWindowIfOpen() override { log_.push_back("settings"); }
    void showPanel() override {}
    void showMainWindow() override {}
    void showSettings() override {}

private:
    // Refers to a vector owned by the test, which must outlive this object.
    std::vector<std::string>& log_;
};

TEST(AppDelegate, RebuildsEverySurfaceOnALanguageChangeButNotTheMainWindowOnAScaleChange) {
    application();
    // The process id keeps concurrent runs from sharing a directory.
    const auto home = std::filesystem::temp_directory_path() / ("ventiq-shell-" + std::to_string(::getpid()));
    MapEnvironment env({{"XDG_CONFIG_HOME", home.string()},
                        {"VENTIQ_SMC_DEVICE", (home / "no-smc.sock").string()},
                        {"VENTIQ_PLATFORM_SOCKET", (home / "no-platform.sock").string()},
                        {"VENTIQ_HELPER_SOCKET", (home / "no-helper.sock").string()}});
    ::setenv("VENTIQ_SMC_DEVICE", (home / "no-smc.sock").c_str(), 1);
    ::setenv("VENTIQ_PLATFORM_SOCKET", (home / "no-platform.sock").c_str(), 1);
    AppServices services(env);
    std::vector<std::string> log;
    // The factory ignores the engine, so no real window gets built.
    AppDelegate delegate(services, [&](FanController&) { return std::make_unique<RecordingSurfaces>(log); });
    delegate.applicationDidFinishLaunching();
    ASSERT_NE(delegate.surfaces(), nullptr);

    services.notifications().post(Notifications::languageChanged);
    ASSERT_TRUE(spinUntil([&] { return log.size() == 3; }));
    // A language change rebuilds the panel, the main window and the settings window, in that
    // order.
    EXPECT_EQ(log, (std::vector<std::string>{"panel", "main", "settings"}));

    log.clear();
    services.notifications().post(Notifications::fontScaleChanged);
    ASSERT_TRUE(spinUntil([&] { return log.size() == 2; }));
    // A font scale change rebuilds the panel and settings but skips the main window.
    EXPECT_EQ(log, (std::vector<std::string>{"panel", "settings"}));

    delegate.applicationWillTerminate();
    std::filesystem::remove_all(home);
}

// Qt lays out text and new windows in the application's direction, which it
// would take from the system locale; the interface language decides it, from
// the launch on and both ways on a change.
TEST(AppDelegate, TheApplicationsDirectionFollowsTheInterfaceLanguage) {
    application();
    const auto home = std::filesystem::temp_directory_path() / ("ventiq-direction-" + std::to_string(::getpid()));
    MapEnvironment env({{"XDG_CONFIG_HOME", home.string()},
                        {"LANG", "C"},
                        {"VENTIQ_SMC_DEVICE", (home / "no-smc.sock").string()},
                        {"VENTIQ_PLATFORM_SOCKET", (home / "no-platform.sock").string()},
                        {"VENTIQ_HELPER_SOCKET", (home / "no-helper.sock").string()}});
    AppServices services(env);
    std::vector<std::string> log;
    AppDelegate delegate(services, [&](FanController&) { return std::make_unique<RecordingSurfaces>(log); });
    // Set before launch, so the very first layout direction is already decided by the override.
    AppLanguage::setOverrideCode("ar");
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft) << "launched in Arabic";

    struct Change {
        const char* language;
        Qt::LayoutDirection direction;
    };
    // English, then Arabic, then Japanese makes the direction switch both ways.
    for (const Change& c : {Change{"en", Qt::LeftToRight}, Change{"ar", Qt::RightToLeft}, Change{"ja", Qt::LeftToRight}}) {
        SCOPED_TRACE(c.language);
        log.clear();
        AppLanguage::setOverrideCode(c.language);
        services.notifications().post(Notifications::languageChanged);
        // The three rebuild entries show that the change was handled before the direction is
        // checked.
        ASSERT_TRUE(spinUntil([&] { return log.size() == 3; }));
        EXPECT_EQ(QGuiApplication::layoutDirection(), c.direction);
    }
    delegate.applicationWillTerminate();
    std::filesystem::remove_all(home);
}

// The core reaches no device and no store of its own: what the shared
// accessors answer is what the application's services built, for as long as
// they live.
TEST(AppServices, InstallsTheInstancesItBuildsAndTakesThemBackAtTheEnd) {
    application();
    // mkdtemp replaces the X's in place, so the buffer must be writable.
    char scratch[] = "/tmp/ventiq-services-XXXXXX";
    ASSERT_NE(::mkdtemp(scratch), nullptr);
    const std::filesystem::path home = scratch;
    MapEnvironment env({{"XDG_CONFIG_HOME", home.string()},
                        {"VENTIQ_HELPER_SOCKET", (home / "no-helper.sock").string()}});
    ::setenv("VENTIQ_SMC_DEVICE", (home / "no-smc.sock").c_str(), 1);
    ::setenv("VENTIQ_PLATFORM_SOCKET", (home / "no-platform.sock").c_str(), 1);
    {
        AppServices services(env);
        services.preferences().setFlag(PrefKeys::useFahrenheit, true);
        // The flag set on the services' preferences reaches TempFormat: 50 °C is 50 × 9/5 + 32 =
        // 122 °F.
        EXPECT_EQ(TempFormat::string(50), "122°F");
        EXPECT_EQ(&HelperClient::shared(), &services.helper());
        // The sensor manager is not available until the engine has been built.
        EXPECT_THROW(HardwareSensorManager::shared(), std::logic_error);

        FanController& engine = services.engine();
        EXPECT_EQ(&FanController::shared(), &engine);
        // Asking for the engine made the sensor manager available as well.
        EXPECT_NO_THROW(HardwareSensorManager::shared());
        engine.shutdown();
    }
    // Once the services are gone, the shared accessors throw again and temperatures go back to
    // Celsius.
    EXPECT_THROW(HardwareSensorManager::shared(), std::logic_error);
    EXPECT_THROW(HelperClient::shared(), std::logic_error);
    EXPECT_EQ(TempFormat::string(50), "50°C");
    std::filesystem::remove_all(home);
}

// The main window's sensor list reads the simulated machine through what
// the services built, from the GUI thread and the sensor worker at once.
TEST(MainWindowSetup, SensorListReadersOnTwoThreadsReadTheMachineThroughTheServices) {
    application();
    const testing::SimProcess sim;
    // Exports the simulator's environment before the services read from it.
    sim.exportEnvironment();
    char scratch[] = "/tmp/ventiq-sensor-list-XXXXXX";
    ASSERT_NE(::mkdtemp(scratch), nullptr);
    const std::filesystem::path home = scratch;
    MapEnvironment env({{"XDG_CONFIG_HOME", home.string()},
                        {"VENTIQ_SMC_DEVICE", sim.smcPath()},
                        {"VENTIQ_PLATFORM_SOCKET", sim.platformPath()},
                        {"VENTIQ_HELPER_SOCKET", (home / "no-helper.sock").string()}});
    {
        AppServices services(env);
        const SensorListReaderFactory makeReader = mainWindowContext(services).makeSensorReader;
        auto names = [](const std::vector<SensorRow>& rows) {
            std::vector<std::string> n;
            for (const SensorRow& row : rows) n.push_back(row.name);
            return n;
        };
        SensorListSnapshot onWorker;
        std::thread worker([&] {
            const SensorListRead read = makeReader();
            // Five reads on the worker run alongside the five reads on the GUI thread below.
            for (int i = 0; i < 5; ++i) onWorker = read();
        });
        const SensorListRead read = makeReader();
        SensorListSnapshot onGui;
        for (int i = 0; i < 5; ++i) onGui = read();
        worker.join();

        // The M5 Max's SMC keys, its HID services and its one drive.
        EXPECT_GE(onGui.rows.size(), 31u);
        // Both threads see the same sensors under the same names.
        EXPECT_EQ(names(onWorker.rows), names(onGui.rows));
        ASSERT_EQ(onGui.disks.size(), 1u);
        EXPECT_EQ(names(onWorker.disks), names(onGui.disks));
        services.engine().shutdown();
    }
    std::filesystem::remove_all(home);
}

// The windows as the application wires them, opened from the main window's
// gear and the tray item's panel. They live as long as the process, so the
// services they were given do too.
TEST(ApplicationWindows, TheGearAndThePanelOpenTheOneSettingsWindowAndThePanelTheHistoryWindow) {
    application();
    char scratch[] = "/tmp/ventiq-windows-XXXXXX";
    ASSERT_NE(::mkdtemp(scratch), nullptr);
    const std::filesystem::path home = scratch;
    // Static, and the services are never deleted, because the windows opened here live as long as
    // the process.
    static MapEnvironment env({{"XDG_CONFIG_HOME", home.string()},
                               {"VENTIQ_HELPER_SOCKET", (home / "no-helper.sock").string()}});
    ::setenv("VENTIQ_SMC_DEVICE", (home / "no-smc.sock").c_str(), 1);
    ::setenv("VENTIQ_PLATFORM_SOCKET", (home / "no-platform.sock").c_str(), 1);
    static AppServices* services = new AppServices(env);
    // The quit callback does nothing, so that no panel entry can end the test process.
    TraySurface tray(services->engine(), services->loop(), services->notifications(), trayWindows(*services, env),
                     [] {});
    MainWindowController::show();
    ASSERT_NE(MainWindowController::shared(), nullptr);
    QToolButton* gear = MainWindowController::shared()->content()->settingsGear();
    // No settings window exists until something opens one.
    EXPECT_EQ(PreferencesWindowController::shared(), nullptr);

    const auto visibleWindows = [](const std::string& key) {
        // The title is compared with the translated key after removing any ellipsis character.
        const QString title = QString::fromStdString(L10n::tr(key)).remove(u'…');
        int n = 0;
        // Counts the visible top-level windows that carry this title.
        for (QWidget* w : QApplication::topLevelWidgets()) n += w->isVisible() && w->windowTitle() == title;
        return n;
    };
    gear->click();
    PreferencesWindowController* settings = PreferencesWindowController::shared();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->window()->isVisible());
    EXPECT_EQ(visibleWindows("preferences"), 1);

    // Closed, then opened from the panel's row and from the gear again: the same window.
    settings->window()->close();
    EXPECT_EQ(visibleWindows("preferences"), 0);
    // Shows the panel, then returns its action row at the given index: 0 is History and 1 is
    // Settings.
    const auto panelRow = [&tray](size_t action) {
        tray.showPanel();
        return tray.statusBar().menuPanel()->actionViews()[action];
    };
    // The panel reuses the existing settings controller instead of creating a second one.
    panelRow(1)->activate();
    EXPECT_EQ(PreferencesWindowController::shared(), settings);
    EXPECT_EQ(visibleWindows("preferences"), 1);
    gear->click();
    EXPECT_EQ(PreferencesWindowController::shared(), settings);
    EXPECT_EQ(visibleWindows("preferences"), 1);

    // The row above Settings… opens the one History window.
    EXPECT_EQ(visibleWindows("historyTitle"), 0);
    MenuActionView* history = panelRow(0);
    // Confirms that row 0 really is the History entry before activating it.
    ASSERT_EQ(history->title(), QString::fromStdString(L10n::tr("historyOpen")));
    history->activate();
    ASSERT_NE(HistoryWindowController::shared(), nullptr);
    EXPECT_TRUE(HistoryWindowController::shared()->window()->isVisible());
    EXPECT_EQ(visibleWindows("historyTitle"), 1);
    panelRow(0)->activate();
    // Activating History again brings forward the one existing window instead of opening a second.
    EXPECT_EQ(visibleWindows("historyTitle"), 1) << "a second press brings the same window forward";
    // The window itself stays alive afterwards, only closed.
    HistoryWindowController::shared()->window()->close();
    std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace ventiq
