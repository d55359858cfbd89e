// The settings window's notification box and the desktop notifier over one
// engine: what the box stores is what the notifier obeys, seen from a
// notification server of the test's own on a private session bus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <functional>
#include <string>
#include <vector>

#include "NotificationServer.h"
#include "PrivateBus.h"
#include "app/DesktopNotifier.h"
#include "engine/tests/EngineFixture.h"
#include "settings/L10n.h"
#include "windows/settings/PreferencesWindowController.h"
#include "windows/controls/ScaledToggle.h"

namespace ventiq {
namespace {

using apptest::NotificationServer;
using apptest::PrivateBus;

// Creates one QApplication for the whole process. The offscreen platform is set before
// construction, because the platform plugin is chosen then. argc and argv are static because Qt
// needs them to stay valid as long as the application lives. The object is never deleted.
QApplication& application() {
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "app_notification_option_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Runs Qt's event loop until the condition holds or the time is up.
bool spinUntil(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The condition is checked once more at the end, so the result is true exactly when it held
    // before or at the time limit.
    return done();
}

// clicks is how many times the box is toggled. stored is the state that both the box and the
// preferences must then report. summaries are the notification summaries expected, in order.
struct Case {
    const char* name;
    // How often the user clicks the box before the machine overheats.
    int clicks;
    bool stored;
    std::vector<std::string> summaries;
};

// Makes gtest messages print the case's name instead of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class NotificationOption : public EngineTest, public ::testing::WithParamInterface<Case> {
protected:
    // The notification server is registered on the private bus before the engine starts. This
    // means a receiver exists before anything can notify. The store becomes the standard one so
    // that the settings window writes where the test reads.
    void SetUp() override {
        application();
        EngineTest::SetUp();
        PreferenceStore::setStandard(&store);
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon gave no address";
        // A named connection separate from the notifier's "application" connection, so that server
        // and notifier are two clients on the bus.
        server_ = QDBusConnection::connectToBus(QString::fromStdString(bus_.address()), "notification-server");
        ASSERT_TRUE(server_.registerVirtualObject("/org/freedesktop/Notifications", &notifications_));
        ASSERT_TRUE(server_.registerService("org.freedesktop.Notifications"));
        markStarted();
        start();
    }
    // Named Qt bus connections last until they are disconnected by name, so both are dropped here.
    // The standard store is reset so it does not point at this fixture's store once it is gone.
    void TearDown() override {
        server_.unregisterObject("/org/freedesktop/Notifications");
        QDBusConnection::disconnectFromBus("notification-server");
        QDBusConnection::disconnectFromBus("application");
        PreferenceStore::setStandard(nullptr);
        EngineTest::TearDown();
    }
    QDBusConnection applicationBus() {
        return QDBusConnection::connectToBus(QString::fromStdString(bus_.address()), "application");
    }

    PrivateBus bus_;
    // Starts as an unconnected connection and is replaced in SetUp.
    QDBusConnection server_{QString()};
    NotificationServer notifications_;
};

TEST_P(NotificationOption, TheBoxDecidesWhetherAnOverheatIsShown) {
    const Case& c = GetParam();
    DesktopNotifier notifier(*engine, loop, center, applicationBus());
    PreferencesWindowContext context;
    context.engine = engine.get();
    context.notifications = &center;
    // A fixed visible height of 2000 is used instead of asking a screen.
    context.screenVisibleHeight = [] { return std::optional<double>(2000); };
    PreferencesWindowController window(context);
    window.selectTab(0);

    const QString title = QString::fromStdString(L10n::tr("prefNotifications"));
    ScaledToggle* box = nullptr;
    // The box is found by its localized title; if several match, the last one is used.
    for (ScaledToggle* t : window.page()->findChildren<ScaledToggle*>())
        if (t->title() == title) box = t;
    ASSERT_NE(box, nullptr);
    // Each activation toggles the box. From its default on state, 0 clicks leaves it on, 1 turns
    // it off, and 2 turns it on again.
    for (int i = 0; i < c.clicks; ++i) box->activate();
    EXPECT_EQ(box->isOn(), c.stored);
    EXPECT_EQ(engine->prefs().showNotifications(), c.stored);
    // The stored flag is only checked after a click, because an untouched box need not have
    // written anything.
    if (c.clicks > 0) {
        EXPECT_EQ(store.flag(PrefKeys::showNotifications), c.stored);
    }

    // The CPU is set three degrees above the temperature at which protection turns on, then five
    // steps are advanced so the engine reacts.
    sensors.setCPU(FanController::protectionOnTemp + 3);
    advance(5);
    ASSERT_TRUE(engine->protectionActive());
    if (!c.summaries.empty()) spinUntil([&] { return notifications_.shown().size() >= c.summaries.size(); }, 5000);
    // Always waits a full second, so a notification that should not come, or an extra one, still
    // shows up in the comparison.
    spinUntil([] { return false; }, 1000);  // time for anything that should not come
    std::vector<std::string> summaries;
    for (const auto& shown : notifications_.shown()) summaries.push_back(shown.summary);
    EXPECT_EQ(summaries, c.summaries);
}

// Test names come from the click count, for example "1_clicks"; the case names are only used by
// PrintTo.
INSTANTIATE_TEST_SUITE_P(Clicks, NotificationOption,
                         ::testing::Values(Case{"left on", 0, true, {"CPU overheating"}},
                                           Case{"turned off", 1, false, {}},
                                           Case{"turned off and on again", 2, true, {"CPU overheating"}}),
                         [](const auto& info) { return std::to_string(info.param.clicks) + "_clicks"; });

}  // namespace
}  // namespace ventiq
