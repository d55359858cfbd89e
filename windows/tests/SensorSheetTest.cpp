// The sensor curve sheet: validation, what Apply and the mode segment write,
// one sheet at a time, and the curve's geometry.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <functional>

#include "viewkit/ViewHelpers.h"
#include "windows/SegmentedControl.h"
#include "windows/sensors/SensorControlSheetController.h"
#include "windows/sensors/SensorGraphPreviewView.h"
#include "windows/tests/WindowFixture.h"

namespace ventiq {
namespace {

using Sheet = SensorControlSheetController;

class SensorSheetTest : public WindowTest {
protected:
    // Shows the sheet for one fan side with no parent. While a sheet is already open, this returns
    // that sheet instead.
    Sheet* open(bool isLeft) { return Sheet::show(*engine, isLeft, nullptr); }
    // Every stored value the sheet may write.
    std::vector<std::optional<PreferenceStore::Value>> stored() const {
        // A key missing from the store reads as nullopt. Comparing two snapshots of these six keys
        // therefore catches both changed values and newly written ones.
        std::vector<std::optional<PreferenceStore::Value>> values;
        for (const char* key : {PrefKeys::preset, PrefKeys::leftMode, PrefKeys::rightMode, PrefKeys::sensorStart,
                                PrefKeys::sensorMax, PrefKeys::sensorSource})
            values.push_back(store.object(key));
        return values;
    }
    // Setting the text is enough to revalidate. The tests read the error label and the curve right
    // afterwards, without pressing anything.
    static void type(Sheet* sheet, const QString& start, const QString& full) {
        sheet->startBox()->field()->setText(start);
        sheet->maxBox()->field()->setText(full);
    }
};

TEST_F(SensorSheetTest, ValidationTakesTrimmedWholeNumbersInRangeWithStartBelowFull) {
    struct Case {
        const char* name;
        QString start;
        QString full;
        std::optional<std::pair<int, int>> result;
    };
    // Accepted pairs are whole numbers from 20 to 110 inclusive, with start strictly below full.
    // Surrounding whitespace is trimmed. Signs, decimals, exponents, inner spaces and non-ASCII
    // digits are refused. 4294967346 is 2^32 + 50, so it would wrap to 50 if parsed into 32 bits.
    // It must be refused as overflow.
    const Case cases[] = {
        {"the defaults", "50", "85", std::pair{50, 85}},
        {"start above full", "85", "50", std::nullopt},
        {"start equal to full", "60", "60", std::nullopt},
        {"start below the range", "19", "85", std::nullopt},
        {"full above the range", "50", "111", std::nullopt},
        {"both range ends", "20", "110", std::pair{20, 110}},
        {"surrounding spaces", " 70 ", "\t80\n", std::pair{70, 80}},
        {"letters", "abc", "85", std::nullopt},
        {"empty", "", "85", std::nullopt},
        {"only spaces", "50", "   ", std::nullopt},
        {"a sign", "+50", "85", std::nullopt},
        {"a negative", "50", "-85", std::nullopt},
        {"a decimal", "50.5", "85", std::nullopt},
        {"an exponent", "5e1", "85", std::nullopt},
        {"a huge number", "50", "99999999999999999999999", std::nullopt},
        {"wrapping to a valid value", "4294967346", "85", std::nullopt},
        {"Arabic-Indic digits", "\u0665\u0660", "85", std::nullopt},
        {"full-width digits", "\uFF15\uFF10", "85", std::nullopt},
        {"inner space", "5 0", "85", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Sheet::parsedTemps(c.start, c.full), c.result) << c.name;
}

TEST_F(SensorSheetTest, OpensWithTheEngineValuesAndSensorModeSelected) {
    engine->setSensorStartTemp(47.9);
    engine->setSensorMaxTemp(88);
    engine->setSensorSource(SensorSource::ssd);
    Sheet* sheet = open(true);
    // 47.9 is shown as 47, so the stored value is truncated, not rounded.
    EXPECT_EQ(sheet->startBox()->field()->text(), "47");
    EXPECT_EQ(sheet->maxBox()->field()->text(), "88");
    // The pop-up's index equals the source's raw value, and there are four sources.
    EXPECT_EQ(sheet->sensorPopUp()->currentIndex(), SensorSource(SensorSource::ssd).rawValue());
    EXPECT_EQ(sheet->sensorPopUp()->count(), 4);
    // Segment 2, the sensor mode, is selected on opening even though the engine's left mode is
    // constant.
    EXPECT_EQ(sheet->modeSegment()->selectedSegment(), 2);
    EXPECT_EQ(sheet->size(), QSize(480, 440));
    EXPECT_TRUE(sheet->errorLabel()->isHidden());
}

// The stored curve ends are not clamped, so a hand-edited preferences file
// can hold anything; the fields must still open.
TEST_F(SensorSheetTest, StoredValuesThatAreNoWholeNumberOpenSafely) {
    struct Case {
        const char* name;
        double stored;
        QString shown;
    };
    // The shown text truncates toward zero (−3.7 becomes −3) and caps huge values at 1000000000.
    // NaN and infinities show as empty. Every one of these is invalid, so the error label is
    // visible from the start.
    const Case cases[] = {
        {"negative fraction", -3.7, "-3"},
        {"huge", 1e300, "1000000000"},
        {"not a number", std::nan(""), ""},
        {"infinite", -INFINITY, ""},
    };
    for (const Case& c : cases) {
        engine->setSensorStartTemp(c.stored);
        Sheet* sheet = open(true);
        EXPECT_EQ(sheet->startBox()->field()->text(), c.shown) << c.name;
        EXPECT_FALSE(sheet->errorLabel()->isHidden()) << c.name;
        // Closing is needed because a second show would return this same sheet.
        sheet->cancel();
    }
}

TEST_F(SensorSheetTest, ApplyWithValidValuesWritesEverythingAndCloses) {
    ASSERT_EQ(engine->preset(), FanPreset::auto_);
    Sheet* sheet = open(false);
    // The right side is used here, and the surrounding spaces must be trimmed before storing.
    type(sheet, " 55", "80 ");
    sheet->sensorPopUp()->setCurrentIndex(SensorSource(SensorSource::battery).rawValue());
    // A valid apply writes the source, both curve ends and the right mode. It also moves the
    // preset from auto to mySettings. The left mode is left untouched, and the sheet closes.
    sheet->apply();
    EXPECT_EQ(engine->sensorSource(), SensorSource::battery);
    EXPECT_EQ(engine->sensorStartTemp(), 55);
    EXPECT_EQ(engine->sensorMaxTemp(), 80);
    EXPECT_EQ(engine->rightMode(), FanMode::sensor);
    EXPECT_EQ(engine->leftMode(), FanMode::constant);
    EXPECT_EQ(engine->preset(), FanPreset::mySettings);
    EXPECT_EQ(Sheet::current(), nullptr);
}

TEST_F(SensorSheetTest, InvalidInputShowsTheMessageKeepsTheSheetAndWritesNothing) {
    const auto before = stored();
    Sheet* sheet = open(true);
    type(sheet, "85", "50");
    EXPECT_FALSE(sheet->errorLabel()->isHidden());
    EXPECT_EQ(sheet->errorLabel()->text(), "The start temperature must be lower than the full-speed temperature");
    // The curve keeps the last valid pair while the text is wrong.
    EXPECT_EQ(sheet->curveView()->startTemp(), 50);
    EXPECT_EQ(sheet->curveView()->fullTemp(), 85);
    // Applying invalid values leaves the sheet open and stores nothing.
    sheet->apply();
    EXPECT_EQ(Sheet::current(), sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(engine->leftMode(), FanMode::constant);

    // Typing a valid pair hides the message and moves the preview at once.
    type(sheet, "60", "75");
    EXPECT_TRUE(sheet->errorLabel()->isHidden());
    EXPECT_EQ(sheet->curveView()->startTemp(), 60);
    EXPECT_EQ(sheet->curveView()->fullTemp(), 75);
}

TEST_F(SensorSheetTest, ChoosingAutoOrConstantSetsTheModeAndClosesWithoutTouchingTheCurve) {
    struct Case {
        const char* name;
        int segment;
        FanMode mode;
    };
    const Case cases[] = {{"auto", 0, FanMode::auto_}, {"constant", 1, FanMode::constant}};
    for (const Case& c : cases) {
        // The preset and the left mode are reset every round, so each case starts from full speed
        // in sensor mode.
        engine->setPreset(FanPreset::fullSpeed);
        engine->setLeftMode(FanMode::sensor);
        Sheet* sheet = open(true);
        // The typed pair is valid but must not be stored. Choosing auto or constant writes only
        // the mode and the mySettings preset, then closes the sheet.
        type(sheet, "30", "40");
        sheet->modeSegment()->choose(c.segment);
        EXPECT_EQ(engine->leftMode(), c.mode) << c.name;
        EXPECT_EQ(engine->preset(), FanPreset::mySettings) << c.name;
        // The curve stays at the engine defaults 50 and 85, not the typed 30 and 40.
        EXPECT_EQ(engine->sensorStartTemp(), 50) << c.name;
        EXPECT_EQ(engine->sensorMaxTemp(), 85) << c.name;
        EXPECT_EQ(Sheet::current(), nullptr) << c.name;
    }
}

// The engine offers no Custom on a machine without CPU temperature; the sheet
// must not store a mode or a curve behind its back.
TEST_F(SensorSheetTest, WithoutCPUTemperatureTheSheetSaysWhyAndWritesNothing) {
    sensors.setCPU(std::nullopt);
    sensors.cpuTemperatureExists = false;
    struct Case {
        const char* name;
        std::function<void(Sheet*)> act;
    };
    const Case cases[] = {
        {"apply with valid values", [](Sheet* sheet) { sheet->apply(); }},
        {"choosing auto", [](Sheet* sheet) { sheet->modeSegment()->choose(0); }},
        {"choosing constant", [](Sheet* sheet) { sheet->modeSegment()->choose(1); }},
    };
    const auto before = stored();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sheet* sheet = open(true);
        type(sheet, "55", "80");
        // With no CPU temperature the Apply button is disabled. Calling apply or choosing a
        // segment directly must still be refused.
        EXPECT_FALSE(sheet->applyButton()->isEnabled());
        c.act(sheet);
        EXPECT_EQ(Sheet::current(), sheet);
        EXPECT_FALSE(sheet->errorLabel()->isHidden());
        EXPECT_EQ(sheet->errorLabel()->text(),
                  "Custom unavailable: this Mac reports no CPU temperature, so only Auto and Full Speed are offered");
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(engine->leftMode(), FanMode::constant);
        // auto_ is the preset the window fixture stores at setup, so it proves nothing was
        // written.
        EXPECT_EQ(engine->preset(), FanPreset::auto_);
        sheet->cancel();
    }
}

TEST_F(SensorSheetTest, CancelAndEscapeCloseWithoutWriting) {
    const auto before = stored();
    Sheet* sheet = open(true);
    type(sheet, "40", "60");
    // Cancel and reject, the path Escape takes, both clear the current sheet.
    sheet->cancel();
    EXPECT_EQ(Sheet::current(), nullptr);
    sheet = open(true);
    type(sheet, "40", "60");
    sheet->reject();
    EXPECT_EQ(Sheet::current(), nullptr);
    EXPECT_EQ(stored(), before);
}

TEST_F(SensorSheetTest, ASecondShowBringsTheOpenSheetForwardWithItsSide) {
    Sheet* first = open(true);
    // The open sheet is returned unchanged and keeps its left side, even though the right side was
    // asked for.
    Sheet* second = open(false);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(second->isLeft());
    first->cancel();
}

TEST_F(SensorSheetTest, CurveRunsAlongMinimumRampsAndHoldsMaximum) {
    SensorGraphPreviewView curve;
    curve.resize(400, 120);
    // The four points are: flat at the minimum, a rise between the two curve ends, then flat at
    // the maximum. The y values 96 and 6 are 80% and 5% of the 120-pixel height. The x values fit
    // a linear scale of 40/7 pixels per degree with 30 °C at the left edge. So 50 gives 114.29 and
    // 85 gives 314.29.
    const QPolygonF points = curve.curve();
    ASSERT_EQ(points.size(), 4);
    EXPECT_EQ(points[0], QPointF(0, 96));
    EXPECT_NEAR(points[1].x(), 114.29, 0.01);
    EXPECT_EQ(points[1].y(), 96);
    EXPECT_NEAR(points[2].x(), 314.29, 0.01);
    EXPECT_EQ(points[2].y(), 6);
    EXPECT_EQ(points[3], QPointF(400, 6));

    // The range ends 20 and 110 land exactly on the left and right edges.
    curve.setStartTemp(20);
    curve.setFullTemp(110);
    EXPECT_EQ(curve.curve()[1].x(), 0);
    EXPECT_EQ(curve.curve()[2].x(), 400);
}

}  // namespace
}  // namespace ventiq
