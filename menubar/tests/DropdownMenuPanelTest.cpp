/*
 * Tests of the dropdown panel on the PanelTest fixture, which supplies the engine, fake sensors,
 * fake helper, fake SMC, a manual main loop and makePanel. Each test arranges the fake hardware or
 * preferences, lets the engine's ticks run by advancing the loop with settle or advanceSeconds
 * instead of waiting in real time, and then reads the widgets' state. They cover sizes across
 * scale settings, the status dot and banner per helper state, the Custom subtitle, how the rows
 * drive the engine, the slider's hold after a release, hover tracking, right-to-left mirroring and
 * the temperature tiles.
 */
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include "menubar/FanRowView.h"
#include "menubar/FanSliderView.h"
#include "menubar/MenuActionView.h"
#include "menubar/PanelLayout.h"
#include "menubar/PanelSwitchRowView.h"
#include "menubar/PanelSwitchView.h"
#include "menubar/PresetRowView.h"
#include "menubar/SloganBoxView.h"
#include "menubar/TempStripView.h"
#include "menubar/tests/PanelFixture.h"
#include "settings/L10n.h"
#include "viewkit/Palette.h"
#include "viewkit/PanelStyle.h"
#include "viewkit/QtColor.h"

namespace ventiq {
namespace {

TEST_F(PanelTest, HeightAndWidthsFollowTheScale) {
    struct Case {
        int percent;
        int width, height;
    };
    // Expected sizes are checked as exact values per scale, so a change in how any row's height is
    // rounded shows up here; the widths are 360 times the scale, e.g. 125 percent gives 450.
    for (const Case& c : {Case{100, 360, 667}, Case{125, 450, 831}, Case{150, 540, 995}}) {
        setScale(c.percent);
        DropdownMenuPanel& p = makePanel();
        EXPECT_EQ(p.preferredHeight(), c.height) << c.percent;
        EXPECT_EQ(p.width(), c.width) << c.percent;
        EXPECT_EQ(p.dividerCount(), 11);
        // In the default state the banner is hidden, so these heights are those of the panel
        // without it.
        EXPECT_FALSE(p.enableBannerBox()->isVisibleTo(&p));
    }
    // Back at 100 percent, the row sizes are checked in plain points.
    setScale(100);
    DropdownMenuPanel& p = makePanel();
    EXPECT_EQ(p.switchRow()->height(), 44);
    EXPECT_EQ(p.leftFanRow()->height(), 68);
    EXPECT_EQ(p.tempStrip()->height(), 60);
    EXPECT_EQ(p.sloganBox()->height(), 56);
    EXPECT_EQ(p.switchRow()->width(), 344);
}

TEST_F(PanelTest, StatusDotAndBanner) {
    using testing::FakeFanHelper;
    struct Case {
        const char* name;
        std::function<void(FakeFanHelper&, FanController&)> arrange;
        Rgba dot;
        const char* banner;  // nullptr: hidden
        bool bannerEnabled;
    };
    // Each case pairs a change to the fake helper or engine with the dot colour, banner text and
    // whether the banner can be clicked.
    const Case cases[] = {
        {"system", [](FakeFanHelper&, FanController&) {}, Palette::green, nullptr, false},
        {"needs the helper",
         [](FakeFanHelper& h, FanController& e) {
             h.ready = false;
             h.status = "Helper not installed";
             e.setPreset(FanPreset::mySettings);
         },
         Palette::secondary, "Fan control off · Enable", true},
        {"installing",
         [](FakeFanHelper& h, FanController& e) {
             h.ready = false;
             h.installing = true;
             e.setPreset(FanPreset::mySettings);
         },
         Palette::secondary, "Installing (enter your password in the system dialog)…", false},
        {"applying Custom",
         [](FakeFanHelper& h, FanController& e) {
             h.fansIgnoreTargets = true;
             e.setPreset(FanPreset::mySettings);
         },
         Palette::accentText, nullptr, false},
        {"active Custom", [](FakeFanHelper&, FanController& e) { e.setPreset(FanPreset::mySettings); },
         Palette::green, nullptr, false},
        {"active Full Speed", [](FakeFanHelper&, FanController& e) { e.setPreset(FanPreset::fullSpeed); },
         Palette::accentText, nullptr, false},
        {"failed",
         [](FakeFanHelper& h, FanController& e) {
             h.refusal = "SMC write refused";
             e.setPreset(FanPreset::mySettings);
         },
         Palette::secondary, "Fans ignored the setting · Retry", true},
    };
    for (const Case& c : cases) {
        // A machine of its own per case, so that no fan stays forced from the last.
        testing::FakeSMC machine;
        testing::FakeSMC::addTwoFanMachine(machine);
        machine.setFloat(fanKey(0, "Ac"), 2000);
        machine.setFloat(fanKey(1, "Ac"), 2100);
        FakeFanHelper link;
        link.attach(&machine);
        InMemoryPreferenceStore prefs;
        // The engine runs on this case's own machine and helper, while sensors, loop and
        // notification center come from the fixture.
        FanController ctrl(&machine, link, sensors, true, prefs, loop, center);
        // Lets the work queued by the constructor run before the case changes the helper, so the
        // arrangement is not overwritten by start-up.
        loop.runPending();
        c.arrange(link, ctrl);
        settle();
        settle(2.0);  // the next tick reads back what the fans did
        // Built after the engine has settled, so the panel reads the final state when it is
        // constructed.
        DropdownMenuPanel p(ctrl, loop, center);
        EXPECT_EQ(p.statusDotColor(), qcolor(c.dot)) << c.name;
        const bool shown = p.enableBannerBox()->isVisibleTo(&p);
        EXPECT_EQ(shown, c.banner != nullptr) << c.name;
        // Text checks are skipped when no banner is expected, and also when the visibility check
        // already failed, to avoid a cascade of failures.
        if (!c.banner || !shown) continue;
        // The banner prefixes its text with a fixed sign and two spaces.
        EXPECT_EQ(p.enableBanner()->text(), QString::fromUtf8("\u26A0\uFE0E  ") + QString::fromUtf8(c.banner)) << c.name;
        EXPECT_EQ(p.enableBanner()->isEnabled(), c.bannerEnabled) << c.name;
        // Every shown banner gives the same panel height, whatever its text or state.
        EXPECT_EQ(p.preferredHeight(), 719) << c.name;
    }
}

TEST_F(PanelTest, CustomSubtitleFollowsLadderAndHeat) {
    // Stored before start, so the engine comes up with the second preset, Custom, already chosen.
    store.setFlag(PrefKeys::realControlV1, true);
    store.setInteger(PrefKeys::preset, 1);
    start();
    DropdownMenuPanel& p = makePanel();
    p.show();
    PresetRowView* custom = p.presetViews()[1];
    EXPECT_EQ(custom->subtitle(), "L 3238 · R 3193");
    EXPECT_TRUE(custom->isChecked());
    EXPECT_EQ(p.presetViews()[2]->subtitle(), "");
    EXPECT_EQ(p.presetViews()[0]->subtitle(), "System controlled");

    engine->setLadder2({true, 65, 3300, 3500});
    sensors.setCPU(67);
    // The tier climbs over ticks, so up to four ticks are run; the ASSERT stops the test before a
    // subtitle check that would mean nothing at a lower tier.
    for (int i = 0; i < 4 && engine->ladderTier() < 2; ++i) settle(2.0);
    ASSERT_GE(engine->ladderTier(), 2);
    // The expected text is built from the engine's own tier and speeds, so the test does not
    // depend on how the ladder computes them.
    const QString step = QStringLiteral("Step %1 · L %2 · R %3")
                             .arg(engine->ladderTier())
                             .arg(engine->myLeftEffectiveRPM())
                             .arg(engine->myRightEffectiveRPM());
    EXPECT_EQ(custom->subtitle(), step);

    sensors.setCPU(95);
    settle(2.0);
    ASSERT_TRUE(engine->heatMaxActive());
    // Under the heat override the speeds are the maxima; 5349 is the same left maximum the slider
    // reports in the fan row test.
    EXPECT_EQ(custom->subtitle(), "Hot · Max · L 5349 · R 5777");
}

TEST_F(PanelTest, RowsDriveTheEngine) {
    // Counters record how often each panel callback fires.
    int mainWindow = 0, history = 0, preferences = 0, quits = 0;
    DropdownMenuPanel& p = makePanel();
    p.onOpenMainWindow = [&] { ++mainWindow; };
    p.onOpenHistory = [&] { ++history; };
    p.onOpenPreferences = [&] { ++preferences; };
    p.onQuit = [&] { ++quits; };

    EXPECT_FALSE(p.switchRow()->isOn()) << "first start is Auto";
    EXPECT_TRUE(p.presetViews()[0]->isChecked());
    // Switching on from Auto chooses Custom.
    p.switchRow()->activate();
    EXPECT_EQ(engine->preset(), FanPreset::mySettings);
    EXPECT_TRUE(p.switchRow()->isOn());
    p.presetViews()[2]->activate();
    EXPECT_EQ(engine->preset(), FanPreset::fullSpeed);
    EXPECT_TRUE(p.presetViews()[2]->isChecked());
    // Off goes to Auto; on again restores Full Speed, the last preset, not Custom.
    p.switchRow()->activate();
    EXPECT_EQ(engine->preset(), FanPreset::auto_);
    p.switchRow()->activate();
    EXPECT_EQ(engine->preset(), FanPreset::fullSpeed) << "switching on returns to the last preset";
    EXPECT_EQ(mainWindow, 0);
    // Choosing the Custom row differs from the switch: it also opens the main window.
    p.presetViews()[1]->activate();
    EXPECT_EQ(engine->preset(), FanPreset::mySettings);
    EXPECT_EQ(mainWindow, 1) << "Custom also opens the main window";
    // The action rows are History, Settings and Quit; each fires its callback once and none opens
    // the main window.
    for (MenuActionView* row : p.actionViews()) row->activate();
    EXPECT_EQ(history, 1);
    EXPECT_EQ(preferences, 1);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(mainWindow, 1);
    EXPECT_TRUE(PanelStyle::versionText().starts_with("V"));
    EXPECT_EQ(p.subLabel()->text().toStdString(), PanelStyle::versionText());
}

// A machine without any CPU temperature: the Custom row says why and does
// nothing, the sliders only show, and switching on gives Full Speed.
TEST_F(PanelTest, WithoutCPUTemperatureCustomIsNotOffered) {
    sensors.setCPU(std::nullopt);
    // Both the reading and the sensor itself are removed, which is what makes Custom unavailable
    // rather than just lacking a value.
    sensors.cpuTemperatureExists = false;
    int mainWindow = 0;
    DropdownMenuPanel& p = makePanel();
    p.onOpenMainWindow = [&] { ++mainWindow; };
    p.show();
    PresetRowView* custom = p.presetViews()[1];
    EXPECT_EQ(custom->subtitle(), "No CPU temperature");
    EXPECT_FALSE(custom->isClickable());
    EXPECT_EQ(custom->toolTip().toStdString(), L10n::tr("customNoCpu"));
    // Activating the unclickable row leaves the preset at Auto and opens nothing.
    custom->activate();
    settle();
    EXPECT_EQ(engine->preset(), FanPreset::auto_);
    EXPECT_EQ(mainWindow, 0);
    EXPECT_FALSE(p.leftFanRow()->slider()->isSliderEnabled());
    // With Custom not offered, switching on falls through to Full Speed.
    p.switchRow()->activate();
    settle();
    EXPECT_EQ(engine->preset(), FanPreset::fullSpeed);
    EXPECT_TRUE(p.presetViews()[2]->isChecked());
}

// History… is one more action row, right above Settings…, in every
// language and mirrored with the rest in Arabic.
TEST_F(PanelTest, HistoryRowComesRightBeforeSettings) {
    // A left-to-right, a right-to-left and a CJK language, each with its own panel.
    for (const char* code : {"en", "ar", "zh-Hans"}) {
        SCOPED_TRACE(code);
        language(code);
        DropdownMenuPanel& p = makePanel();
        p.show();
        const auto& actions = p.actionViews();
        QStringList titles;
        for (MenuActionView* row : actions) titles << row->title();
        EXPECT_EQ(titles, QStringList({QString::fromStdString(L10n::tr("historyOpen")),
                                       QString::fromStdString(L10n::tr("preferences")),
                                       QString::fromStdString(L10n::tr("quitApp"))}));
        // Below the last preset and its divider, then a divider, then Settings….
        EXPECT_EQ(actions[0]->y(), p.presetViews()[2]->geometry().bottom() + 2);
        EXPECT_EQ(actions[1]->y(), actions[0]->geometry().bottom() + 2);
        EXPECT_EQ(actions[0]->geometry().size(), actions[1]->geometry().size());
        EXPECT_EQ(actions[0]->x(), actions[1]->x());
        EXPECT_EQ(actions[0]->titleLabel()->geometry(), actions[1]->titleLabel()->geometry())
            << "the title where the Settings… title is";
        const std::vector<PanelHoverRow*> hover = p.hoverRows();
        ASSERT_GE(hover.size(), 3u);
        // The hover rows end with the three action rows in display order.
        EXPECT_EQ(std::vector<PanelHoverRow*>(hover.end() - 3, hover.end()),
                  (std::vector<PanelHoverRow*>{actions[0], actions[1], actions[2]}));
        p.hide();
    }
}

TEST_F(PanelTest, SwitchRowOnlyAsks) {
    int toggles = 0;
    PanelSwitchRowView row("On / Off", [&] { ++toggles; });
    EXPECT_FALSE(row.isOn());
    row.setOn(true);
    row.setOn(false);
    // setOn only changes the display; the toggle callback runs only on activate.
    EXPECT_EQ(toggles, 0) << "setOn is display only";
    row.activate();
    row.activate();
    EXPECT_EQ(toggles, 2);
    EXPECT_FALSE(row.isOn()) << "the row waits for the panel's refresh";
    // The switch ignores the mouse, so clicks on it land on the row and go through activate.
    EXPECT_TRUE(row.switchView()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(row.switchView()->size(), QSize(46, 26));

    struct Case {
        Qt::LayoutDirection direction;
        bool on;
        bool knobRight;
    };
    // The knob's side follows both the state and the direction: in right-to-left the on knob sits
    // on the left.
    const Case cases[] = {{Qt::LeftToRight, true, true},
                          {Qt::LeftToRight, false, false},
                          {Qt::RightToLeft, true, false},
                          {Qt::RightToLeft, false, true}};
    for (const Case& c : cases) {
        PanelSwitchView sw;
        sw.setLayoutDirection(c.direction);
        sw.setOn(c.on);
        EXPECT_EQ(sw.knobCenter().x() > sw.width() / 2.0, c.knobRight) << c.direction << " on " << c.on;
    }
}

TEST_F(PanelTest, FanRowShowsReadingsAndHoldsTheReleasedValue) {
    DropdownMenuPanel& p = makePanel();
    p.show();
    FanRowView* left = p.leftFanRow();
    EXPECT_EQ(left->rpmLabel()->text(), "2000 rpm");
    EXPECT_EQ(left->badgeLabel()->text(), "Auto");
    EXPECT_EQ(left->slider()->minValue(), 1350);
    // The slider spans the fan's range as the fake machine reports it.
    EXPECT_EQ(left->slider()->maxValue(), 5349);

    // No such fan: a dash and a disabled slider.
    left->update(nullptr, std::nullopt);
    EXPECT_EQ(left->rpmLabel()->text(), QString::fromUtf8("\u2014"));
    EXPECT_FALSE(left->slider()->isSliderEnabled());
    EXPECT_TRUE(left->badgeLabel()->isHidden());

    // A stop not yet confirmed shows a dash, not zero; confirmed, the number.
    setActual(0, 0);
    settle(2.0);
    EXPECT_EQ(left->rpmLabel()->text(), QString::fromUtf8("\u2014"));
    settle(2.0);
    settle(2.0);
    EXPECT_EQ(left->rpmLabel()->text(), "0 rpm");

    // Released at 4000 while the fan has not got there: the thumb stays.
    helper.fansIgnoreTargets = true;
    left->slider()->onCommit(4000);
    settle();
    EXPECT_EQ(engine->preset(), FanPreset::mySettings);
    EXPECT_EQ(engine->myLeftRPM(), 4000);
    // Changes the engine's value under the slider to see whether the held thumb follows it.
    engine->setMyLeftRPM(3000);  // what the engine would show otherwise
    loop.runPending();
    EXPECT_EQ(left->slider()->value(), 4000);
    loop.advanceSeconds(3.5);
    EXPECT_EQ(left->slider()->value(), 4000) << "still within 4 seconds";
    // At 6.1 seconds in total the hold has expired and the next refresh shows the engine's 3000.
    loop.advanceSeconds(2.6);
    EXPECT_EQ(left->slider()->value(), 3000) << "the first refresh after 4 seconds ends the hold";

    // Confirmed within 5 rpm ends the hold at once.
    helper.fansIgnoreTargets = false;
    left->slider()->onCommit(3500);
    // Fan 0's md key set to 1 and a target of 3497, 3 from the committed 3500 and so within the 5
    // rpm window.
    smc.setU8(fanKey(0, "md"), 1);
    smc.setFloat(fanKey(0, "Tg"), 3497);
    engine->setMyLeftRPM(3200);
    // Half a second is enough: the confirmation ends the hold and the slider takes the engine's
    // 3200.
    loop.advanceSeconds(0.5);
    EXPECT_EQ(left->slider()->value(), 3200);
}

TEST_F(PanelTest, HoverFollowsThePointerAcrossRows) {
    DropdownMenuPanel& p = makePanel();
    // A known position keeps the point (5, 5) used below outside the panel.
    p.move(100, 100);
    p.show();
    // Showing a window completes asynchronously; spinUntil waits until it is really visible before
    // the pointer is placed.
    ASSERT_TRUE(testing::spinUntil([&] { return p.isVisible(); }));
    const auto rows = p.presetViews();
    const auto hovered = [&] {
        std::vector<bool> out;
        for (PresetRowView* r : rows) out.push_back(r->isHovered());
        return out;
    };
    const auto pointAt = [](QWidget* w) { QCursor::setPos(w->mapToGlobal(w->rect().center())); };

    QCursor::setPos(5, 5);
    p.syncHover();
    EXPECT_EQ(hovered(), (std::vector<bool>{false, false, false})) << "pointer outside the panel";
    pointAt(rows[1]);
    p.syncHover();
    EXPECT_EQ(hovered(), (std::vector<bool>{false, true, false}));
    // The pointer moves on; the second row missed its leave, the third's
    // entering clears it.
    pointAt(rows[2]);
    // Sent by hand to model the third row's enter event arriving while the second row never got
    // its leave.
    rows[2]->handleMouseEntered();
    EXPECT_EQ(hovered(), (std::vector<bool>{false, false, true}));
    QCursor::setPos(5, 5);
    // A resize of unchanged size stands for a layout pass, which makes the row check the pointer
    // again.
    QResizeEvent layoutPass(rows[2]->size(), rows[2]->size());
    QApplication::sendEvent(rows[2], &layoutPass);
    EXPECT_FALSE(rows[2]->isHovered()) << "a layout pass after the pointer left clears it";
    p.hide();
    // Even with the pointer over it, a row of a hidden panel stays unhighlighted.
    pointAt(rows[1]);
    rows[1]->syncHoverWithMouse();
    EXPECT_FALSE(rows[1]->isHovered()) << "a row that is not shown is never highlighted";
}

TEST_F(PanelTest, ArabicMirrorsTheWholePanel) {
    language("ar");
    DropdownMenuPanel& p = makePanel();
    p.show();
    // The direction reaches every child widget, not only the panel itself.
    for (QWidget* w : p.findChildren<QWidget*>()) EXPECT_EQ(w->layoutDirection(), Qt::RightToLeft);
    PresetRowView* row = p.presetViews()[1];
    // The check column at the right edge, the title left of it, the chevron at the left.
    EXPECT_GT(row->checkLabel()->x(), row->titleLabel()->x());
    EXPECT_LT(row->chevron()->x(), row->titleLabel()->x());
    EXPECT_TRUE(p.leftFanRow()->slider()->isRTL());
    // In the fan row the title moves to the right of the rpm reading.
    EXPECT_GT(p.leftFanRow()->titleLabel()->x(), p.leftFanRow()->rpmLabel()->x());
    // Quit is still the third action row after mirroring.
    EXPECT_EQ(p.actionViews()[2]->title(), QString::fromStdString(L10n::tr("quitApp")));
    p.hide();
}

TEST_F(PanelTest, TemperaturesInTheChosenUnit) {
    // 47 °C becomes 116.6 °F, shown rounded as 117°F below.
    sensors.setCPU(47);
    DropdownMenuPanel& p = makePanel();
    const auto& tiles = p.tempStrip()->tiles();
    ASSERT_EQ(tiles.size(), 4u);
    EXPECT_EQ(tiles[0]->valueLabel()->fullText(), "47°C");
    EXPECT_EQ(tiles[0]->captionLabel()->fullText(), "CPU peak");
    EXPECT_EQ(tiles[0]->toolTip(), "CPU cores · Peak");
    // Tile 2 is the SSD, which has no reading in the fixture.
    EXPECT_EQ(tiles[2]->valueLabel()->fullText(), QString::fromUtf8("\u2014")) << "no SSD reading";
    engine->prefs().setUseFahrenheit(true);
    // updateContent reads the preference again, so the unit change reaches the tiles without
    // rebuilding the panel.
    p.updateContent();
    EXPECT_EQ(tiles[0]->valueLabel()->fullText(), "117°F");
}

TEST_F(PanelTest, TemperatureTooltipsShowTheLastTenMinutes) {
    DropdownMenuPanel& p = makePanel();
    const QSize before = p.size();
    // CPU peak and average were read; the SSD and the battery never were.
    p.recentRange = [](int tile) -> std::optional<std::pair<double, double>> {
        if (tile == 0) return std::pair{52.0, 71.4};
        if (tile == 1) return std::pair{48.0, 60.0};
        return std::nullopt;
    };
    p.updateContent();
    const auto& tiles = p.tempStrip()->tiles();
    EXPECT_EQ(tiles[0]->toolTip(), "CPU cores · Peak\nLast 10 min: 52°C – 71°C");
    EXPECT_EQ(tiles[1]->toolTip(), "CPU cores · Average\nLast 10 min: 48°C – 60°C");
    // No range from the stub leaves only the base tooltip.
    EXPECT_EQ(tiles[2]->toolTip(), "SSD");
    engine->prefs().setUseFahrenheit(true);
    p.updateContent();
    // 52 °C is 125.6 °F and 71.4 °C is 160.52 °F, rounded to 126 and 161.
    EXPECT_EQ(tiles[0]->toolTip(), "CPU cores · Peak\nLast 10 min: 126°F – 161°F");
    // Only the tooltips change: the panel keeps its size.
    EXPECT_EQ(p.size(), before);
}

}  // namespace
}  // namespace ventiq
