#pragma once
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;

namespace ventiq {

class FanController;

// The tray item's menu. Under a StatusNotifierItem host it is exported over
// the session bus and drawn by the host: GNOME's tray opens it on a single
// click, every tray on a right click. From the top: a line with both fan
// speeds (and the temperature the menu bar shows), the panel, the three
// presets as a radio group, the windows, Quit.
class TrayMenu {
public:
    // A window the menu opens: its text key and how to open it.
    struct Entry {
        const char* textKey;
        std::function<void()> open;
    };

    TrayMenu(FanController& ctrl, std::function<void()> openPanel, std::vector<Entry> windows,
             std::function<void()> quit);
    ~TrayMenu();
    TrayMenu(const TrayMenu&) = delete;
    TrayMenu& operator=(const TrayMenu&) = delete;

    QMenu* menu() const { return menu_.get(); }
    // The speeds line and the checked preset, from the engine. The host is
    // sent only what changed.
    void update();
    // After a language change: every text again, and the direction.
    void retranslate();

    // Both speeds, then the temperature when asked for ("—" without a
    // reading): the menu's first line and the item's tooltip.
    static QString speedsLine(const FanController& ctrl, bool withTemperature);

private:
    FanController& ctrl_;
    std::unique_ptr<QMenu> menu_;
    QAction* speeds_ = nullptr;
    QAction* openPanel_ = nullptr;
    std::array<QAction*, 3> presets_{};
    std::vector<std::pair<QAction*, const char*>> windows_;
    QAction* quit_ = nullptr;
};

}  // namespace ventiq
