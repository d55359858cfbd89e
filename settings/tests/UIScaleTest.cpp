/*
 * Checks the user's size choice and how it is fitted to each surface: the constants, clamping and
 * step rounding, the fit and effective percentages, half-point scaling and the usable screen
 * height. The fixture tests store raw values directly in the preference store and post
 * notifications on a ManualLoop, so a delivery happens only when `runPending` is called. The
 * row-height test ties the settings window's factor to SettingsStyle.
 */
#include <gtest/gtest.h>

#include "ProcessWideSettings.h"
#include "platform/ManualLoop.h"
#include "settings/SettingsStyle.h"

namespace ventiq {
namespace {

TEST(UIScale, ConstantsOfTheChoice) {
    EXPECT_EQ(UIScale::percentRange.lowerBound, 80);
    EXPECT_EQ(UIScale::percentRange.upperBound, 150);
    EXPECT_EQ(UIScale::percentStep, 5);
    EXPECT_EQ(UIScale::defaultPercent, 105);
    EXPECT_STREQ(UIScale::changedNotification, "VentiqFontScaleChanged");
    EXPECT_STREQ(UIScale::defaultsKey, "VentiqFontScalePercent");
}

TEST(UIScale, NormalizedClampsAndRoundsToTheStep) {
    // The value is clamped into 80…150 and then rounded to the nearest multiple of 5: 97 becomes
    // 95, 98 becomes 100 and 103 becomes 105.
    const std::vector<std::pair<int, int>> cases = {
        {37, 80}, {-20, 80}, {80, 80}, {97, 95}, {98, 100}, {103, 105}, {127, 125}, {150, 150}, {999, 150},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(UIScale::normalized(in), out);
    }
}

TEST(UIScale, FitPercentIsAStepBetween100And150) {
    struct Case {
        const char* name;
        double available;
        double base;
        int expected;
    };
    // The fit is available ÷ base, taken down to a step and held within 100…150. For example, 900
    // / 758 ≈ 1.187 gives 118, which steps down to 115, and 104.9 / 100 gives 100. A zero or
    // negative base imposes no limit, so the result is 150.
    const std::vector<Case> cases = {
        {"roomFor118", 900, 758, 115},
        {"veryTall", 5000, 674, 150},
        {"smallerThanBase", 500, 674, 100},
        {"just104", 104.9, 100, 100},
        {"exactly105", 105, 100, 105},
        {"exactly150", 150, 100, 150},
        {"zeroBase", 900, 0, 150},
        {"negativeBase", 900, -5, 150},
        {"noRoom", 0, 674, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UIScale::fitPercent(c.available, c.base), c.expected);
    }
}

TEST(UIScale, EffectivePercentOnlyEverLowersAChoiceAbove100) {
    struct Case {
        int user;
        int fit;
        int expected;
    };
    // The effective percentage is the smaller of choice and fit, except that a choice below 100 is
    // kept even when the fit is higher.
    const std::vector<Case> cases = {
        {150, 115, 115}, {150, 100, 100}, {90, 100, 90}, {125, 150, 125}, {80, 150, 80}, {105, 100, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.user << "/" << c.fit);
        EXPECT_EQ(UIScale::effectivePercent(c.user, c.fit), c.expected);
    }
}

TEST(UIScale, ScaledGoesToTheNearestHalfPoint) {
    struct Case {
        double x;
        double factor;
        double expected;
    };
    // Scaled values go to the nearest half point: 11 × 1.15 = 12.65 gives 12.5, and −3.75 lies
    // exactly between two halves and goes to −4. A factor of exactly 1 skips the rounding, which
    // is why 13.3 stays 13.3.
    const std::vector<Case> cases = {
        {14, 1.25, 17.5}, {11, 1.15, 12.5}, {44, 1.5, 66}, {13.3, 1.0, 13.3}, {10, 0.8, 8}, {-3, 1.25, -4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "x" << c.factor);
        EXPECT_EQ(UIScale::scaled(c.x, c.factor), c.expected);
    }
}

TEST(UIScale, AvailableHeightOfTheScreen) {
    // The usable height is the visible height less 16 (900 gives 884), never below 0. With no
    // screen it is the fixed 884.
    EXPECT_EQ(UIScale::availableHeight(std::nullopt), 884);
    EXPECT_EQ(UIScale::availableHeight(900), 884);
    EXPECT_EQ(UIScale::availableHeight(10), 0);
}

class UIScaleStored : public ProcessWideSettings {
protected:
    ManualLoop loop;
    NotificationCenter center{loop};
};

TEST_F(UIScaleStored, UserPercentReadsTheNormalisedStoredChoice) {
    struct Case {
        const char* name;
        std::optional<PreferenceStore::Value> stored;
        int expected;
    };
    const std::vector<Case> cases = {
        {"nothing", std::nullopt, 105},
        {"zero", PreferenceStore::Value(int64_t{0}), 105},
        {"earlierDefault", PreferenceStore::Value(int64_t{100}), 100},
        {"tooSmall", PreferenceStore::Value(int64_t{37}), 80},
        {"negative", PreferenceStore::Value(int64_t{-20}), 80},
        {"offStep", PreferenceStore::Value(int64_t{127}), 125},
        {"notAnInteger", PreferenceStore::Value(std::string("120")), 105},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The value is written to the store directly, bypassing `setUserPercent`, so `userPercent`
        // itself must do the normalising. A 0 or a value that is not an integer reads as the
        // default.
        if (c.stored)
            store.set(UIScale::defaultsKey, *c.stored);
        else
            store.remove(UIScale::defaultsKey);
        EXPECT_EQ(UIScale::userPercent(), c.expected);
    }
}

TEST_F(UIScaleStored, EachSetStoresTheStepAndNotifiesOnceLater) {
    UIScale::setNotificationCenter(&center);
    int notified = 0;
    auto token = center.addObserver(UIScale::changedNotification, [&] { ++notified; });

    UIScale::setUserPercent(127);
    EXPECT_EQ(store.integer(UIScale::defaultsKey), 125);
    EXPECT_EQ(UIScale::userPercent(), 125);
    // The store is updated at once, but the observer only runs when the loop is pumped.
    EXPECT_EQ(notified, 0);
    loop.runPending();
    EXPECT_EQ(notified, 1);

    // Each set posts its own notification, so two sets followed by one pump deliver twice,
    // bringing the count to 3. The store keeps only the last value, with 60 normalised to 80.
    UIScale::setUserPercent(999);
    UIScale::setUserPercent(60);
    loop.runPending();
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(store.integer(UIScale::defaultsKey), 80);

    store.remove(UIScale::defaultsKey);
    EXPECT_EQ(UIScale::userPercent(), 105);
}

TEST_F(UIScaleStored, RefreshFitsEachSurfaceToItsScreen) {
    store.setInteger(UIScale::defaultsKey, 150);
    // 916 visible leaves 900: the panel (719) fits 125 %, the window (660) 136 %.
    UIScale::refreshPanel(916);
    UIScale::refreshWindow(916);
    EXPECT_EQ(UIScale::panelCapPercent(), 125);
    EXPECT_EQ(UIScale::panelPercent(), 125);
    // For the window, 900 / 660 ≈ 1.364 gives 136, which steps down to 135. With a choice of 150,
    // both surfaces end at their caps.
    EXPECT_EQ(UIScale::windowCapPercent(), 135);
    EXPECT_EQ(UIScale::windowPercent(), 135);
    EXPECT_DOUBLE_EQ(UIScale::panelFactor(), 1.25);
    EXPECT_DOUBLE_EQ(SettingsStyle::factor(), 1.35);

    // Without a screen the fixed 884 applies: 884 / 719 → 122 → 120.
    UIScale::refreshPanel(std::nullopt);
    EXPECT_EQ(UIScale::panelCapPercent(), 120);

    store.setInteger(UIScale::defaultsKey, 90);
    // A visible height of 300 leaves too little room, so the cap sits at its floor of 100. The
    // choice of 90 is below 100 and is kept.
    UIScale::refreshPanel(300);
    EXPECT_EQ(UIScale::panelCapPercent(), 100);
    EXPECT_EQ(UIScale::panelPercent(), 90);
}

TEST_F(UIScaleStored, SettingsRowHeightFollowsTheWindowFactor) {
    // The row height is 28 × the window factor to the nearest half point: 80 % gives 22.4, which
    // rounds to 22.5, and 115 % gives 32.2, which rounds to 32. With no screen the window cap is
    // 884 / 660, which gives 130, so none of these choices is lowered.
    const std::vector<std::pair<int, double>> cases = {{100, 28}, {125, 35}, {115, 32}, {80, 22.5}};
    for (const auto& [percent, row] : cases) {
        SCOPED_TRACE(percent);
        store.setInteger(UIScale::defaultsKey, percent);
        UIScale::refreshWindow(std::nullopt);
        EXPECT_EQ(UIScale::windowPercent(), percent);
        EXPECT_EQ(SettingsStyle::rowHeight(), row);
        EXPECT_EQ(wz(28), row);
    }
}

}  // namespace
}  // namespace ventiq
