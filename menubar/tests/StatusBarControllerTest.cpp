#include <QCoreApplication>
#include <QLabel>
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "menubar/FanRowView.h"
#include "menubar/MenuActionView.h"
#include "menubar/PresetRowView.h"
#include "menubar/StatusBarController.h"
#include "menubar/TrayMenu.h"
#include "menubar/tests/PanelFixture.h"
#include "viewkit/PanelStyle.h"

namespace ventiq {
namespace {

class StatusBarTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        start();
    }
    void TearDown() override {
        controller.reset();
        PanelTest::TearDown();
    }
    StatusBarController& make(double trayWait = 1000,
                              StatusBarController::Host host = StatusBarController::Host::popup) {
        StatusBarController::Options options;
        options.trayWaitSeconds = trayWait;
        options.itemGeometry = [this] { return item; };
        options.compositorPlaces = host == StatusBarController::Host::floating;
        options.trayAvailable = [this] { return trayThere; };
        options.prefersDark = [this] { return prefersDark; };
        controller = std::make_unique<StatusBarController>(
            *engine, loop, center,
            StatusBarController::Callbacks{[this] { ++mainWindow; }, [this] { ++preferences; }, [this] { ++quits; }, {},
                                           [this] { ++history; }},
            options);
        return *controller;
    }
    // A press at a screen position outside the popup, as the popup's grab delivers it.
    void pressOutside(const QPoint& global) {
        QWidget* popup = controller->popover();
        const QPointF local = popup->mapFromGlobal(QPointF(global));
        QMouseEvent event(QEvent::MouseButtonPress, local, QPointF(global), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(popup, &event);
        QApplication::processEvents();
    }

    QRect item{600, 0, 24, 24};
    bool trayThere = false;
    std::optional<bool> prefersDark;
    int mainWindow = 0, preferences = 0, quits = 0, history = 0;
    std::unique_ptr<StatusBarController> controller;
};

TEST_F(StatusBarTest, PopoverPlacement) {
    const QRect screen(0, 0, 1280, 800);
    const QSize size(360, 667);
    struct Case {
        const char* name;
        QRect item;
        std::optional<QPoint> pointer;
        QPoint expected;
    };
    const Case cases[] = {
        {"under the item", {600, 0, 24, 24}, std::nullopt, {432, 24}},
        {"kept inside at the right edge", {1250, 0, 24, 24}, std::nullopt, {920, 24}},
        {"above an item at the bottom", {600, 776, 24, 24}, std::nullopt, {432, 109}},
        {"at the pointer without item geometry", {}, QPoint(300, 10), {120, 10}},
        {"top right without either", {}, std::nullopt, {920, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusBarController::popoverPosition(c.item, size, screen, c.pointer), c.expected) << c.name;
}

TEST_F(StatusBarTest, ToggleAndClicksOutside) {
    StatusBarController& s = make();
    EXPECT_FALSE(s.isShown());
    s.itemActivated();
    ASSERT_TRUE(s.isShown());
    EXPECT_EQ(s.popover()->size(), QSize(360, 667));
    EXPECT_EQ(s.popover()->y(), 24) << "right under the item";
    s.showPopover();
    EXPECT_TRUE(s.isShown()) << "opening twice keeps one panel open";
    EXPECT_EQ(s.panelBuilds(), 1);

    // A press elsewhere closes it; the next activation opens it again.
    pressOutside({100, 500});
    EXPECT_FALSE(s.isShown());
    s.itemActivated();
    EXPECT_TRUE(s.isShown());

    s.togglePopover();
    EXPECT_FALSE(s.isShown());
}

// A press on the item while the popup is open closes it. The tray may
// deliver that press's own activation (which must not reopen it) or none at
// all, as the popup held the pointer; either way the next click opens it.
TEST_F(StatusBarTest, OnlyTheClosingPressesOwnActivationIsIgnored) {
    struct Case {
        const char* name;
        bool ownActivation;
    };
    for (const Case& c : {Case{"the tray sends the press's activation", true},
                          Case{"the tray sends none (the popup held the pointer)", false}}) {
        SCOPED_TRACE(c.name);
        StatusBarController& s = make();
        for (int round = 0; round < 3; ++round) {
            s.itemActivated();
            ASSERT_TRUE(s.isShown()) << "round " << round << ": the click opens";
            loop.advanceSeconds(1.2);
            pressOutside(item.center());
            if (c.ownActivation) s.itemActivated();
            EXPECT_FALSE(s.isShown()) << "round " << round << ": the click closes";
            loop.advanceSeconds(1.2);
        }
        controller.reset();
    }
}

// On Wayland the panel is a window the compositor places; it closes when
// another surface takes the focus, and a click on the item that took it is
// that same click's close.
TEST_F(StatusBarTest, ACompositorPlacedPanelClosesWhenItLosesTheFocus) {
    StatusBarController& s = make(1000, StatusBarController::Host::floating);
    ASSERT_EQ(s.host(), StatusBarController::Host::floating);
    s.popover()->move(77, 66);
    s.itemActivated();
    ASSERT_TRUE(s.isShown());
    EXPECT_FALSE(s.popover()->windowFlags().testFlag(Qt::Popup));
    EXPECT_TRUE(s.popover()->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(s.popover()->pos(), QPoint(77, 66)) << "the program does not place it";
    s.popover()->activateWindow();
    ASSERT_TRUE(testing::spinUntil([&] { return s.popover()->isActiveWindow(); }));

    QWidget other;
    other.show();
    other.activateWindow();
    EXPECT_TRUE(testing::spinUntil([&] { return !s.isShown(); })) << "losing the focus closes it";
    s.itemActivated();
    EXPECT_FALSE(s.isShown()) << "the click on the item that took the focus";
    loop.advanceSeconds(1.2);
    s.itemActivated();
    EXPECT_TRUE(s.isShown()) << "a later click opens it";

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(s.popover(), &escape);
    EXPECT_FALSE(s.isShown()) << "Escape closes it";
}

TEST_F(StatusBarTest, PanelActionsCloseAndCallOut) {
    StatusBarController& s = make();
    s.showPopover();
    s.menuPanel()->onOpenPreferences();
    EXPECT_FALSE(s.isShown());
    EXPECT_EQ(preferences, 1);
    s.showPopover();
    s.menuPanel()->presetViews()[1]->activate();
    EXPECT_FALSE(s.isShown());
    EXPECT_EQ(mainWindow, 1);
    s.showPopover();
    s.menuPanel()->actionViews()[0]->activate();
    EXPECT_FALSE(s.isShown());
    EXPECT_EQ(history, 1);
    s.showPopover();
    s.menuPanel()->actionViews()[2]->activate();
    EXPECT_EQ(quits, 1);
}

// The item is the square fan icon whatever the menu-bar style; the speeds
// and the temperature are in its tooltip, the control state is its mark.
TEST_F(StatusBarTest, ItemIconAndTooltipFollowTheEngine) {
    StatusBarController& s = make();
    const auto side = [&] { return s.currentImage().width() / s.currentImage().devicePixelRatio(); };
    EXPECT_EQ(s.currentImage().width(), s.currentImage().height());
    EXPECT_EQ(side(), 22);
    EXPECT_TRUE(s.toolTip().contains("L 2000 rpm · R 2100 rpm · 55°C")) << s.toolTip().toStdString();
    const QImage idle = s.currentImage();
    engine->prefs().setMenuBarStyle(1);
    engine->prefs().setMenuBarShowTemp(true);
    setActual(0, 3100);
    settle(2.0);
    EXPECT_TRUE(s.toolTip().contains("L 3100 rpm")) << s.toolTip().toStdString();
    EXPECT_EQ(s.currentImage(), idle) << "neither speeds nor the menu-bar style change the icon";

    engine->setPreset(FanPreset::fullSpeed);
    settle(2.0);
    ASSERT_EQ(engine->controlState().kind(), ControlState::Kind::active);
    const QImage forced = s.currentImage();
    EXPECT_NE(forced, idle) << "held fans are marked";
    helper.refusal = "refused";
    engine->setPreset(FanPreset::mySettings);
    settle(2.0);
    ASSERT_EQ(engine->controlState().kind(), ControlState::Kind::failed);
    EXPECT_NE(s.currentImage(), forced) << "a failure has its own mark";
    EXPECT_NE(s.currentImage(), idle);
}

// The menu's entries top to bottom, "-" for a separator, "*" before the
// checked one.
QStringList menuLines(const QMenu& menu) {
    QStringList lines;
    for (const QAction* a : menu.actions())
        lines << (a->isSeparator() ? QStringLiteral("-") : (a->isChecked() ? "*" : "") + a->text());
    return lines;
}

QAction* entry(const QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text() == text) return a;
    return nullptr;
}

// The item's menu: speeds, the panel, the presets as a radio group that
// follows the engine, the windows, Quit; in the interface language.
TEST_F(StatusBarTest, TheTrayMenuDrivesTheFansAndFollowsTheEngine) {
    StatusBarController& s = make();
    const QMenu& menu = *s.trayMenu().menu();
    EXPECT_EQ(menuLines(menu), QStringList({"L 2000 rpm · R 2100 rpm", "-", "Open Tavrinel", "-", "*Automatic (System)",
                                            "Custom", "Full Speed", "-", "Fans and Sensors…", "History…",
                                            "Settings…", "-", "Quit"}));
    EXPECT_FALSE(menu.actions()[0]->isEnabled()) << "the speeds are to read";

    entry(menu, "Full Speed")->trigger();
    settle(2.0);
    EXPECT_EQ(engine->preset(), FanPreset::fullSpeed);
    EXPECT_EQ(smc.u8Value(fanKey(0, "md")), 1) << "the left fan is forced";
    EXPECT_EQ(smc.u8Value(fanKey(1, "md")), 1) << "the right fan is forced";
    EXPECT_TRUE(entry(menu, "Full Speed")->isChecked());
    EXPECT_FALSE(entry(menu, "Automatic (System)")->isChecked());

    // Changed elsewhere (the panel, the bus): the menu follows.
    engine->prefs().setMenuBarShowTemp(true);
    engine->setPreset(FanPreset::mySettings);
    settle(2.0);
    setActual(1, 2500);
    settle(2.0);
    EXPECT_EQ(menu.actions()[0]->text().toStdString(),
              QString("L %1 rpm · R 2500 rpm · 55°C").arg(*engine->currentLeftRPM()).toStdString())
        << "with the menu bar's temperature";
    EXPECT_TRUE(entry(menu, "Custom")->isChecked());

    entry(menu, "Open Tavrinel")->trigger();
    EXPECT_TRUE(s.isShown());
    entry(menu, "Fans and Sensors…")->trigger();
    EXPECT_FALSE(s.isShown());
    EXPECT_EQ(mainWindow, 1);
    entry(menu, "History…")->trigger();
    EXPECT_EQ(history, 1);
    entry(menu, "Settings…")->trigger();
    EXPECT_EQ(preferences, 1);
    entry(menu, "Quit")->trigger();
    EXPECT_EQ(quits, 0) << "after the host has its answer";
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 1);

    language("ar");
    s.rebuildPanel();
    EXPECT_EQ(menu.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(menuLines(menu).mid(2), QStringList({"فتح Tavrinel", "-", "تلقائي (النظام)", "*مخصّص", "السرعة القصوى",
                                                   "-", "المراوح والمستشعرات…", "السجلّ…", "الإعدادات…", "-",
                                                   "إنهاء"}));
}

// The closed panel is left alone on each refresh and brought up to date as
// it opens; the item follows every refresh.
TEST_F(StatusBarTest, TheClosedPanelIsRefreshedWhenItOpens) {
    StatusBarController& s = make();
    s.showPopover();
    s.closePopover();
    setActual(0, 3100);
    settle(2.0);
    EXPECT_TRUE(s.toolTip().contains("L 3100 rpm")) << s.toolTip().toStdString();
    EXPECT_EQ(s.menuPanel()->leftFanRow()->rpmLabel()->text(), "2000 rpm");
    s.showPopover();
    EXPECT_EQ(s.menuPanel()->leftFanRow()->rpmLabel()->text(), "3100 rpm");
    setActual(0, 3300);
    settle(2.0);
    EXPECT_EQ(s.menuPanel()->leftFanRow()->rpmLabel()->text(), "3300 rpm") << "the open panel follows";
}

TEST_F(StatusBarTest, NewScaleRebuildsThePanelOnTheNextOpening) {
    StatusBarController& s = make();
    s.showPopover();
    s.closePopover();
    // Below 100 % the choice is used whatever the screen.
    store.setInteger(UIScale::defaultsKey, 80);
    s.showPopover();
    EXPECT_EQ(s.panelBuilds(), 2);
    EXPECT_EQ(s.popover()->width(), 288);
    EXPECT_NEAR(s.popover()->height(), PanelStyle::expectedHeight(0), 4);
    EXPECT_LT(s.popover()->height(), 667);
    // A rebuild while shown closes the popup and makes a new panel.
    language("ar");
    s.rebuildPanel();
    EXPECT_FALSE(s.isShown());
    EXPECT_EQ(s.panelBuilds(), 3);
    EXPECT_EQ(s.menuPanel()->layoutDirection(), Qt::RightToLeft);
}

// A tray host that starts after the program (an autostart racing the
// panel) still gets the item, and the fallback window gives way to it.
TEST_F(StatusBarTest, ATrayThatComesLateGetsTheItemAndTheWindowCloses) {
    StatusBarController& s = make(10);
    loop.advanceSeconds(10.5);
    ASSERT_TRUE(s.isWindowFallback());
    ASSERT_TRUE(s.isShown());
    EXPECT_EQ(s.statusItem(), nullptr);
    loop.advanceSeconds(60);
    trayThere = true;
    loop.advanceSeconds(2.1);
    ASSERT_NE(s.statusItem(), nullptr) << "the item appears once a host is there";
    EXPECT_FALSE(s.isWindowFallback());
    EXPECT_FALSE(s.isShown()) << "the fallback window closed";
    EXPECT_EQ(s.statusItem()->contextMenu(), s.trayMenu().menu());
    EXPECT_TRUE(s.statusItem()->toolTip().contains("L 2000 rpm")) << s.statusItem()->toolTip().toStdString();
    s.itemActivated();
    EXPECT_TRUE(s.isShown());
    EXPECT_EQ(s.popover()->windowType(), Qt::Popup);
    EXPECT_EQ(s.popover()->y(), 24) << "under the item again";
}

TEST_F(StatusBarTest, WithoutATrayThePanelBecomesAWindowThatStaysOpen) {
    StatusBarController& s = make(10);
    loop.advanceSeconds(9.5);
    EXPECT_FALSE(s.isWindowFallback()) << "a tray may still appear";
    loop.advanceSeconds(1);
    ASSERT_TRUE(s.isWindowFallback());
    EXPECT_TRUE(s.isShown());
    EXPECT_EQ(s.popover()->windowTitle(), "Tavrinel");
    EXPECT_EQ(s.popover()->windowType(), Qt::Window);
    s.menuPanel()->onOpenPreferences();
    EXPECT_TRUE(s.isShown()) << "the window stays open";
    // Closing only hides it: the application keeps running without windows.
    EXPECT_TRUE(s.popover()->close()) << "a window that refuses to close holds back the application's quit";
    EXPECT_FALSE(s.isShown());
    EXPECT_EQ(quits, 0) << "closing the window does not quit";
    s.showPanel();
    EXPECT_TRUE(s.isShown());
}

// Quitting asks every window to close first and is called off when one
// refuses; a shown panel, popup or window, must never keep the application
// (and the fans it holds) running. Another ordinary window is open too, as
// the main window may be.
TEST_F(StatusBarTest, AShownPanelLetsTheApplicationQuit) {
    struct Case {
        const char* name;
        double trayWait;
    };
    for (const Case& c : {Case{"popup under the item", 1000}, Case{"window without a tray", 0}}) {
        SCOPED_TRACE(c.name);
        StatusBarController& s = make(c.trayWait);
        s.showPanel();
        ASSERT_TRUE(s.isShown());
        QWidget other;
        other.show();
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        // Ends a loop that a refused quit left running.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        giveUp.start(3000);
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_FALSE(s.isShown());
        EXPECT_FALSE(other.isVisible());
        controller.reset();
    }
}

}  // namespace
}  // namespace ventiq
