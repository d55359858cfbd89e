// The application with its tray item on a real X server: Xvfb with a tint2
// panel as tray host, the simulated machine, the test helper and `Ventiq`,
// driven with real clicks and drags and read back the way a screen reader
// reads it. Screenshots land under the build folder, in
// screenshots/tray-e2e/. Needs root, as the helper does.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include "AccessibleTree.h"
#include "AppStack.h"
#include "PrivateBus.h"
#include "StatusNotifierHost.h"
#include "testing/ChildProcess.h"
#include "testing/XSession.h"

namespace ventiq {
namespace {

using namespace std::chrono_literals;
using namespace apptest;
using testing::XSession;
using Node = AccessibleTree::Node;

// The panel at 100 %, with no banner shown: the middle of its rows, from
// its top.
constexpr int customRowY = 396;
constexpr int fullSpeedRowY = 441;
constexpr int historyRowY = 486;
constexpr int settingsRowY = 531;
constexpr int quitRowY = 576;
constexpr int panelWidth = 360;
constexpr int historyWidth = 900;

// The simulated M5 Max in the main window's list: its SMC rows with the
// averages, the HID rows and its one drive.
constexpr size_t smcRows = 31;
constexpr size_t hidRows = 12;
const char* const driveName = "APPLE SSD AP2048Z";

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "app_tray_e2e_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

std::optional<XSession::Geometry> waitWindow(const XSession& x,
                                            const std::function<bool(const XSession::Geometry&)>& pred,
                                            std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        for (const std::string& id : x.visibleWindows("Ventiq"))
            if (auto g = x.geometry(id); g && pred(*g)) return g;
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

bool isIcon(const XSession::Geometry& g) { return g.width <= 64 && g.height <= 64; }
bool isPanel(const XSession::Geometry& g) { return g.width == panelWidth && g.height > 500; }
bool isMainWindow(const XSession::Geometry& g) { return g.width >= 880; }

// Retries a check until it holds; the last failure's description stays in
// `why` for the report.
bool eventually(const std::function<bool(std::string& why)>& check, std::chrono::milliseconds timeout,
                std::string& why) {
    const auto deadline = Clock::now() + timeout;
    do {
        why.clear();
        if (check(why)) return true;
        std::this_thread::sleep_for(200ms);
    } while (Clock::now() < deadline);
    return false;
}

// The shown window of the application at this geometry.
std::optional<Node> windowAt(AccessibleTree& a11y, const XSession::Geometry& g) {
    for (Node& w : a11y.windows())
        if (w.showing && w.extents && w.extents->x() == g.x && w.extents->y() == g.y && w.extents->width() == g.width)
            return std::move(w);
    return std::nullopt;
}

// A fan's row in the panel: the speed label beside the fan's title.
std::optional<std::string> panelFanText(const Node& panel, const QString& title) {
    const Node* row = panel.find([&](const Node& n) {
        return std::any_of(n.children.begin(), n.children.end(), [&](const Node& c) { return c.name == title; });
    });
    if (!row) return std::nullopt;
    for (const Node& c : row->children)
        if (c.name.endsWith(QStringLiteral(" rpm"))) return c.name.toStdString();
    return std::nullopt;
}

// The sensor list's rows by accessible name ("Ambient 28"): the children of
// the list that holds the drives' section header, but for that header.
std::vector<std::string> sensorRows(const Node& window) {
    const QString drives = QStringLiteral("Drives");
    std::vector<std::string> rows;
    const Node* list = window.find([&](const Node& n) {
        return std::any_of(n.children.begin(), n.children.end(), [&](const Node& c) { return c.name == drives; });
    });
    if (!list) return rows;
    for (const Node& row : list->children)
        if (!row.name.isEmpty() && row.name != drives) rows.push_back(row.name.toStdString());
    return rows;
}

TEST(TrayEndToEnd, ThePanelAndTheMainWindowDriveTheFansAndQuitHandsThemBack) {
    if (::geteuid() != 0) GTEST_SKIP() << "the helper needs root";
    application();
    const fs::path shots = fs::path(binDir()).parent_path() / "screenshots" / "tray-e2e";
    fs::create_directories(shots);

    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon gave no address";
    Stack s(1, bus.address());
    XSession x(s.dir().string());
    AccessibleTree a11y(bus.address());
    ASSERT_TRUE(a11y.ready()) << "no accessibility bus";
    s.startDesktopApp({{"VentiqPreset", 0}, {"VentiqFontScalePercent", 100}},
                      {x.displayEntry(), "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});

    const auto icon = waitWindow(x, isIcon, 20s);
    ASSERT_TRUE(icon) << "no tray item appeared";
    x.screenshot((shots / "tray.png").string());

    x.click(icon->centerX(), icon->centerY());
    const auto panel = waitWindow(x, isPanel, 5s);
    ASSERT_TRUE(panel) << "the panel did not open";
    EXPECT_NEAR(panel->y, icon->y + icon->height, 2) << "right under the item";
    EXPECT_LE(panel->x, icon->centerX());
    EXPECT_GE(panel->x + panel->width, icon->centerX());
    x.screenshot((shots / "panel-open.png").string());

    x.click(panel->x + panel->width / 2, panel->y + fullSpeedRowY);
    EXPECT_TRUE(s.waitFans(bothForcedAtMax, 6s)) << s.fans().dump();

    // Once the fans have spun up, each row shows the speed the machine
    // reports, give or take what changed since the last refresh.
    std::string why;
    EXPECT_TRUE(eventually(
        [&](std::string& why) {
            const json fans = s.fans();
            const auto node = windowAt(a11y, *panel);
            if (!node) return (why = "the panel is not in the accessibility tree"), false;
            for (int i : {0, 1}) {
                const double actual = fans[i]["actual"].get<double>(), max = fans[i]["max"].get<double>();
                const auto text = panelFanText(*node, i == 0 ? QStringLiteral("Left Fan") : QStringLiteral("Right Fan"));
                why += "fan " + std::to_string(i) + ": row '" + text.value_or("none") + "', machine " +
                       std::to_string(std::lround(actual)) + " rpm; ";
                if (!text || actual < 0.97 * max || std::abs(std::atof(text->c_str()) - actual) > 0.01 * max)
                    return false;
            }
            return true;
        },
        20s, why))
        << why;
    x.screenshot((shots / "full-speed.png").string());

    x.click(1000, 700);
    bool closed = false;
    for (int i = 0; i < 30 && !closed; ++i) {
        closed = !waitWindow(x, isPanel, 0ms);
        if (!closed) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(closed) << "a click outside closes the panel";

    x.click(icon->centerX(), icon->centerY());
    EXPECT_TRUE(waitWindow(x, isPanel, 5s)) << "the item opens the panel again";
    x.screenshot((shots / "reopened.png").string());

    // The Custom row opens the main window over the machine's sensors.
    x.click(panel->x + panel->width / 2, panel->y + customRowY);
    const auto main = waitWindow(x, isMainWindow, 10s);
    ASSERT_TRUE(main) << "the main window did not open";
    std::vector<std::string> firstRows;
    EXPECT_TRUE(eventually(
        [&](std::string& why) {
            const auto node = windowAt(a11y, *main);
            if (!node) return (why = "the main window is not in the accessibility tree"), false;
            firstRows = sensorRows(*node);
            why = std::to_string(firstRows.size()) + " rows";
            return firstRows.size() == smcRows + hidRows + 1;
        },
        10s, why))
        << why;
    EXPECT_TRUE(std::any_of(firstRows.begin(), firstRows.end(),
                            [](const std::string& r) { return r.starts_with(driveName); }))
        << "the drive is listed";
    x.screenshot((shots / "main-window.png").string());
    if (const auto node = windowAt(a11y, *main)) std::ofstream(shots / "main-window-a11y.txt") << node->dump();

    // A hotter machine shows in the list on a later refresh.
    s.sim().setLoad(1.0);
    s.sim().setAmbient(35);
    EXPECT_TRUE(eventually(
        [&](std::string&) {
            const auto node = windowAt(a11y, *main);
            return node && sensorRows(*node) != firstRows && sensorRows(*node).size() == firstRows.size();
        },
        15s, why))
        << "the values did not change";

    // The left fan card's slider, dragged to a quarter of its track, forces
    // the left fan to that speed.
    const json before = s.fans();
    const auto node = windowAt(a11y, *main);
    ASSERT_TRUE(node);
    const Node* slider = node->find([](const Node& n) {
        return n.role == QStringLiteral("slider") && n.name == QStringLiteral("Left Fan") && n.extents;
    });
    ASSERT_TRUE(slider) << "no slider for the left fan";
    const QRect track = *slider->extents;
    const double min = before[0]["min"].get<double>(), max = before[0]["max"].get<double>();
    const double fraction = (before[0]["target"].get<double>() - min) / (max - min);
    const int y = track.center().y();
    x.drag(track.x() + int(std::lround(fraction * track.width())), y, track.x() + track.width() / 4, y);
    const double wanted = min + (max - min) / 4;
    EXPECT_TRUE(s.waitFans(
        [&](const json& fans) {
            return fans[0]["mode"] == 1 && std::abs(fans[0]["target"].get<double>() - wanted) < 0.1 * (max - min);
        },
        6s))
        << "wanted about " << wanted << "; " << s.fans().dump();
    x.screenshot((shots / "main-window-dragged.png").string());

    // The panel's History… row opens the History window.
    x.click(icon->centerX(), icon->centerY());
    const auto over = waitWindow(x, isPanel, 5s);
    ASSERT_TRUE(over) << "the panel did not open over the main window";
    x.click(over->x + over->width / 2, over->y + historyRowY);
    EXPECT_TRUE(eventually(
        [&](std::string& why) {
            for (const Node& w : a11y.windows())
                if (w.showing && w.name == QStringLiteral("History")) return true;
            why = "no History window shown";
            return false;
        },
        10s, why))
        << why;
    x.screenshot((shots / "history-window.png").string());
    // Without a window manager the window opens in the corner that holds the
    // tray; moved aside, as a person would, it leaves the item free.
    bool moved = false;
    for (const std::string& id : x.visibleWindows("Ventiq"))
        if (const auto g = x.geometry(id); g && g->width == historyWidth)
            moved = x.run({testing::findProgram("xdotool"), "windowmove", "--sync", id, "300", "150"}).has_value();
    ASSERT_TRUE(moved) << "the History window is not on the display";

    // Quit from the panel hands the fans back and ends the program.
    x.click(icon->centerX(), icon->centerY());
    const auto again = waitWindow(x, isPanel, 5s);
    ASSERT_TRUE(again) << "the panel did not open over the History window";
    x.screenshot((shots / "before-quit.png").string());
    x.click(again->x + again->width / 2, again->y + quitRowY);
    EXPECT_EQ(s.app().wait(10s), std::optional<int>(0)) << "the program did not end by itself";
    EXPECT_TRUE(s.waitFans(bothAutomatic, 1s)) << s.fans().dump();
}

// The shown menu entry with this name, from the popups the reader saw.
std::optional<QRect> menuEntry(AccessibleTree& a11y, const QString& name) {
    for (const Node& w : a11y.windows())
        if (const Node* n = w.find([&](const Node& n) { return n.name == name && n.showing && n.extents; }))
            return n->extents;
    return std::nullopt;
}

std::optional<QRect> waitMenuEntry(AccessibleTree& a11y, const QString& name, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    do {
        if (auto r = menuEntry(a11y, name)) return r;
        std::this_thread::sleep_for(100ms);
    } while (Clock::now() < deadline);
    return std::nullopt;
}

// The test's desktop: a private bus, the machine, Xvfb with tint2, the
// accessibility reader.
struct X11Desktop {
    explicit X11Desktop(const char* shotsFolder)
        : shots(fs::path(binDir()).parent_path() / "screenshots" / shotsFolder),
          s(1, bus.address()),
          x(s.dir().string()),
          a11y(bus.address()) {
        fs::create_directories(shots);
    }
    void start(std::vector<std::string> environment = {}) {
        environment.insert(environment.end(), {x.displayEntry(), "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=",
                                               "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
        s.startDesktopApp({{"VentiqPreset", 0}, {"VentiqFontScalePercent", 100}}, environment);
    }
    bool panelShown() const { return waitWindow(x, isPanel, 0ms).has_value(); }
    // Waits for the panel to be shown or gone; whether it is at the end.
    bool settlePanel(bool shown, std::chrono::milliseconds timeout) const {
        const auto deadline = Clock::now() + timeout;
        while (panelShown() != shown && Clock::now() < deadline) std::this_thread::sleep_for(100ms);
        return panelShown();
    }

    fs::path shots;
    PrivateBus bus;
    Stack s;
    XSession x;
    AccessibleTree a11y;
};

// Six clicks on the item, 1.2 s apart, alternate open and closed: the click
// that closes the panel by the item must not swallow the next opening click.
// A right click shows the item's menu, whose Full Speed forces the fans and
// whose Quit hands them back.
TEST(TrayEndToEnd, ClicksOnTheItemAlternateAndARightClickShowsItsMenu) {
    if (::geteuid() != 0) GTEST_SKIP() << "the helper needs root";
    application();
    X11Desktop d("tray-e2e-clicks");
    ASSERT_TRUE(d.a11y.ready()) << "no accessibility bus";
    d.start();
    const auto icon = waitWindow(d.x, isIcon, 20s);
    ASSERT_TRUE(icon) << "no tray item appeared";
    d.x.screenshot((d.shots / "item.png").string());

    std::string seen, wanted;
    for (int i = 0; i < 6; ++i) {
        const bool opens = i % 2 == 0;
        const auto clicked = Clock::now();
        d.x.click(icon->centerX(), icon->centerY());
        seen += d.settlePanel(opens, 1100ms) ? "open " : "closed ";
        d.x.screenshot((d.shots / ("click-" + std::to_string(i + 1) + ".png")).string());
        wanted += opens ? "open " : "closed ";
        std::this_thread::sleep_until(clicked + 1200ms);
    }
    EXPECT_EQ(seen, wanted);

    d.settlePanel(false, 2s);
    d.x.click(icon->centerX(), icon->centerY(), 3);
    const auto fullSpeed = waitMenuEntry(d.a11y, QStringLiteral("Full Speed"), 5s);
    ASSERT_TRUE(fullSpeed) << "the right click showed no menu";
    EXPECT_FALSE(d.panelShown()) << "a right click is the menu's, not the panel's";
    EXPECT_TRUE(menuEntry(d.a11y, QStringLiteral("Open Tavrinel")));
    d.x.screenshot((d.shots / "menu.png").string());
    d.x.click(fullSpeed->center().x(), fullSpeed->center().y());
    EXPECT_TRUE(d.s.waitFans(bothForcedAtMax, 6s)) << d.s.fans().dump();

    d.x.click(icon->centerX(), icon->centerY(), 3);
    const auto quit = waitMenuEntry(d.a11y, QStringLiteral("Quit"), 5s);
    ASSERT_TRUE(quit) << "the menu did not come back";
    d.x.click(quit->center().x(), quit->center().y());
    EXPECT_EQ(d.s.app().wait(10s), std::optional<int>(0)) << "Quit from the menu did not end the program";
    EXPECT_TRUE(d.s.waitFans(bothAutomatic, 1s)) << d.s.fans().dump();
}

// A StatusNotifierItem host on X11 never says where the item is: the panel
// opens at the pointer, wholly on the screen, near an edge too.
TEST(TrayEndToEnd, UnderAStatusNotifierHostThePanelOpensAtThePointerOnTheScreen) {
    if (::geteuid() != 0) GTEST_SKIP() << "the helper needs root";
    application();
    X11Desktop d("tray-e2e-sni");
    StatusNotifierHost host(d.bus.address());
    ASSERT_TRUE(host.ready()) << "could not own the watcher name on the test bus";
    d.start();
    ASSERT_TRUE(host.waitForItem(20s)) << "no item registered with the host";

    struct Case {
        const char* name;
        int pointerX, pointerY;
        // Where the panel must be: its top left corner, -1 for the bottom
        // edge at the pointer.
        int x, y;
    };
    const Case cases[] = {
        {"top right corner: kept inside", 1270, 12, 1280 - panelWidth, 12},
        {"bottom left: above the pointer", 10, 790, 0, -1},
        {"middle of the top half", 640, 100, 640 - panelWidth / 2, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d.x.movePointer(c.pointerX, c.pointerY);
        ASSERT_TRUE(host.activate(c.pointerX, c.pointerY));
        std::optional<XSession::Geometry> panel;
        const auto deadline = Clock::now() + 5s;
        while (!panel && Clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            panel = waitWindow(d.x, isPanel, 0ms);
        }
        ASSERT_TRUE(panel) << "the panel did not open";
        d.x.screenshot((d.shots / (std::string("panel-") + std::to_string(c.pointerX) + ".png")).string());
        EXPECT_GE(panel->x, 0);
        EXPECT_GE(panel->y, 0);
        EXPECT_LE(panel->x + panel->width, 1280);
        EXPECT_LE(panel->y + panel->height, 800);
        EXPECT_EQ(panel->x, c.x);
        EXPECT_EQ(c.y < 0 ? panel->y + panel->height : panel->y, c.y < 0 ? c.pointerY : c.y);
        // A click outside closes it for the next case.
        d.x.click(c.pointerX < 640 ? 1000 : 100, 400);
        EXPECT_FALSE(d.settlePanel(false, 3s)) << "a click outside closes it";
    }
}

bool isSettingsWindow(const XSession::Geometry& g) { return g.width >= 600 && g.width < 880 && g.height >= 300; }

// Every window the program opened must be gone before its application
// object is, on every way out; a window left to the exit handlers crashes
// the exit. Each run holds both fans at full speed, opens the settings window
// and the main window from the panel, then is told to end.
TEST(TrayEndToEnd, EndsCleanlyAfterItsWindowsWereOpenedWhateverEndsIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "the helper needs root";
    Stack s;
    XSession x(s.dir().string());
    const std::vector<std::string> display{x.displayEntry(), "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY="};
    const json settings{{"VentiqPreset", 2}, {"VentiqFontScalePercent", 100}};

    auto openFromPanel = [&](const XSession::Geometry& icon, int rowY,
                             const std::function<bool(const XSession::Geometry&)>& opened) {
        x.click(icon.centerX(), icon.centerY());
        const auto panel = waitWindow(x, isPanel, 5s);
        if (!panel) return false;
        x.click(panel->x + panel->width / 2, panel->y + rowY);
        return waitWindow(x, opened, 10s).has_value();
    };
    // The helper ends itself once it has had no client for a while, which
    // may fall between two runs; an activator would start it again on the
    // next connection, and the engine asks again within ten seconds.
    auto fansHeld = [&] {
        if (s.waitFans(bothForcedAtMax, 5s)) return true;
        if (!s.helper().running()) s.startHelper();
        return s.waitFans(bothForcedAtMax, 12s);
    };
    struct Way {
        const char* name;
        int runs;
        std::function<void(const XSession::Geometry& icon)> end;
    };
    const Way ways[] = {
        {"Quit in the panel", 10,
         [&](const XSession::Geometry& icon) {
             x.click(icon.centerX(), icon.centerY());
             const auto panel = waitWindow(x, isPanel, 5s);
             ASSERT_TRUE(panel) << "the panel did not open over the windows";
             x.click(panel->x + panel->width / 2, panel->y + quitRowY);
         }},
        {"SIGTERM", 10, [&](const XSession::Geometry&) { s.app().signal(SIGTERM); }},
        // A login session that ends sends SIGHUP right after its SIGTERM.
        {"the session ending", 3,
         [&](const XSession::Geometry&) {
             s.app().signal(SIGTERM);
             s.app().signal(SIGHUP);
         }},
    };
    for (const Way& way : ways) {
        for (int run = 1; run <= way.runs; ++run) {
            SCOPED_TRACE(std::string(way.name) + ", run " + std::to_string(run));
            if (!s.helper().running()) s.startHelper();
            s.startDesktopApp(settings, display);
            const auto icon = waitWindow(x, isIcon, 20s);
            ASSERT_TRUE(icon) << "no tray item appeared";
            ASSERT_TRUE(fansHeld()) << s.fans().dump();
            ASSERT_TRUE(openFromPanel(*icon, settingsRowY, isSettingsWindow)) << "no settings window";
            ASSERT_TRUE(openFromPanel(*icon, customRowY, isMainWindow)) << "no main window";
            way.end(*icon);
            EXPECT_EQ(s.app().wait(10s), std::optional<int>(0));
            EXPECT_TRUE(s.waitFans(bothAutomatic, 1s)) << s.fans().dump();
        }
    }

    // The preview switches open one window over the running engine and quit
    // the ordinary way after a second.
    for (const char* show : {"--show-settings", "--show-main"}) {
        for (int run = 1; run <= 3; ++run) {
            SCOPED_TRACE(std::string(show) + ", run " + std::to_string(run));
            if (!s.helper().running()) s.startHelper();
            s.startDesktopApp(settings, display, {show, "1"});
            EXPECT_EQ(s.app().wait(10s), std::optional<int>(0));
            EXPECT_TRUE(s.waitFans(bothAutomatic, 1s)) << s.fans().dump();
        }
    }
}

// The share of pixels that differ by more than a little in some channel
// between two images of one size; 1 when the sizes differ. Text drawn by the
// screen and by the offscreen preview differs in its anti-aliasing only.
double differingShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    long differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col]))});
            differing += d > 64;
        }
    }
    return double(differing) / (double(x.width()) * x.height());
}

// What the screen shows is what the previews show: the settings window's
// General page and the panel on Xvfb at pixel ratio 1 against `--snapshot
// --ratio 1` of the same page, in Arabic and in English, on a system whose
// own locale is C. Texts laid out in the wrong direction move whole words.
TEST(TrayEndToEnd, TheSettingsPageAndThePanelOnScreenMatchTheirPreviews) {
    if (::geteuid() != 0) GTEST_SKIP() << "the helper needs root";
    const fs::path shots = fs::path(binDir()).parent_path() / "screenshots" / "preview-match";
    fs::create_directories(shots);
    Stack s;
    XSession x(s.dir().string());
    // Below the preset rows the panel shows no live value: the presets with
    // the Custom speeds, the actions and the slogan.
    constexpr int panelStaticTop = 330;
    constexpr double tolerance = 0.001;

    for (const std::string language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        const fs::path previews = s.dir() / ("previews-" + language);
        ChildProcess snapshot({{binDir() + "/Ventiq", "--snapshot", previews.string(), "--lang", language, "--scale",
                                "100", "--ratio", "1"},
                               {},
                               true,
                               {}});
        ASSERT_EQ(snapshot.wait(60s), std::optional<int>(0)) << "the preview did not finish";
        const QImage settingsPreview(QString::fromStdString((previews / ("settings-general_" + language + "_100.png")).string()));
        const QImage panelPreview(QString::fromStdString((previews / ("panel_" + language + "_100.png")).string()));
        ASSERT_FALSE(settingsPreview.isNull() || panelPreview.isNull());

        // The previews' machine: Custom at 2400 and 2600 rpm, fan control on.
        s.startDesktopApp({{"VentiqSelectedLanguage", language},
                           {"VentiqFontScalePercent", 100},
                           {"VentiqPreset", 1},
                           {"VentiqMyLeftRPM", 2400},
                           {"VentiqMyRightRPM", 2600}},
                          {x.displayEntry(), "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=", "VENTIQ_FORCE_LANG=",
                           "LANG=C.UTF-8", "LC_ALL=", "LANGUAGE=" + language});
        const auto icon = waitWindow(x, isIcon, 20s);
        ASSERT_TRUE(icon) << "no tray item appeared";
        // Until the helper answers, the panel shows the banner that asks for it.
        ASSERT_TRUE(s.waitFans(
            [](const json& fans) {
                return fans[0]["mode"] == 1 && fans[1]["mode"] == 1 && std::lround(fans[0]["target"].get<double>()) == 2400 &&
                       std::lround(fans[1]["target"].get<double>()) == 2600;
            },
            10s))
            << s.fans().dump();
        x.click(icon->centerX(), icon->centerY());
        ASSERT_TRUE(waitWindow(x, isPanel, 5s)) << "the panel did not open";
        std::this_thread::sleep_for(1s);
        const auto panel = waitWindow(x, isPanel, 0ms);
        ASSERT_TRUE(panel);
        const fs::path panelShot = shots / ("panel-" + language + ".png");
        ASSERT_TRUE(x.screenshot(panelShot.string()));
        const QRect below(0, panelStaticTop, panel->width, panel->height - panelStaticTop);
        const QImage panelShown = QImage(QString::fromStdString(panelShot.string()))
                                      .copy(panel->x, panel->y, panel->width, panel->height);
        panelShown.save(QString::fromStdString(panelShot.string()));
        EXPECT_EQ(panelShown.size(), panelPreview.size());
        EXPECT_LT(differingShare(panelShown.copy(below), panelPreview.copy(below)), tolerance) << panelShot;

        x.click(panel->x + panel->width / 2, panel->y + settingsRowY);
        const auto window = waitWindow(x, isSettingsWindow, 10s);
        ASSERT_TRUE(window) << "the settings window did not open";
        std::this_thread::sleep_for(1s);
        const fs::path settingsShot = shots / ("settings-general-" + language + ".png");
        ASSERT_TRUE(x.screenshot(settingsShot.string()));
        const QImage settingsShown = QImage(QString::fromStdString(settingsShot.string()))
                                         .copy(window->x, window->y, window->width, window->height);
        settingsShown.save(QString::fromStdString(settingsShot.string()));
        EXPECT_EQ(settingsShown.size(), settingsPreview.size());
        EXPECT_LT(differingShare(settingsShown, settingsPreview), tolerance) << settingsShot;

        s.app().signal(SIGTERM);
        EXPECT_EQ(s.app().wait(10s), std::optional<int>(0));
    }
}

}  // namespace
}  // namespace ventiq
