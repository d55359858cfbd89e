// The application on a real Wayland desktop: headless sway with waybar's
// tray as the StatusNotifierItem host, the simulated machine and the test
// helper, driven with the seat's pointer. Where the item is comes from a
// screenshot of the bar (hosts tell nobody); where the windows are, from
// sway. The same on GNOME Shell with its AppIndicator tray. Screenshots land
// under the build folder, in screenshots/sway/ and screenshots/gnome/.
// Needs root, as the helper does; the desktop runs as a test user.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <QRect>

#include <map>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>

#include "AppStack.h"
#include "AccessibleTree.h"
#include "testing/GnomeSession.h"
#include "testing/SwaySession.h"

namespace ventiq {
namespace {

using namespace std::chrono_literals;
using namespace apptest;
using testing::GnomeSession;
using testing::SwaySession;

constexpr int barHeight = 30;

// The accessibility reader talks over the bus, which wants an application.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "app_wayland_e2e_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}
constexpr int panelWidth = 360;
// The item's menu: the speeds, Open, three presets, three windows (Fans and
// Sensors, History, Settings), Quit; Full Speed is the fifth row.
constexpr size_t menuRowCount = 9;
constexpr size_t fullSpeedRow = 4;

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
    bool empty() const { return right < left; }
    int centerX() const { return (left + right) / 2; }
    int centerY() const { return (top + bottom) / 2; }
    void add(int x, int y) {
        if (empty()) {
            left = right = x;
            top = bottom = y;
            return;
        }
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
};

// The item: everything drawn in the bar that is not the bar's own colour.
Box itemInBar(const QImage& shot) {
    Box box;
    const QRgb bar = shot.pixel(2, 2);
    for (int y = 0; y < std::min(barHeight, shot.height()); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != bar) box.add(x, y);
    return box;
}

// The rows of a menu drawn where `before` and `after` differ from row `top`
// down, outside the item (which hosts highlight), top to bottom: bands of
// rows with text, separators (a line or two) left out.
std::vector<Box> menuRows(const QImage& before, const QImage& after, int top, const Box& item) {
    Box menu;
    const auto onItem = [&](int x, int y) {
        return x >= item.left - 4 && x <= item.right + 4 && y >= item.top - 4 && y <= item.bottom + 4;
    };
    for (int y = top; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y) && !onItem(x, y)) menu.add(x, y);
    std::vector<Box> rows;
    if (menu.empty()) return rows;
    // The menu's background: its most common colour.
    std::map<QRgb, int> counts;
    for (int y = menu.top; y <= menu.bottom; ++y)
        for (int x = menu.left; x <= menu.right; ++x) ++counts[after.pixel(x, y)];
    const QRgb background = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                return a.second < b.second;
                            })->first;
    // Inside the menu's border, so that its frame is no text. What else the
    // box holds beside the menu (a pointer, a shadow) is the same on every
    // row; text stands out above that level.
    const int inset = 4;
    std::vector<int> ink;
    for (int y = menu.top + inset; y <= menu.bottom - inset; ++y) {
        int n = 0;
        for (int x = menu.left + inset; x <= menu.right - inset; ++x)
            n += std::abs(qGray(after.pixel(x, y)) - qGray(background)) > 60;
        ink.push_back(n);
    }
    std::vector<int> sorted = ink;
    std::sort(sorted.begin(), sorted.end());
    const int level = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    Box row;
    for (size_t i = 0; i < ink.size(); ++i) {
        const int y = menu.top + inset + int(i);
        if (ink[i] > level + 4) {
            row.add(menu.left + inset, y);
            row.right = menu.right - inset;
        } else if (!row.empty()) {
            if (row.bottom - row.top >= 5) rows.push_back(row);
            row = Box();
        }
    }
    if (!row.empty() && row.bottom - row.top >= 5) rows.push_back(row);
    return rows;
}

template <typename T>
std::optional<T> eventually(const std::function<std::optional<T>()>& probe, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    do {
        if (auto v = probe()) return v;
        std::this_thread::sleep_for(150ms);
    } while (Clock::now() < deadline);
    return std::nullopt;
}

// A click on the item opens the panel, placed by sway; a click elsewhere
// closes it; the item's menu (drawn by waybar) forces the fans to full speed
// and its Quit hands them back and ends the program.
TEST(WaylandDesktop, SwayWithWaybarsTrayOpensThePanelAndTheMenuDrivesTheFans) {
    if (::geteuid() != 0) GTEST_SKIP() << "the helper needs root";
    std::unique_ptr<SwaySession> sway;
    try {
        sway = std::make_unique<SwaySession>();
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no Wayland desktop: " << e.what();
    }
    const fs::path shots = fs::path(binDir()).parent_path() / "screenshots" / "sway";
    fs::create_directories(shots);
    const auto shot = [&](const char* name) {
        const std::string path = (shots / name).string();
        return sway->screenshot(path) ? QImage(QString::fromStdString(path)) : QImage();
    };

    Stack s(1, sway->busAddress());
    s.startDesktopApp({{"VentiqPreset", 0}, {"VentiqFontScalePercent", 100}}, sway->appEnvironment());
    const pid_t app = s.app().pid();

    const auto item = eventually<Box>(
        [&]() -> std::optional<Box> {
            const Box b = itemInBar(shot("item.png"));
            if (b.empty()) return std::nullopt;
            return b;
        },
        20s);
    ASSERT_TRUE(item) << "no tray item appeared in waybar";
    EXPECT_LE(item->right - item->left, 24) << "a square icon, not the wide menu-bar image";

    const auto panelShown = [&]() -> std::optional<SwaySession::Window> {
        for (const auto& w : sway->windows(app))
            if (w.width == panelWidth && w.height > 500) return w;
        return std::nullopt;
    };
    sway->click(item->centerX(), item->centerY());
    const auto panel = eventually<SwaySession::Window>(panelShown, 5s);
    ASSERT_TRUE(panel) << "the panel did not open";
    EXPECT_GE(panel->x, 0);
    EXPECT_GE(panel->y, 0);
    EXPECT_LE(panel->x + panel->width, 1280);
    EXPECT_LE(panel->y + panel->height, 800);
    std::this_thread::sleep_for(500ms);
    shot("panel-open.png");

    sway->click(100, 700);
    EXPECT_TRUE(eventually<bool>([&]() -> std::optional<bool> {
        if (panelShown()) return std::nullopt;
        return true;
    }, 5s)) << "a click elsewhere closes the panel";

    // The item's menu, which waybar draws.
    const auto openMenu = [&](const char* name) -> std::vector<Box> {
        // The pointer goes first, so that only the menu differs.
        sway->movePointer(item->centerX(), item->centerY());
        std::this_thread::sleep_for(1s);
        const QImage before = shot("before-menu.png");
        sway->click(item->centerX(), item->centerY(), 3);
        std::vector<Box> rows;
        eventually<bool>(
            [&]() -> std::optional<bool> {
                rows = menuRows(before, shot(name), 0, *item);
                if (rows.size() != menuRowCount) return std::nullopt;
                return true;
            },
            5s);
        return rows;
    };
    std::vector<Box> rows = openMenu("menu.png");
    ASSERT_EQ(rows.size(), menuRowCount);
    sway->click(rows[fullSpeedRow].centerX(), rows[fullSpeedRow].centerY());
    EXPECT_TRUE(s.waitFans(bothForcedAtMax, 6s)) << s.fans().dump();

    rows = openMenu("menu-again.png");
    ASSERT_EQ(rows.size(), menuRowCount);
    sway->click(rows.back().centerX(), rows.back().centerY());
    EXPECT_EQ(s.app().wait(10s), std::optional<int>(0)) << "Quit from the menu did not end the program";
    EXPECT_TRUE(s.waitFans(bothAutomatic, 1s)) << s.fans().dump();
}

// A bar that starts after the program (an autostart racing the panel):
// the program first shows its panel as a window, then the item appears as
// soon as the bar's tray is up, and the window goes.
TEST(WaylandDesktop, AnItemForATrayThatStartsLate) {
    if (::geteuid() != 0) GTEST_SKIP() << "the helper needs root";
    std::unique_ptr<SwaySession> sway;
    try {
        sway = std::make_unique<SwaySession>(false);
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no Wayland desktop: " << e.what();
    }
    const fs::path shots = fs::path(binDir()).parent_path() / "screenshots" / "sway";
    fs::create_directories(shots);
    Stack s(1, sway->busAddress());
    s.startDesktopApp({{"VentiqPreset", 0}, {"VentiqFontScalePercent", 100}}, sway->appEnvironment());
    const pid_t app = s.app().pid();
    const auto window = [&]() -> std::optional<SwaySession::Window> {
        for (const auto& w : sway->windows(app))
            if (w.width == panelWidth) return w;
        return std::nullopt;
    };
    ASSERT_TRUE(eventually<SwaySession::Window>(window, 20s)) << "no window without a tray";
    sway->screenshot((shots / "late-window.png").string());

    ASSERT_NO_THROW(sway->startBar());
    const auto item = eventually<Box>(
        [&]() -> std::optional<Box> {
            const std::string path = (shots / "late-item.png").string();
            const Box b = itemInBar(sway->screenshot(path) ? QImage(QString::fromStdString(path)) : QImage());
            if (b.empty()) return std::nullopt;
            return b;
        },
        10s);
    EXPECT_TRUE(item) << "the item did not appear in the late bar";
    EXPECT_TRUE(eventually<bool>([&]() -> std::optional<bool> {
        if (window()) return std::nullopt;
        return true;
    }, 5s)) << "the window stayed";
}

// Where two images differ inside a rectangle.
Box changed(const QImage& before, const QImage& after, const QRect& area) {
    Box box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) box.add(x, y);
    return box;
}

// GNOME's tray (the AppIndicator extension) opens the item's menu on a
// single click, whose Full Speed forces the fans; a double click opens the
// panel. One scenario: the shell alone takes tens of seconds to start.
TEST(WaylandDesktop, GnomeShellsTrayOpensTheMenuOnAClickAndThePanelOnADoubleClick) {
    if (::geteuid() != 0) GTEST_SKIP() << "the helper needs root";
    application();
    const fs::path shots = fs::path(binDir()).parent_path() / "screenshots" / "gnome";
    fs::create_directories(shots);
    std::unique_ptr<GnomeSession> gnome;
    try {
        gnome = std::make_unique<GnomeSession>();
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no GNOME desktop: " << e.what();
    }
    Stack s(1, gnome->busAddress());
    const auto shot = [&](const char* name) {
        const std::string path = (shots / name).string();
        return gnome->screenshot(path) ? QImage(QString::fromStdString(path)) : QImage();
    };
    // The top bar's right half, left of the system menu; the clock in the
    // middle changes by itself.
    constexpr int gnomeBar = 32;
    const QRect trayArea(800, 0, 1240 - 800, gnomeBar);

    std::this_thread::sleep_for(2s);
    const QImage bare = shot("desktop.png");
    AccessibleTree a11y(gnome->busAddress());
    std::vector<std::string> environment = gnome->appEnvironment();
    environment.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
    s.startDesktopApp({{"VentiqPreset", 0}, {"VentiqFontScalePercent", 100}}, environment);

    const auto item = eventually<Box>(
        [&]() -> std::optional<Box> {
            const Box b = changed(bare, shot("item.png"), trayArea);
            if (b.empty()) return std::nullopt;
            return b;
        },
        30s);
    ASSERT_TRUE(item) << "no tray item appeared in the top bar";

    std::this_thread::sleep_for(1s);
    gnome->movePointer(item->centerX(), item->centerY());
    std::this_thread::sleep_for(500ms);
    const QImage before = shot("before-menu.png");
    gnome->click(item->centerX(), item->centerY());
    std::vector<Box> rows;
    eventually<bool>(
        [&]() -> std::optional<bool> {
            rows = menuRows(before, shot("menu.png"), gnomeBar, *item);
            if (rows.size() != menuRowCount) return std::nullopt;
            return true;
        },
        10s);
    ASSERT_EQ(rows.size(), menuRowCount) << "a single click shows the menu";
    gnome->click(rows[fullSpeedRow].centerX(), rows[fullSpeedRow].centerY());
    EXPECT_TRUE(s.waitFans(bothForcedAtMax, 6s)) << s.fans().dump();

    std::this_thread::sleep_for(1s);
    gnome->click(item->centerX(), item->centerY(), 2);
    const bool panelShown = eventually<bool>(
        [&]() -> std::optional<bool> {
            for (const auto& w : a11y.windows())
                if (w.showing && w.find([](const AccessibleTree::Node& n) { return n.name == "Left Fan"; }))
                    return true;
            return std::nullopt;
        },
        // The nested shell on a busy two-core machine can take several
        // seconds before the new window shows up on the accessibility bus.
        15s).has_value();
    std::this_thread::sleep_for(500ms);
    shot("panel-open.png");
    EXPECT_TRUE(panelShown) << "a double click opens the panel";
}

}  // namespace
}  // namespace ventiq
