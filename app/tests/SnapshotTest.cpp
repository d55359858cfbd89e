// `Ventiq --snapshot` as a user runs it: the real program, a temporary
// directory, then the files and index.json it left there.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QImageReader>

#include "helperlink/AdminProcess.h"

namespace ventiq {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The program under test is "/Ventiq" in the directory named by VENTIQ_BIN_DIR, or in
// VENTIQ_BUILD_BIN_DIR when that variable is unset.
std::string ventiq() {
    const char* dir = std::getenv("VENTIQ_BIN_DIR");
    return std::string(dir ? dir : VENTIQ_BUILD_BIN_DIR) + "/Ventiq";
}

// A uniquely named directory under the system temp directory, made at construction and removed
// with its contents at destruction. Each Snapshot owns one, so separate runs write to separate
// places.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "ventiq-snapshot-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX in place, which is why it is given the string's
        // writable buffer. A failure throws, so path_ is never left empty.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps remove_all from throwing inside a destructor. A directory
        // that cannot be removed is left behind without notice.
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Runs the snapshot into a fresh directory and reads back its index, keyed
// by file name.
struct Snapshot {
    TempDir dir;
    AdminProcessResult result;
    std::map<std::string, json> files;

    // Runs "Ventiq --snapshot <dir>" followed by the narrowing switches, such as --lang en --scale
    // 100. If there is no index.json, files stays empty and every entry lookup comes back null.
    explicit Snapshot(const std::vector<std::string>& narrowing) {
        std::vector<std::string> argv{ventiq(), "--snapshot", dir.path().string()};
        argv.insert(argv.end(), narrowing.begin(), narrowing.end());
        result = runAdminProcess(argv);
        std::ifstream in(dir.path() / "index.json");
        if (!in) return;
        const json index = json::parse(in);
        // Each element of the index's "files" array is stored under its "file" name. A repeated
        // name keeps the last element.
        for (const json& entry : index.at("files")) files[entry.at("file").get<std::string>()] = entry;
    }

    // Builds the name as view_lang_scale.png, so ("panel", "en", 125) gives "panel_en_125.png". An
    // absent name returns a shared null json, which is why callers check is_object() before
    // calling at().
    const json& entry(const std::string& view, const std::string& lang, int scale) const {
        static const json none;
        const auto it = files.find(view + "_" + lang + "_" + std::to_string(scale) + ".png");
        return it == files.end() ? none : it->second;
    }
    QImage image(const std::string& view, const std::string& lang, int scale) const {
        // Loads the image by the same naming scheme. A missing or unreadable file gives a null
        // QImage.
        return QImage(QString::fromStdString((dir.path() / (view + "_" + lang + "_" + std::to_string(scale) + ".png")).string()));
    }
};

const std::vector<std::string> settingsTabs{"settings-general", "settings-menubar", "settings-presets", "settings-about"};
// There are 15 views, and the first test expects exactly these for each of six languages, 90 files
// in all.
const std::vector<std::string> allViews{"menubar-mono",     "menubar-colour",   "panel",
                                        "panel-banner",     "panel-nocpu",      "main",
                                        "main-nocpu",       "sheet",
                                        "settings-general", "settings-menubar", "settings-presets",
                                        "settings-about",   "history-10m",      "history-1h",
                                        "history-24h"};

// The height in points of the band at the top of a settings image, down to
// where the page's background starts: the tab bar with its hairline.
double topBandHeight(const QImage& image) {
    const QColor page(28, 28, 34);
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    // Walks down the column at x = 2 until the first pixel of exactly the page colour. If the
    // column has no such pixel, y ends at the image height.
    int y = 0;
    while (y < img.height() && img.pixelColor(2, y) != page) ++y;
    // Halving turns pixels into points, because images are drawn at twice their size in points:
    // 176 pixels give 88.
    return y / 2.0;
}

// The mean x of the pixels drawn in the accent colour (Palette.accent: the
// slider fills, the default button), as a fraction of the width.
double accentCentre(const QImage& image) {
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    long count = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // A pixel counts only when it is fully opaque and each channel is within 3 of (47,
            // 111, 224).
            if (c.alpha() == 255 && std::abs(c.red() - 47) <= 3 && std::abs(c.green() - 111) <= 3 &&
                std::abs(c.blue() - 224) <= 3) {
                sum += x;
                ++count;
            }
        }
    }
    // Returns the mean x divided by the width: matching pixels averaging x = 180 in a 720-pixel
    // image give 0.25. It returns -1 when nothing matched, which fails the tests' greater-than
    // checks.
    return count == 0 ? -1 : sum / count / img.width();
}

TEST(SnapshotMode, WritesEveryViewInEveryLanguageWithItsSizeInPoints) {
    const Snapshot s({"--scale", "125"});
    ASSERT_EQ(s.result.exitStatus, 0) << s.result.standardError;
    // 360 points at 100 % times 1.25 gives 450.
    EXPECT_EQ(s.entry("panel", "en", 125).at("width"), 450);
    EXPECT_EQ(s.entry("panel", "en", 125).at("height"), 831);
    for (const char* lang : {"zh-Hans", "zh-Hant", "en", "ja", "ko", "ar"}) {
        for (const std::string& view : allViews) {
            SCOPED_TRACE(view + " " + lang);
            const json& e = s.entry(view, lang, 125);
            ASSERT_TRUE(e.is_object());
            const QImage image = s.image(view, lang, 125);
            ASSERT_FALSE(image.isNull());
            // Drawn at twice the size in points.
            EXPECT_EQ(image.width(), static_cast<int>(std::ceil(e.at("width").get<double>() * 2)));
            EXPECT_EQ(image.height(), static_cast<int>(std::ceil(e.at("height").get<double>() * 2)));
        }
    }
    // Requiring exactly 15 × 6 entries also fails the test when an extra file is written.
    EXPECT_EQ(s.files.size(), allViews.size() * 6);
}

TEST(SnapshotMode, GeometryFollowsTheScale) {
    struct Case {
        const char* view;
        int scale;
        double width;
        double height;
    };
    // The main and History windows are not scaled; the menu-bar image is 22 points high.
    const std::vector<Case> cases{
        {"panel", 100, 360, 667}, {"panel-banner", 100, 360, 719}, {"panel", 150, 540, 995},
        {"main", 100, 921, 0}, {"main", 150, 921, 0}, {"sheet", 100, 480, 440}, {"sheet", 150, 480, 440},
        {"menubar-mono", 100, 0, 22}, {"menubar-colour", 150, 0, 22},
        {"history-24h", 100, 900, 640}, {"history-10m", 150, 900, 640},
    };
    // One English run per scale. Each case is checked only in the run whose scale it names.
    for (const int scale : {100, 150}) {
        const Snapshot s({"--lang", "en", "--scale", std::to_string(scale)});
        ASSERT_EQ(s.result.exitStatus, 0) << s.result.standardError;
        for (const Case& c : cases) {
            if (c.scale != scale) continue;
            const json& e = s.entry(c.view, "en", scale);
            ASSERT_TRUE(e.is_object()) << c.view;
            // A zero in a case leaves that dimension unchecked, such as the main window's height
            // or the menu-bar image's width.
            if (c.width > 0) {
                EXPECT_EQ(e.at("width").get<double>(), c.width) << c.view << " " << scale;
            }
            if (c.height > 0) {
                EXPECT_EQ(e.at("height").get<double>(), c.height) << c.view << " " << scale;
            }
        }
    }
}

TEST(SnapshotMode, SettingsTabBarGrowsWithTheScaleButNotItsRoomForTheTitleBarButtons) {
    struct Case {
        const char* name;
        int scale;
        double bar;
    };
    // 52 and 4 points scaled, 32 not.
    const std::vector<Case> cases{{"100 %", 100, 88}, {"125 %", 125, 102}, {"150 %", 150, 116}};
    for (const Case& c : cases) {
        const Snapshot s({"--lang", "en", "--scale", std::to_string(c.scale)});
        ASSERT_EQ(s.result.exitStatus, 0) << s.result.standardError;
        for (const std::string& tab : settingsTabs) {
            SCOPED_TRACE(tab + " " + c.name);
            ASSERT_TRUE(s.entry(tab, "en", c.scale).is_object());
            const QImage image = s.image(tab, "en", c.scale);
            ASSERT_FALSE(image.isNull());
            // The pixel at (2, 0) must be the bar's colour, so the column scanned by topBandHeight
            // starts inside the bar and not on the page.
            EXPECT_EQ(image.pixelColor(2, 0), QColor(38, 38, 46)) << "the bar's own colour at the top";
            // Exact equality works because topBandHeight returns a whole pixel count halved.
            EXPECT_EQ(topBandHeight(image), c.bar);
        }
    }
}

TEST(SnapshotMode, ArabicMirrorsThePanelAndTheMainWindow) {
    const Snapshot en({"--lang", "en", "--scale", "100"});
    const Snapshot ar({"--lang", "ar", "--scale", "100"});
    ASSERT_EQ(en.result.exitStatus, 0) << en.result.standardError;
    ASSERT_EQ(ar.result.exitStatus, 0) << ar.result.standardError;
    // Both languages run at 100 %, and each image's accent centre is taken as a fraction of its
    // width.
    const double ltr = accentCentre(en.image("main", "en", 100));
    const double rtl = accentCentre(ar.image("main", "ar", 100));
    // The fan cards with their slider fills sit on the leading side.
    ASSERT_GT(ltr, 0);
    EXPECT_LT(ltr, 0.4);
    // Mirroring maps a fraction f to 1 − f. An English centre of 0.30 needs an Arabic centre
    // within 0.02 of 0.70.
    EXPECT_NEAR(rtl, 1 - ltr, 0.02);

    // In the panel the accent colour is the control switch's track, which
    // sits at the trailing end of its row.
    const double switchLtr = accentCentre(en.image("panel", "en", 100));
    const double switchRtl = accentCentre(ar.image("panel", "ar", 100));
    // In English the switches' accent pixels average in the right 30 % of the panel.
    EXPECT_GT(switchLtr, 0.7);
    EXPECT_NEAR(switchRtl, 1 - switchLtr, 0.02);
}

TEST(SnapshotMode, RefusesWhatItCannotDo) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // The plain file inside this directory serves as a snapshot target that cannot be created as a
    // directory, the one case expecting status 1.
    const TempDir dir;
    const fs::path aFile = dir.path() / "file";
    std::ofstream(aFile) << "x";
    const std::vector<Case> cases{
        {"no directory", {"--snapshot"}, 2, "needs a directory"},
        {"unknown language", {"--snapshot", dir.path().string(), "--lang", "fr"}, 2, "unknown language fr"},
        {"scale below the range", {"--snapshot", dir.path().string(), "--scale", "75"}, 2, "scale 75"},
        {"scale above the range", {"--snapshot", dir.path().string(), "--scale", "155"}, 2, "scale 155"},
        {"scale between steps", {"--snapshot", dir.path().string(), "--scale", "123"}, 2, "scale 123"},
        {"ratio other than 1 or 2", {"--snapshot", dir.path().string(), "--ratio", "3"}, 2, "ratio 3"},
        {"unknown switch", {"--snapshot", dir.path().string(), "--colour", "red"}, 2, "--colour"},
        {"directory is a file", {"--snapshot", aFile.string(), "--lang", "en", "--scale", "100"}, 1, "cannot create"},
        {"window shown for a word", {"--show-main", "soon"}, 2, "--show-main takes a number of seconds"},
        {"window shown for too long", {"--show-settings", "9999"}, 2, "--show-settings takes a number of seconds"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{ventiq()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Each case runs Ventiq with its arguments alone. Argument errors expect status 2, and
        // every case expects its message somewhere in standard error.
        const AdminProcessResult r = runAdminProcess(argv);
        EXPECT_EQ(r.exitStatus, c.status) << c.name;
        EXPECT_NE(r.standardError.find(c.message), std::string::npos) << c.name << ": " << r.standardError;
    }
}

}  // namespace
}  // namespace ventiq
