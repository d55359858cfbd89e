/*
 * Checks the localisation tables and the choice of display language. The first tests pin the exact
 * key set of the control and general tables, require every entry to carry one non-empty text per
 * supported language with the English placeholders, and quote a few texts word for word. The
 * lookup and language tests use the ProcessWideSettings fixture, whose `env` and `store` stand in
 * for the process environment and the preference store. Through them the tests check that the
 * effective language is resolved from a forced variable, then a stored choice, then the system
 * locale variables, and finally falls back to zh-Hans.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "ProcessWideSettings.h"
#include "settings/L10n.h"
#include "settings/PrefKeys.h"

namespace ventiq {
namespace {

// The control table must hold exactly these keys, no more and no fewer, and none of them may
// appear in the general table.
const std::vector<std::string> controlKeys = {
    "enableFanControl", "disableFanControl", "notActive", "applyingNow", "bannerEnable", "bannerRetry",
    "helperChecking", "helperNotInstalled", "helperReady", "helperInstalling", "helperLost",
    "helperWrongPlace", "helperNoResponse", "helperCanceled", "helperNoAuthority", "controlRejected",
    "handBackUnconfirmed", "fanControlOffInDriver", "fanUnsafeMinimum", "fanSliderTip",
    "statusActive", "statusApplying", "statusNotActive", "needsHelperShort", "prefFanControl",
    "helperOutdated", "prefOnQuit", "slogan", "aboutTagline", "sensorBased",
};

// Together with the four lists below, these make up the general table. The size check in the first
// test hard-codes 123 as the length of this list, so adding or removing a key here means changing
// that literal too.
const std::vector<std::string> generalKeys = {
    "thermalNominal", "thermalFair", "thermalSerious", "thermalCritical", "fanSystemControl",
    "fanAutoControl", "currentPreset", "mySettings", "autoSub", "autoSystem", "fullSpeed", "fans", "leftFan",
    "rightFan", "temperature", "constantRPM", "tierNormal", "tierTemp65", "tierTemp70", "app.name",
    "preferences", "quitApp", "save", "cancel", "fullSpeedTimeout", "preset", "fixed", "autoShort",
    "tempCpuMax", "tempCpuAvg", "tempSSD", "tempBattery", "statusSystem", "statusExternal", "externalShort",
    "refresh2s", "rpmTarget", "tickMin", "tickMax", "prefLoginItem", "prefLanguage", "prefFollowSystem",
    "prefRestartNote", "groupCpu", "groupStoragePower", "targetSpeed", "refreshEvery", "prefTabGeneral",
    "prefTabMenuBar", "prefTabAbout", "prefStartup", "prefLanguageNote", "prefTempUnit", "prefRefresh",
    "prefRefreshNote", "prefFontSize", "prefFontSizeNote", "prefFontSizeCap", "prefFontSizeReset",
    "panelToggle", "secondsFmt", "prefQuitRelease", "prefQuitKeep", "prefDisplayStyle", "prefStyleTwoLine",
    "prefStyleOneLine", "prefStyleIconOnly", "prefPreview", "prefIconColor", "prefColorBlue", "prefColorMono",
    "prefExtraShow", "prefShowTemp", "prefMyValues", "prefUpdateFromCurrent", "prefMyNote",
    "prefFullSpeedAfter", "minutesFmt", "aboutVersion", "aboutTaglineMonitor", "sheetControlMode",
    "sheetRefSensor", "sheetStartRamp", "sheetReachFull", "sheetStartUnit", "sheetFullUnit", "sheetCancel",
    "sheetApply", "sheetError", "prefTabLadder", "ladderIntro", "ladderStep1", "ladderStep2", "ladderStep3",
    "ladderStep4", "ladderHoldFor", "ladderSustainedNote", "ladderStatusMax", "ladderStatusProtect",
    "heatMaxTag", "ladderAnyTemp", "ladderEnable", "ladderOver", "ladderL", "ladderR", "ladderStatusLabel",
    "ladderStatusFmt", "ladderStatusNoTemp", "ladderStatusInactive", "ladderNote", "ladderStepTag",
    "sloganMonitor", "tempCpuMaxShort", "tempCpuAvgShort", "tempSSDShort", "tempBatteryShort",
    "sensorListTitle", "sensorColSensor", "sensorColTemp", "sensorDisksHeader", "sensorListEmpty",
    "sensorListNote", "sensorCurve",
};

// Keys of the desktop notifications and their option, in the general table.
const std::vector<std::string> notificationKeys = {
    "notifyOverheatTitle", "notifyOverheatBody", "notifyCooledTitle",
    "notifyCooledBody",    "notifyFailedTitle",  "prefNotificationsTitle", "prefNotifications",
};
// Keys of the machine without CPU temperature, in the general table.
const std::vector<std::string> noCpuKeys = {"customNoCpuShort", "customNoCpu"};

// Keys of the History window, its entries and the temperature tooltips, in the general table.
const std::vector<std::string> historyKeys = {
    "historyOpen",          "historyTitle",           "historyRange10m",          "historyRange1h",
    "historyRange24h",      "historyTemps",           "historyFans",              "historyTarget",
    "historyEmpty",         "historyNote",            "historyTenMinutes",        "historyEventPreset",
    "historyEventControlOn", "historyEventControlOff", "historyEventProtectionOn", "historyEventProtectionOff",
    "historyEventSustainedOn", "historyEventSustainedOff", "historyEventFailed",   "historyEventHelperOn",
    "historyEventHelperOff",
};

// Keys of the tray item's menu, in the general table.
const std::vector<std::string> trayMenuKeys = {"trayOpenPanel", "trayMainWindow"};

// Collects every `{letters}` token in the text, for example "L {l} rpm · R {r} rpm" gives {"{l}",
// "{r}"}. A multiset is used so that a placeholder written twice must also appear twice in every
// translation. Only ASCII letters count, so a token such as "{1}" is not treated as a placeholder.
// The text is copied into a std::string because `std::sregex_iterator` walks std::string
// iterators.
std::multiset<std::string> placeholders(std::string_view text) {
    static const std::regex placeholder(R"(\{[A-Za-z]+\})");
    std::multiset<std::string> found;
    const std::string s(text);
    for (auto it = std::sregex_iterator(s.begin(), s.end(), placeholder); it != std::sregex_iterator(); ++it)
        found.insert(it->str());
    return found;
}

// Returns the keys in table order and keeps any duplicates, so the set-size checks below can still
// detect a key entered twice.
std::vector<std::string> keysOf(std::span<const L10n::Entry> table) {
    std::vector<std::string> keys;
    for (const auto& e : table) keys.emplace_back(e.key);
    return keys;
}

TEST(L10nTables, HoldExactlyTheListedKeysEachInOneTable) {
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    // The expected general table is the plain general list followed by the notification, history,
    // tray-menu and no-CPU lists.
    auto expectedGeneral = generalKeys;
    expectedGeneral.insert(expectedGeneral.end(), notificationKeys.begin(), notificationKeys.end());
    expectedGeneral.insert(expectedGeneral.end(), historyKeys.begin(), historyKeys.end());
    expectedGeneral.insert(expectedGeneral.end(), trayMenuKeys.begin(), trayMenuKeys.end());
    expectedGeneral.insert(expectedGeneral.end(), noCpuKeys.begin(), noCpuKeys.end());
    const auto control = sorted(keysOf(L10n::controlTable()));
    const auto general = sorted(keysOf(L10n::generalTable()));
    EXPECT_EQ(control, sorted(controlKeys));
    EXPECT_EQ(general, sorted(expectedGeneral));
    // Sorted equality with lists free of repeats also rules out a key entered twice.
    EXPECT_EQ(std::set<std::string>(control.begin(), control.end()).size(), controlKeys.size());
    // This checks the count independently of the lists themselves: 123 is the length of
    // `generalKeys`, and the added sizes cover the four extra lists.
    EXPECT_EQ(std::set<std::string>(general.begin(), general.end()).size(),
              123u + notificationKeys.size() + historyKeys.size() + trayMenuKeys.size() + noCpuKeys.size());
    std::vector<std::string> common;
    // `std::set_intersection` needs both ranges sorted, which `sorted` has already done. An empty
    // result means no key belongs to both tables.
    std::set_intersection(control.begin(), control.end(), general.begin(), general.end(), std::back_inserter(common));
    EXPECT_TRUE(common.empty());
}

TEST(L10nTables, EveryEntryHasSixTextsWithTheSamePlaceholders) {
    for (auto table : {L10n::controlTable(), L10n::generalTable()}) {
        for (const auto& e : table) {
            SCOPED_TRACE(std::string(e.key));
            // Index 2 is English because the supported order is zh-Hans, zh-Hant, en, ja, ko, ar
            // (pinned by the last test in this file). The trace assumes `texts` has exactly one
            // slot per entry of `AppLanguage::supported`.
            const auto english = placeholders(e.texts[2]);
            for (size_t i = 0; i < e.texts.size(); ++i) {
                SCOPED_TRACE(std::string(AppLanguage::supported[i]));
                EXPECT_FALSE(e.texts[i].empty());
                EXPECT_EQ(placeholders(e.texts[i]), english);
            }
        }
    }
}

TEST(L10nTables, QuotedTextsAreExact) {
    struct Case {
        const char* key;
        const char* english;
        const char* simplifiedChinese;
    };
    // A null Chinese text means only the English text is checked for that key.
    const std::vector<Case> cases = {
        {"app.name", "Tavrinel", "Tavrinel"},
        {"enableFanControl", "Enable Fan Control…", "启用风扇控制…"},
        {"helperNotInstalled", "Fan helper not installed (view only)", "风扇助手未安装（只能查看，无法调速）"},
        {"helperWrongPlace", "Move Tavrinel to the Applications folder and reopen it",
         "请把 Tavrinel 放进“应用程序”文件夹再运行"},
        {"statusActive", "Active: ", "已生效："},
        {"prefFontSizeCap", "This screen is too small for that size: menu panel up to {p}%, this window up to {w}%",
         "这块屏幕放不下这么大：下拉弹窗最大 {p}%，设置窗口最大 {w}%"},
        {"ladderStatusProtect", "CPU peak {t} · overheat protection — fans at maximum (ends below {o})",
         "CPU 最高 {t}，过热保护中，风扇全速（降到 {o} 以下解除）"},
        {"slogan", "Cool palm rest, fast & lag-free Mac\nSmart step cooling for balance & silence", nullptr},
        {"quitApp", "Quit", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // `L10n::text` looks up an explicitly given code, so these checks do not depend on the
        // effective language.
        EXPECT_EQ(L10n::text(c.key, "en"), c.english);
        if (c.simplifiedChinese) {
            EXPECT_EQ(L10n::text(c.key, "zh-Hans"), c.simplifiedChinese);
        }
    }
}

using L10nLookup = ProcessWideSettings;

TEST_F(L10nLookup, FillsPlaceholdersInTheEffectiveLanguage) {
    // Forcing the language through the environment makes `tr` use that language regardless of any
    // stored choice.
    env.set("VENTIQ_FORCE_LANG", "en");
    EXPECT_EQ(L10n::tr("prefMyValues", {{"l", "2400"}, {"r", "2600"}}), "L 2400 rpm · R 2600 rpm");
    // A placeholder without a value stays; a value is never filled in again.
    EXPECT_EQ(L10n::tr("prefMyValues", {{"l", "{r}"}}), "L {r} rpm · R {r} rpm");
    // Values that have no matching placeholder, such as "unused", are ignored.
    EXPECT_EQ(L10n::tr("aboutVersion", {{"v", "1.1.0"}, {"b", "42"}, {"unused", "x"}}), "Version 1.1.0 (42)");

    env.set("VENTIQ_FORCE_LANG", "zh-Hans");
    EXPECT_EQ(L10n::tr("ladderStepTag", {{"n", "2"}}), "档 2");
}

// A key with no entry is returned unchanged in every language, and its placeholders are still
// filled, so "noSuch{n}" with n = 1 becomes "noSuch1".
TEST_F(L10nLookup, MissingKeyComesBackAsItself) {
    for (const char* code : {"en", "ar", "zh-Hans"}) {
        env.set("VENTIQ_FORCE_LANG", code);
        EXPECT_EQ(L10n::tr("noSuchKey"), "noSuchKey");
        EXPECT_EQ(L10n::tr("noSuch{n}", {{"n", "1"}}), "noSuch1");
    }
    // An unsupported code such as "de" does not fall back to the English "Quit"; it gets the
    // Chinese text instead.
    EXPECT_EQ(L10n::text("quitApp", "de"), "退出");
}

using AppLanguageTest = ProcessWideSettings;

TEST_F(AppLanguageTest, ForcedThenStoredThenSystemLanguage) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::optional<std::string> stored;
        const char* expected;
    };
    // The order is: a supported forced code, then a supported stored choice, then the system
    // language. For the system language, the first LANGUAGE entry wins, then LC_ALL, LC_MESSAGES
    // and LANG. Unsupported values at any level are skipped, an empty LANGUAGE list is passed
    // over, a POSIX locale names no language, and with nothing usable the result is zh-Hans.
    const std::vector<Case> cases = {
        {"forcedBeatsChoice", {{"VENTIQ_FORCE_LANG", "ja"}, {"LANG", "en_US.UTF-8"}}, "ko", "ja"},
        {"unsupportedForcedIgnored", {{"VENTIQ_FORCE_LANG", "de"}, {"LANG", "en_US.UTF-8"}}, "ko", "ko"},
        {"unsupportedForcedFallsToSystem", {{"VENTIQ_FORCE_LANG", "de"}, {"LANG", "ja_JP.UTF-8"}}, {}, "ja"},
        {"unsupportedChoiceIgnored", {{"LANG", "ko_KR.UTF-8"}}, "de", "ko"},
        {"britishEnglish", {{"LANG", "en_GB.UTF-8"}}, {}, "en"},
        {"frenchIsEnglish", {{"LANG", "fr_FR.UTF-8"}}, {}, "en"},
        {"hongKong", {{"LANG", "zh_HK.UTF-8"}}, {}, "zh-Hant"},
        {"taiwan", {{"LANG", "zh_TW.UTF-8"}}, {}, "zh-Hant"},
        {"singapore", {{"LANG", "zh_SG.UTF-8"}}, {}, "zh-Hans"},
        {"arabic", {{"LANG", "ar_EG.UTF-8"}}, {}, "ar"},
        {"languageListFirst", {{"LANGUAGE", "ja:en"}, {"LANG", "ko_KR.UTF-8"}}, {}, "ja"},
        {"traditionalTagInList", {{"LANGUAGE", "zh-Hant-HK:en"}, {"LANG", "en_US.UTF-8"}}, {}, "zh-Hant"},
        {"taiwanTagInList", {{"LANGUAGE", "zh-Hant-TW"}}, {}, "zh-Hant"},
        {"singaporeTagInList", {{"LANGUAGE", "zh-SG"}}, {}, "zh-Hans"},
        {"regionOnlyTagIsTakenAsWritten", {{"LANGUAGE", "zh-HK"}}, {}, "zh-Hans"},
        {"emptyLanguageList", {{"LANGUAGE", ""}, {"LANG", "ko_KR.UTF-8"}}, {}, "ko"},
        {"lcAllBeatsLang", {{"LC_ALL", "ja_JP.UTF-8"}, {"LANG", "en_US.UTF-8"}}, {}, "ja"},
        {"lcMessagesBeatsLang", {{"LC_MESSAGES", "ko_KR.UTF-8"}, {"LANG", "en_US.UTF-8"}}, {}, "ko"},
        {"posixLocaleNamesNoLanguage", {{"LANG", "C.UTF-8"}}, {}, "zh-Hans"},
        {"nothingAtAll", {}, {}, "zh-Hans"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole environment is replaced for each case, so variables set by an earlier case
        // cannot leak into this one.
        env = MapEnvironment(c.env);
        // The stored choice is also reset for each case, by setting it or removing it.
        if (c.stored)
            store.setText(PrefKeys::selectedLanguage, *c.stored);
        else
            store.remove(PrefKeys::selectedLanguage);
        EXPECT_EQ(AppLanguage::effectiveCode(), c.expected);
    }
}

TEST(AppLanguage, SystemIdentifiersMapByPrefix) {
    // The mapping is by prefix: a zh-Hant prefix gives zh-Hant, any other zh tag gives zh-Hans,
    // ja/ko/ar map to themselves, and anything else is English. The match is case-sensitive, so
    // "ZH-Hant" falls through to English.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"zh-Hant-TW", "zh-Hant"}, {"zh-Hant-HK", "zh-Hant"}, {"zh-Hans", "zh-Hans"}, {"zh-HK", "zh-Hans"},
        {"zh-SG", "zh-Hans"},      {"ja-JP", "ja"},           {"ko", "ko"},           {"ar-SA", "ar"},
        {"en-GB", "en"},           {"fr-FR", "en"},           {"ZH-Hant", "en"},
    };
    for (const auto& [identifier, code] : cases) {
        SCOPED_TRACE(identifier);
        EXPECT_EQ(AppLanguage::codeForSystemLanguage(identifier), code);
    }
}

TEST(AppLanguage, LocaleNamesBecomeLanguageTags) {
    // Converting a locale name drops the encoding and most modifiers, but "@latin" becomes the
    // Latn script. Chinese gains a script from its region: TW and HK give Hant, while CN, SG and
    // no region give Hans. Names already written as tags pass through unchanged, and C, POSIX and
    // the empty name give an empty tag.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"zh_TW.UTF-8", "zh-Hant-TW"}, {"zh_HK", "zh-Hant-HK"},  {"zh_CN.GB2312", "zh-Hans-CN"},
        {"zh_SG.UTF-8", "zh-Hans-SG"}, {"zh", "zh-Hans"},        {"en_GB.UTF-8", "en-GB"},
        {"de_DE@euro", "de-DE"},       {"sr_RS@latin", "sr-Latn-RS"}, {"ja", "ja"},
        {"zh-Hant-TW", "zh-Hant-TW"},  {"zh-SG", "zh-SG"},       {"en-GB", "en-GB"},
        {"C", ""},                     {"POSIX", ""},            {"C.UTF-8", ""},
        {"", ""},
    };
    for (const auto& [locale, tag] : cases) {
        SCOPED_TRACE(locale);
        EXPECT_EQ(AppLanguage::bcp47FromLocale(locale), tag);
    }
    // The LANGUAGE entries come first, converted to tags and with repeats dropped (zh_TW appears
    // once), and the LANG tag follows them.
    EXPECT_EQ(AppLanguage::systemPreferredLanguages(
                  MapEnvironment({{"LANGUAGE", "zh_TW:en_GB:zh_TW"}, {"LANG", "ja_JP.UTF-8"}})),
              (std::vector<std::string>{"zh-Hant-TW", "en-GB", "ja-JP"}));
}

TEST_F(AppLanguageTest, FollowSystemRemovesTheChoice) {
    env.set("LANG", "ja_JP.UTF-8");
    AppLanguage::setOverrideCode("ko");
    EXPECT_EQ(AppLanguage::overrideCode(), "ko");
    EXPECT_EQ(AppLanguage::effectiveCode(), "ko");

    // Clearing the override removes the stored key entirely. From then on the effective language
    // follows the environment live, as the LANG change just below shows.
    AppLanguage::setOverrideCode(std::nullopt);
    EXPECT_FALSE(store.object(PrefKeys::selectedLanguage).has_value());
    EXPECT_FALSE(AppLanguage::overrideCode().has_value());
    EXPECT_EQ(AppLanguage::effectiveCode(), "ja");
    env.set("LANG", "ar_EG.UTF-8");
    EXPECT_EQ(AppLanguage::effectiveCode(), "ar");

    // A stored code that is not supported is not reported as an override.
    store.setText(PrefKeys::selectedLanguage, "de");
    EXPECT_FALSE(AppLanguage::overrideCode().has_value());
}

TEST_F(AppLanguageTest, OnlyArabicIsRightToLeft) {
    for (std::string_view code : AppLanguage::supported) {
        SCOPED_TRACE(std::string(code));
        // Each supported code is made the override in turn; only "ar" may report right-to-left.
        AppLanguage::setOverrideCode(std::string(code));
        EXPECT_EQ(AppLanguage::isRTL(), code == "ar");
    }
    AppLanguage::setOverrideCode("ar");
    EXPECT_EQ(L10n::tr("quitApp"), "إنهاء");
}

TEST(AppLanguage, SupportedLanguagesAndTheirOwnNames) {
    EXPECT_EQ(std::vector<std::string_view>(AppLanguage::supported.begin(), AppLanguage::supported.end()),
              (std::vector<std::string_view>{"zh-Hans", "zh-Hant", "en", "ja", "ko", "ar"}));
    EXPECT_EQ(AppLanguage::name("zh-Hant"), "繁體中文");
    EXPECT_EQ(AppLanguage::name("ar"), "العربية");
    // A code outside the supported list has an empty display name.
    EXPECT_EQ(AppLanguage::name("de"), "");
}

}  // namespace
}  // namespace ventiq
