// The main window: its size on the screen, refitting, Cancel, the status
// line, the live sensor list and enabling fan control.
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QDir>
#include <QTemporaryDir>
#include <QWindow>

#include "viewkit/Palette.h"
#include "viewkit/QtColor.h"
#include "windows/main/MainContentView.h"
#include "windows/main/MainFanCardView.h"
#include "windows/main/MainWindowController.h"
#include "windows/SegmentedControl.h"
#include "windows/sensors/SensorListView.h"
#include "windows/sensors/SensorRowView.h"
#include "windows/main/SustainedHeatCardView.h"
#include "windows/WindowSnapshots.h"
#include "windows/tests/WindowFixture.h"

namespace ventiq {
namespace {

using Controller = MainWindowController;

class MainWindowTest : public WindowTest {
protected:
    // Drops this test's own controller first, then hides the shared window so that rebuildIfOpen
    // finds nothing open; the rebuild test shows that this leaves shared() empty, so the next test
    // starts without a shared window.
    void TearDown() override {
        window.reset();
        if (Controller::shared()) {
            Controller::shared()->window()->hide();
            Controller::rebuildIfOpen();
        }
        WindowTest::TearDown();
    }
    // Each call replaces the previous controller, which the unique_ptr then destroys, so a
    // returned reference is valid only until the next make() or the teardown.
    Controller& make() {
        window = std::make_unique<Controller>(context);
        return *window;
    }
    // Waits until the native window exists and is exposed, so that sizes, refits and visibility
    // checks act on a window that is really on screen.
    Controller& shown() {
        Controller& c = make();
        c.window()->show();
        testing::spinUntil([&] { return c.window()->windowHandle() && c.window()->windowHandle()->isExposed(); });
        return c;
    }
    // Refits are animated; heights compared before isAnimating() turns false would be in-between
    // values.
    void waitForRefit(Controller& c) {
        testing::spinUntil([&] { return !c.isAnimating(); });
    }
    // Owns the controller under test; it is separate from the instance that Controller::shared()
    // manages.
    std::unique_ptr<Controller> window;
};

// Worked cases: screen 716 leaves 716 − 16 = 700, below the desired 921; 300 is raised to the
// minimum 520; 760 fits and is kept; screen 400 leaves 384, but the minimum 520 still wins; with
// no screen the cap is 884.
TEST_F(MainWindowTest, FittedHeightStaysBetweenTheMinimumAndTheScreen) {
    struct Case {
        const char* name;
        double desired;
        std::optional<double> screen;
        double expected;
    };
    const Case cases[] = {
        // A screen keeps 16 points of its visible height free.
        {"taller than a screen with 700 available", 921, 716, 700},
        {"shorter than the minimum", 300, 1200, 520},
        {"in between is used as computed", 760, 1200, 760},
        {"a screen lower than the minimum", 921, 400, 520},
        {"no screen at all", 1000, std::nullopt, 884},
    };
    // The case name goes into the failure message, so a failing row can be identified.
    for (const Case& c : cases) EXPECT_EQ(Controller::fittedHeight(c.desired, c.screen), c.expected) << c.name;
}

TEST_F(MainWindowTest, OnA700HighScreenBothColumnsScroll) {
    // 716 − 16 leaves 700 points, less than the desired height, so the window is clamped and both
    // columns must scroll.
    screenHeight = 716;
    engine->setPreset(FanPreset::mySettings);
    Controller& c = make();
    QWidget* w = c.window();
    EXPECT_EQ(w->size(), QSize(921, 700));
    // The minimum size is 880 × 520, no matter how small the screen is.
    EXPECT_EQ(w->minimumSize(), QSize(880, 520));
    EXPECT_EQ(c.lastAutoHeight(), 700);
    MainContentView* content = c.content();
    EXPECT_EQ(content->leftScroll()->width(), 520);
    // The left document is taller than its viewport, so the left column scrolls.
    EXPECT_GT(content->leftDoc()->height(), content->leftScroll()->viewport()->height());
    SensorListView* list = content->sensorList();
    EXPECT_EQ(list->preferredHeight(), 803);
    // The list's content also outgrows its viewport. The rectangle checked next works out to x 520
    // + 1 + 20 = 541, y 68, width 921 − 20 − 541 = 360 and height 700 − 52 − 34 − 32 = 582.
    EXPECT_GT(list->contentHeight(), list->scrollArea()->viewport()->height());
    // The list sits 20 after the divider and 20 before the window's edge.
    EXPECT_EQ(list->geometry(), QRect(520 + 1 + 20, 52 + 16, 921 - 20 - 541, 700 - 52 - 34 - 32));
}

TEST_F(MainWindowTest, FollowsItsContentUntilTheUserResizesIt) {
    sensorList.setScript({coreSnapshot(5, 1)});
    Controller& c = shown();
    const int plain = c.window()->height();
    // Before any user resize, the window height equals what the content asks for.
    EXPECT_EQ(plain, c.content()->desiredHeight());

    // Segment 1 brings up the sustained-heat card, which makes the content taller; the window must
    // grow to the new desired height.
    c.content()->presetSegment()->choose(1);
    settleAll();
    // settleAll lets the preset change reach the view; waitForRefit then lets the animated resize
    // finish before the height is read.
    waitForRefit(c);
    EXPECT_TRUE(c.content()->sustainedCardShown());
    const int withCard = c.window()->height();
    EXPECT_GT(withCard, plain);
    EXPECT_EQ(withCard, c.content()->desiredHeight());

    // Going back to segment 0 removes the card, and the window shrinks to its first height.
    c.content()->presetSegment()->choose(0);
    settleAll();
    waitForRefit(c);
    EXPECT_EQ(c.window()->height(), plain);

    // A resize made by the user ends the following: from now on a taller content leaves the window
    // at plain + 40.
    c.window()->resize(921, plain + 40);
    // The resize is delivered before the next preset change, so the controller already sees it as
    // a user resize.
    QApplication::processEvents();
    c.content()->presetSegment()->choose(1);
    settleAll();
    waitForRefit(c);
    EXPECT_EQ(c.window()->height(), plain + 40);
}

// Cancel restores the state the engine had when the window opened, including edits made on the
// engine directly rather than through the views; only the preset chosen last is kept.
TEST_F(MainWindowTest, CancelRestoresEverythingButThePreset) {
    engine->setPreset(FanPreset::mySettings);
    engine->setLeftMode(FanMode::sensor);
    Controller& c = shown();
    MainContentView* content = c.content();
    // Ladder tiers are copied before editing, so the checks after Cancel can compare them.
    const LadderTier ladder2 = engine->ladder2();
    const LadderTier ladder3 = engine->ladder3();

    // One card's speed slider and the other card's temperature and rpm steps are edited through
    // the views.
    content->card(true)->slider()->setValue(4100);
    content->card(false)->adjustTemp(2, -1);
    content->card(false)->adjustRPM(3, +100);
    content->sustainedCard()->toggleEnabled(true);
    // These edits skip the views; Cancel must restore them too.
    engine->setSustainedMinutes(9);
    engine->setRightLadderEnabled(false);
    content->presetSegment()->choose(2);
    // Guards the restore check: if the edits had not changed ladder2, restoring it would prove
    // nothing.
    ASSERT_NE(engine->ladder2(), ladder2);

    // The expected numbers below (3238, 3193, 3 minutes) are the fixture's starting values, since
    // this test never sets them.
    content->cancelClicked();
    EXPECT_EQ(engine->myLeftRPM(), 3238);
    EXPECT_EQ(engine->myRightRPM(), 3193);
    EXPECT_EQ(engine->leftMode(), FanMode::sensor);
    EXPECT_EQ(engine->rightMode(), FanMode::constant);
    EXPECT_TRUE(engine->leftLadderEnabled());
    EXPECT_TRUE(engine->rightLadderEnabled());
    EXPECT_EQ(engine->ladder2(), ladder2);
    EXPECT_EQ(engine->ladder3(), ladder3);
    EXPECT_FALSE(engine->sustainedMaxOn());
    EXPECT_EQ(engine->sustainedMinutes(), 3);
    // Cancel keeps the preset picked in segment 2 rather than restoring mySettings.
    EXPECT_EQ(engine->preset(), FanPreset::fullSpeed);
    // Cancel also hides the window.
    EXPECT_FALSE(c.window()->isVisible());
}

TEST_F(MainWindowTest, StatusLineFollowsTheEngineState) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        ControlState state;
        QString text;
        QColor dot;
        bool enableShown;
    };
    // The dot colour for the state that needs the helper is a literal, not a palette entry.
    const QColor orange(255, 159, 10);
    const Case cases[] = {
        {"system", [] {}, ControlState::system(), "Controlled by the system · refreshes every 2 s",
         qcolor(Palette::green), false},
        {"external", [this] { setForced(0, true, 4000); }, ControlState::external(),
         "Another app is controlling the fans · refreshes every 2 s", qcolor(Palette::secondary), false},
        {"needs the helper",
         [this] {
             // With the helper not ready, asking for mySettings cannot take effect, so the state
             // is needsHelper and the enable button is shown.
             helper.ready = false;
             engine->setPreset(FanPreset::mySettings);
         },
         ControlState::needsHelper(), "Not active: enable fan control first", orange, true},
        {"applying",
         [this] {
             // The fake fans ignore their targets, so fullSpeed never confirms and stays in the
             // applying state.
             helper.fansIgnoreTargets = true;
             engine->setPreset(FanPreset::fullSpeed);
         },
         ControlState::applying(), "Applying: Full Speed", qcolor(Palette::accentText), false},
        {"active", [this] { engine->setPreset(FanPreset::mySettings); }, ControlState::active(),
         "Active: Custom · refreshes every 2 s", qcolor(Palette::green), false},
        {"failed",
         [this] {
             // The helper's refusal text is carried through to the status line after "Not active:
             // ".
             helper.refusal = "the helper said no";
             engine->setPreset(FanPreset::mySettings);
         },
         ControlState::failed("the helper said no"), "Not active: the helper said no", qcolor(Palette::secondary),
         true},
    };
    // Each case rebuilds the engine and the helper from scratch, so no state carries over from the
    // case before.
    for (const Case& k : cases) {
        engine.reset();
        // The fresh helper has to be attached to the SMC again, because the old one was.
        helper = testing::FakeFanHelper(&loop);
        helper.attach(&smc);
        // Clears the forced flags on both fans, so that only the external case sees another app in
        // control.
        setForced(0, false, 0);
        setForced(1, false, 0);
        // Every case starts from the auto preset, which gives the system state unless arrange
        // changes it.
        store.setInteger(PrefKeys::preset, FanPreset::auto_);
        start();
        // start() made a new engine, so the context must point at it before any view reads from
        // it.
        context.engine = engine.get();
        k.arrange();
        // Two 2-second ticks let the arranged change be applied and read back before the state is
        // checked.
        advance(2);
        advance(2);
        ASSERT_EQ(engine->controlState(), k.state) << k.name;
        // The view is built after the state has settled, so its status line, dot and button show
        // that state from the start.
        MainContentView content(context);
        EXPECT_EQ(content.statusLabel()->text(), k.text) << k.name;
        EXPECT_EQ(content.statusDotColor(), k.dot) << k.name;
        EXPECT_EQ(!content.enableHelperButton()->isHidden(), k.enableShown) << k.name;
    }
}

// Although the Fahrenheit flag is on, the header peak is checked in Celsius: 61.26 rounds to 61.3,
// and no reading gives an em dash.
TEST_F(MainWindowTest, HeaderShowsThePeakInCelsiusOrADash) {
    store.setFlag(PrefKeys::useFahrenheit, true);
    sensors.setCPU(61.26);
    // The engine has to take a reading before the view is built, or the header would have no value
    // to show.
    advance(2);
    MainContentView content(context);
    content.show();
    EXPECT_EQ(content.cpuTempLabel()->text(), "CPU 61.3\u00B0C");
    sensors.setCPU(std::nullopt);
    advance(2);
    // Runs the queued update notification so that the visible view picks up the missing reading.
    loop.runPending();
    EXPECT_EQ(content.cpuTempLabel()->text(), "CPU \u2014\u00B0C");
}

TEST_F(MainWindowTest, TheListIsReadOnceAtOnceThenLiveOnlyWhileVisible) {
    Controller& c = make();
    MainContentView* content = c.content();
    // A controller that is built but not shown has read the sensor list once (32 rows) and is not
    // live.
    EXPECT_EQ(content->sensorApplyCount(), 1);
    EXPECT_EQ(content->sensorList()->rowViews().size(), 32u);
    EXPECT_FALSE(content->isLive());

    // Two scripted reads follow; row 0 is expected to show the value of the second one.
    sensorList.setScript({coreSnapshot(31, 1, 50), coreSnapshot(31, 1, 70)});
    // The static show() needs the context set first; it opens the shared window.
    Controller::setContext(context);
    Controller::show();
    Controller* shared = Controller::shared();
    ASSERT_NE(shared, nullptr);
    MainContentView* live = shared->content();
    EXPECT_TRUE(live->isLive());
    const auto rows = live->sensorList()->rowViews();
    // Up to 5 s for three applies: the first read plus one for each scripted snapshot.
    ASSERT_TRUE(testing::spinUntil([&] { return live->sensorApplyCount() >= 3; }, 5000));
    // Refreshed in place, with the values of the later reads.
    EXPECT_EQ(live->sensorList()->rowViews(), rows);
    EXPECT_EQ(rows[0]->shownTemp(), "70");

    // Minimising stops the live updates and restoring resumes them.
    shared->window()->showMinimized();
    QApplication::processEvents();
    EXPECT_FALSE(live->isLive());
    shared->window()->showNormal();
    QApplication::processEvents();
    EXPECT_TRUE(live->isLive());

    // Closing stops the live updates as well.
    shared->window()->close();
    QApplication::processEvents();
    EXPECT_FALSE(live->isLive());
    const int applied = live->sensorApplyCount();
    // The condition is never true, so this runs the event loop for the full 1800 ms; no apply may
    // happen in that time.
    testing::spinUntil([] { return false; }, 1800);
    EXPECT_EQ(live->sensorApplyCount(), applied);

    // Closing keeps the window; showing it again keeps its content and Cancel baseline.
    Controller::show();
    // Showing it again gives back the same controller and the same content view.
    EXPECT_EQ(Controller::shared(), shared);
    EXPECT_EQ(shared->content(), live);
    EXPECT_TRUE(live->isLive());
}

// Nobody sees a closed window: it skips the refreshes and catches up as it
// is shown again.
TEST_F(MainWindowTest, AClosedWindowIsBroughtUpToDateWhenShownAgain) {
    // The reading is taken before the window opens, so the label shows it at once.
    sensors.setCPU(61.26);
    advance(2);
    Controller::setContext(context);
    Controller::show();
    MainContentView* content = Controller::shared()->content();
    EXPECT_EQ(content->cpuTempLabel()->text(), "CPU 61.3\u00B0C");
    Controller::shared()->window()->close();
    // While the window is closed, a new reading and the queued notifications leave the label at
    // its old value.
    sensors.setCPU(70);
    advance(2);
    loop.runPending();
    EXPECT_EQ(content->cpuTempLabel()->text(), "CPU 61.3\u00B0C");
    // Showing the window again brings the label up to date right away, with no further tick.
    Controller::show();
    EXPECT_EQ(content->cpuTempLabel()->text(), "CPU 70.0\u00B0C");
    sensors.setCPU(72);
    advance(2);
    loop.runPending();
    EXPECT_EQ(content->cpuTempLabel()->text(), "CPU 72.0\u00B0C") << "the shown window follows";
}

TEST_F(MainWindowTest, RebuildMakesANewWindowOnlyWhenOneWasVisible) {
    Controller::setContext(context);
    Controller::show();
    Controller* first = Controller::shared();
    // With the window visible, a rebuild leaves a shared controller whose window is visible.
    Controller::rebuildIfOpen();
    Controller* second = Controller::shared();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->window()->isVisible());
    second->window()->close();
    // Once the window is closed, a rebuild leaves no shared controller.
    Controller::rebuildIfOpen();
    EXPECT_EQ(Controller::shared(), nullptr);
    (void)first;
}

// Outside the allowed location nothing is installed and one alert with the location message is
// shown; a failed install alerts with the helper's error; a successful install shows nothing.
TEST_F(MainWindowTest, EnablingFanControlChecksTheLocationThenInstalls) {
    struct Case {
        const char* name;
        bool allowed;
        bool installSucceeds;
        size_t installs;
        std::vector<Alert> alerts;
    };
    const Case cases[] = {
        {"outside the Applications folder", false, true, 0,
         {{"请先安装到应用程序文件夹",
           "macOS 安全机制要求风扇助手只能与「应用程序」文件夹内的 App 连接。\n\n请将 Tavrinel 拖入「应用程序」"
           "文件夹后再点击启用。"}}},
        {"installation fails", true, false, 1, {{"启用未完成", "install failed"}}},
        {"installation succeeds", true, true, 1, {}},
    };
    for (const Case& k : cases) {
        // The alert list and the helper's call log are cleared, so each case counts only its own
        // installs and alerts.
        alerts.clear();
        helper.clearCalls();
        allowedPath = k.allowed;
        helper.installResult = k.installSucceeds;
        MainContentView content(context);
        content.enableHelperClicked();
        // The install result comes back through the loop, so pending work is run before counting.
        loop.runPending();
        EXPECT_EQ(helper.calls("install").size(), k.installs) << k.name;
        EXPECT_EQ(alerts, k.alerts) << k.name;
    }
}

TEST_F(MainWindowTest, GearOpensTheSettingsAndSaveOnlyCloses) {
    Controller& c = shown();
    // The gear only tells the fixture to open the settings window, which counts the openings.
    c.content()->settingsGear()->click();
    EXPECT_EQ(preferencesOpened, 1);
    const int left = engine->myLeftRPM();
    // Save hides the window and leaves the engine's values as they were.
    c.content()->saveButton()->click();
    EXPECT_FALSE(c.window()->isVisible());
    EXPECT_EQ(engine->myLeftRPM(), left);
}

}  // namespace
}  // namespace ventiq

namespace ventiq {
namespace {

// Same fixture under its own suite name, for the tests that depend on the language.
class MainWindowLanguageTest : public MainWindowTest {};

TEST_F(MainWindowLanguageTest, ArabicMirrorsTheColumnsButNotTheToolbar) {
    store.setText(PrefKeys::selectedLanguage, "ar");
    engine->setPreset(FanPreset::mySettings);
    Controller& c = make();
    MainContentView* content = c.content();
    // In Arabic the 520-wide column moves to the right edge, at x 921 − 520 = 401, and the sensor
    // list lies to its left.
    EXPECT_EQ(content->leftScroll()->geometry().x(), 921 - 520);
    EXPECT_LT(content->sensorList()->geometry().x(), 921 - 520);
    // The gear stays in the left-to-right toolbar position: 16 from the right edge and 28 wide
    // gives x 877.
    EXPECT_EQ(content->settingsGear()->geometry().x(), 921 - 16 - 28);
    EXPECT_EQ(content->settingsGear()->layoutDirection(), Qt::LeftToRight);
    // The fan cards themselves are mirrored.
    EXPECT_EQ(content->card(true)->layoutDirection(), Qt::RightToLeft);
}

// Every language's preset labels show whole; the selector keeps its 210
// points where they fit and grows only for a language that needs it.
TEST_F(MainWindowLanguageTest, ThePresetSelectorShowsEveryLanguagesLabelsWhole) {
    struct Case {
        const char* language;
        bool grows;
    };
    const Case cases[] = {{"zh-Hans", false}, {"zh-Hant", false}, {"en", false},
                          {"ja", false},      {"ko", false},      {"ar", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        store.setText(PrefKeys::selectedLanguage, c.language);
        // Each make() replaces the previous language's controller and builds the views in the
        // newly stored language.
        Controller& controller = make();
        const SegmentedControl* selector = controller.content()->presetSegment();
        ASSERT_EQ(selector->labels().size(), 3);
        // A label counts as whole when the text shown equals the full label, that is, when it is
        // not cut short.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(selector->shownLabel(i), selector->labels()[i]);
        if (c.grows) {
            EXPECT_GT(selector->width(), 210);
        } else {
            EXPECT_EQ(selector->width(), 210);
        }
        // It still ends 20 before the gear.
        EXPECT_EQ(selector->geometry().right() + 1 + 20, controller.content()->settingsGear()->geometry().x());
    }
}

// Writes the window and the sheet in three languages at three pixel ratios,
// into $VENTIQ_SNAPSHOT_DIR when set so that they can be looked at.
TEST_F(MainWindowLanguageTest, SnapshotsRenderInEveryScriptAndRatio) {
    QTemporaryDir temporary;
    const QByteArray chosen = qgetenv("VENTIQ_SNAPSHOT_DIR");
    // If the variable is empty, the temporary directory is used, and it is removed together with
    // its files when the test ends.
    const QString dir = chosen.isEmpty() ? temporary.path() : QString::fromLocal8Bit(chosen);
    engine->setPreset(FanPreset::mySettings);
    advance(2);
    for (const char* language : {"en", "ar", "zh-Hans"}) {
        store.setText(PrefKeys::selectedLanguage, language);
        for (double ratio : {1.0, 1.25, 1.5, 2.0}) {
            const QString tag = QStringLiteral("%1@%2").arg(QLatin1String(language)).arg(ratio);
            ASSERT_TRUE(writeMainWindowSnapshots(context, dir, tag, ratio)) << tag.toStdString();
            const QImage main(QDir(dir).filePath("main-" + tag + ".png"));
            EXPECT_EQ(main.width(), qRound(921 * ratio)) << tag.toStdString();
            const QImage sheet(QDir(dir).filePath("sheet-" + tag + ".png"));
            EXPECT_EQ(sheet.size(), QSize(qRound(480 * ratio), qRound(440 * ratio))) << tag.toStdString();
        }
    }
}

}  // namespace
}  // namespace ventiq
