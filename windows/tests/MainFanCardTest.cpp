// The fan cards, the steppers and the sustained-heat card over the engine.
#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include "windows/main/MainFanCardView.h"
#include "windows/main/StepperBox.h"
#include "windows/main/SustainedHeatCardView.h"
#include "windows/tests/WindowFixture.h"

namespace ventiq {
namespace {

// advance(2) lets the engine read the fake fans before any card is built.
class FanCardTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        advance(2);
    }
    // Builds at most one card per side and keeps it for the rest of the test, so loops reuse the
    // same card. The left card uses fan 0, the right fan 1.
    MainFanCardView& card(bool isLeft) {
        auto& slot = isLeft ? left : right;
        if (!slot) {
            slot = std::make_unique<MainFanCardView>(*engine, isLeft);
            slot->resize(480, MainFanCardView::cardHeight);
            slot->update(engine->fan(isLeft ? 0 : 1));
        }
        return *slot;
    }
    std::unique_ptr<MainFanCardView> left;
    std::unique_ptr<MainFanCardView> right;
};

TEST_F(FanCardTest, ShowsTheFanAndFollowsThePreset) {
    MainFanCardView& c = card(true);
    EXPECT_EQ(c.rpmLargeLabel()->text(), "2000");
    EXPECT_EQ(c.slider()->minimum(), 1350);
    EXPECT_EQ(c.slider()->maximum(), 5349);
    // Under Auto the slider shows the fan's own target and cannot be moved.
    EXPECT_FALSE(c.slider()->isEnabled());
    EXPECT_FALSE(c.tempStepper(2)->isStepperEnabled());

    engine->setPreset(FanPreset::mySettings);
    // Asks for 9000, above the left fan's 5349 maximum; the slider and the badge both end at 5349.
    engine->setMyLeftRPM(9000);
    c.update(engine->fan(0));
    EXPECT_TRUE(c.slider()->isEnabled());
    EXPECT_TRUE(c.rpmStepper(3)->isStepperEnabled());
    EXPECT_EQ(c.slider()->value(), 5349);
    EXPECT_EQ(c.normalBadge()->text(), "5349");

    // With no fan, the numbers become a dash and the slider is disabled.
    c.update(nullptr);
    EXPECT_EQ(c.rpmLargeLabel()->text(), "\u2014");
    EXPECT_EQ(c.normalBadge()->text(), "\u2014");
    EXPECT_FALSE(c.slider()->isEnabled());

    // Laid out around the dash when shown, the number grows back to four
    // digits without being cut off.
    c.show();
    c.update(engine->fan(0));
    EXPECT_GE(c.rpmLargeLabel()->width(), c.rpmLargeLabel()->sizeHint().width());
}

TEST_F(FanCardTest, DraggingUnderAutoSwitchesToCustomAndConstant) {
    engine->setLeftMode(FanMode::auto_);
    engine->setLeftLadderEnabled(false);
    MainFanCardView& c = card(true);
    // The slider is enabled by hand because Auto disables it; setValue() then acts like a drag.
    c.slider()->setEnabled(true);
    c.slider()->setValue(4200);
    EXPECT_EQ(engine->preset(), FanPreset::mySettings);
    EXPECT_EQ(engine->leftMode(), FanMode::constant);
    EXPECT_EQ(engine->myLeftRPM(), 4200);
    EXPECT_TRUE(engine->leftLadderEnabled());
    EXPECT_EQ(c.normalBadge()->text(), "4200");
    // The right side is left as it was.
    EXPECT_EQ(engine->rightMode(), FanMode::constant);
    EXPECT_EQ(engine->myRightRPM(), 3193);
}

TEST_F(FanCardTest, StepTemperaturesStayInOrderAndInRange) {
    struct Case {
        const char* name;
        int tier2;
        int tier3;
        int tier;
        int delta;
        int expected2;
        int expected3;
    };
    // Setting 2 stays within 40 and one below setting 3, and setting 3 within one above setting 2
    // and 90. For example, 69 with setting 3 at 70 cannot step up.
    const Case cases[] = {
        {"setting 2 up to one below setting 3", 69, 70, 2, +1, 69, 70},
        {"setting 2 up", 65, 70, 2, +1, 66, 70},
        {"setting 2 not below 40", 40, 70, 2, -1, 40, 70},
        {"setting 3 down to one above setting 2", 65, 66, 3, -1, 65, 66},
        {"setting 3 down", 65, 70, 3, -1, 65, 69},
        {"setting 3 not above 90", 65, 90, 3, +1, 65, 90},
    };
    MainFanCardView& c = card(true);
    for (const Case& k : cases) {
        engine->setLadder2({false, k.tier2, 3300, 3500});
        engine->setLadder3({false, k.tier3, 4000, 4100});
        // Both tiers and the side's ladder start off in each case, so the checks show that a step
        // switches them on.
        engine->setLeftLadderEnabled(false);
        c.adjustTemp(k.tier, k.delta);
        EXPECT_EQ(engine->ladder2().tempC, k.expected2) << k.name;
        EXPECT_EQ(engine->ladder3().tempC, k.expected3) << k.name;
        EXPECT_TRUE((k.tier == 2 ? engine->ladder2() : engine->ladder3()).enabled) << k.name;
        EXPECT_TRUE(engine->leftLadderEnabled()) << k.name;
        EXPECT_EQ(c.tempStepper(k.tier)->text(), QString::number(k.tier == 2 ? k.expected2 : k.expected3) + "\u00B0C")
            << k.name;
    }
}

TEST_F(FanCardTest, StepSpeedsStopAtTheFansLimits) {
    struct Case {
        const char* name;
        bool isLeft;
        int start;
        int delta;
        int expected;
    };
    // For example, 5300 + 100 = 5400 stops at the left fan's 5349, and the right fan has its own
    // maximum of 5777.
    const Case cases[] = {
        {"left maximum", true, 5300, +100, 5349},
        {"left minimum", true, 1400, -100, 1350},
        {"right reaches its own maximum", false, 5700, +100, 5777},
        {"an ordinary step", false, 4000, -100, 3900},
    };
    for (const Case& k : cases) {
        MainFanCardView& c = card(k.isLeft);
        LadderTier t3 = engine->ladder3();
        (k.isLeft ? t3.left : t3.right) = k.start;
        engine->setLadder3(t3);
        // Kept so the test can check that the other side stays untouched.
        const int otherSide = k.isLeft ? t3.right : t3.left;
        c.adjustRPM(3, k.delta);
        const LadderTier after = engine->ladder3();
        EXPECT_EQ(k.isLeft ? after.left : after.right, k.expected) << k.name;
        EXPECT_EQ(k.isLeft ? after.right : after.left, otherSide) << k.name;
        EXPECT_EQ(c.rpmStepper(3)->text(), QString::number(k.expected)) << k.name;
    }
}

TEST_F(FanCardTest, StepSpeedsWithoutTheFanUseTheFallbackRange) {
    // With FNum gone, the engine finds no fans after the next reads.
    smc.remove("FNum");
    advance(2);
    ASSERT_EQ(engine->fan(1), nullptr);
    MainFanCardView& c = card(false);
    engine->setLadder2({true, 65, 3300, 5450});
    c.adjustRPM(2, +100);
    // 5450 + 100 = 5550 stops at 5500, and the next step stays there.
    EXPECT_EQ(engine->ladder2().right, 5500);
    c.adjustRPM(2, +100);
    EXPECT_EQ(engine->ladder2().right, 5500);
}

TEST_F(FanCardTest, StepperButtonsRepeatWhileHeld) {
    StepperBox box("3", 44);
    int decs = 0;
    box.onDec = [&] { ++decs; };
    QToolButton* minus = box.decButton();
    EXPECT_TRUE(minus->autoRepeat());
    // The button repeats after a 350 ms hold, every 80 ms.
    EXPECT_EQ(minus->autoRepeatDelay(), 350);
    EXPECT_EQ(minus->autoRepeatInterval(), 80);
    EXPECT_TRUE(box.incButton()->autoRepeat());
    minus->click();
    EXPECT_EQ(decs, 1);
    // Disabling the box also disables its buttons.
    box.setEnabled(false);
    EXPECT_FALSE(minus->isEnabled());
    EXPECT_EQ(box.size(), QSize(88, 24));
}

TEST_F(FanCardTest, SustainedHeatMinutesAreClampedAndNeedSettingThreeAndTheSwitch) {
    engine->setPreset(FanPreset::mySettings);
    SustainedHeatCardView sustained(*engine);
    // Until the switch is on, the stepper is off; it starts at 3 min.
    EXPECT_FALSE(sustained.minutesStepper()->isStepperEnabled());
    EXPECT_EQ(sustained.minutesStepper()->text(), "3 min");

    // Switching it on also switches setting 3 on.
    sustained.enableCheck()->click();
    EXPECT_TRUE(engine->sustainedMaxOn());
    EXPECT_TRUE(engine->ladder3().enabled);
    EXPECT_TRUE(sustained.minutesStepper()->isStepperEnabled());

    // Forty clicks overshoot both ends, which land on 30 and 1.
    for (int i = 0; i < 40; ++i) sustained.minutesStepper()->incButton()->click();
    EXPECT_EQ(engine->sustainedMinutes(), 30);
    EXPECT_EQ(sustained.minutesStepper()->text(), "30 min");
    for (int i = 0; i < 40; ++i) sustained.minutesStepper()->decButton()->click();
    EXPECT_EQ(engine->sustainedMinutes(), 1);

    // Turning setting 3 off disables the stepper again once updateUI() runs.
    LadderTier t3 = engine->ladder3();
    t3.enabled = false;
    engine->setLadder3(t3);
    sustained.updateUI();
    EXPECT_FALSE(sustained.minutesStepper()->isStepperEnabled());
}

TEST_F(FanCardTest, SustainedHeatStatusSaysWhatTheLadderDoes) {
    SustainedHeatCardView sustained(*engine);
    EXPECT_EQ(sustained.statusText(), "Steps only apply with the Custom preset");
    engine->setPreset(FanPreset::mySettings);
    sensors.setCPU(55);
    advance(2);
    sustained.updateUI();
    EXPECT_EQ(sustained.statusText(), "CPU peak 55°C · using Setting 1");
    // An unreadable CPU keeps the current step, and 95 °C triggers protection that ends below 88
    // °C.
    sensors.setCPU(std::nullopt);
    advance(2);
    sustained.updateUI();
    EXPECT_EQ(sustained.statusText(), "Can't read the CPU temperature — keeping the current step");
    sensors.setCPU(95);
    advance(2);
    sustained.updateUI();
    EXPECT_EQ(sustained.statusText(), "CPU peak 95°C · overheat protection — fans at maximum (ends below 88°C)");
}

}  // namespace
}  // namespace ventiq
