#pragma once
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "viewkit/TrayIconRenderer.h"

class QSystemTrayIcon;
class QWidget;

namespace ventiq {

class DropdownMenuPanel;
class FanController;
class TrayMenu;

// Owns the tray item, its menu and the panel it opens. The item shows a
// square fan icon with the control state as a mark; the speeds are in its
// tooltip and on the menu's first line. A click toggles the panel: on X11 a
// frameless popup under the item (at the pointer when the host does not say
// where the item is) that closes on any click outside; on Wayland, where a
// window cannot place itself, a frameless window the compositor places that
// closes when it loses activation. Without a tray after a grace period the
// panel becomes a small ordinary window, so the program never runs
// invisible; a tray that comes later still gets the item.
class StatusBarController final : public QObject {
public:
    struct Callbacks {
        std::function<void()> openMainWindow;
        std::function<void()> openPreferences;
        std::function<void()> quit;
        // The panel's temperature tooltips: see DropdownMenuPanel::recentRange.
        std::function<std::optional<std::pair<double, double>>(int tile)> recentRange;
        // The History… entries of the panel and the tray menu; without it
        // the menu has none and the panel's row does nothing.
        std::function<void()> openHistory;
    };
    // How the panel is hosted.
    enum class Host {
        popup,     // placed by the program, closed by a click outside
        floating,  // placed by the compositor, closed when it loses activation
        window,    // the ordinary window without a tray
    };
    struct Options {
        // How long to wait for a tray host before the window fallback.
        double trayWaitSeconds = 10;
        double trayPollSeconds = 0.5;
        // After the fallback the program keeps looking for a tray that
        // starts late (a panel racing the autostart), less often.
        double lateTrayPollSeconds = 2;
        // An activation this soon after a press closed the panel belongs to
        // that press: the closing click on the item itself.
        double closingClickSeconds = 0.5;
        // Whether a tray host is there; by default what Qt finds.
        std::function<bool()> trayAvailable;
        // Where the item is on screen; by default what the tray reports.
        std::function<QRect()> itemGeometry;
        // Whether windows are placed by the compositor rather than by the
        // program; by default true on Wayland.
        std::optional<bool> compositorPlaces;
        // The desktop's dark (true) or light (false) preference, absent
        // where unknown.
        std::function<std::optional<bool>()> prefersDark;
    };

    StatusBarController(FanController& ctrl, MainLoop& loop, NotificationCenter& notifications, Callbacks callbacks,
                        Options options);
    StatusBarController(FanController& ctrl, MainLoop& loop, NotificationCenter& notifications, Callbacks callbacks);
    ~StatusBarController() override;

    void togglePopover();
    void showPopover();
    void closePopover();
    // After a language or scale change: a new panel at the current scale.
    void rebuildPanel();
    // For other ways in (the session bus): shows the panel wherever it lives.
    void showPanel();
    void refreshDisplay();
    // The tray's activation: toggles, unless the press that caused it
    // already closed the popup.
    void itemActivated();

    bool isShown() const;
    bool isWindowFallback() const { return host_ == Host::window; }
    Host host() const { return host_; }
    DropdownMenuPanel* menuPanel() const { return menuPanel_; }
    // The popup, or the fallback window, that hosts the panel.
    QWidget* popover() const;
    QSystemTrayIcon* statusItem() const { return statusItem_.get(); }
    TrayMenu& trayMenu() const { return *trayMenu_; }
    // The item's icon at 22 points, as last drawn.
    const QImage& currentImage() const { return image_; }
    QString toolTip() const { return toolTip_; }
    // How often the panel was made: at start and on every rebuild.
    int panelBuilds() const { return panelBuilds_; }

    // Under the item (above it when the item is in the lower half of the
    // screen), else under the pointer, else the top-right corner; always
    // inside the available area.
    static QPoint popoverPosition(const QRect& item, const QSize& size, const QRect& available,
                                  std::optional<QPoint> pointer);

private:
    class Popup;
    friend class Popup;

    void setupPopover();
    void applyPopoverSize();
    void dataUpdated();
    void popoverDidClose();
    void pressedOutside(const QPoint& globalPos);
    void lostActivation();
    void openFromMenu();
    // The action, after closing the panel unless it is the fallback window.
    std::function<void()> closingFirst(const std::function<void()>& action) const;
    Host itemHost() const;
    void replaceHost(Host host);
    void pollForTray();
    void createTrayItem();
    void becomeWindow();
    QRect itemRect() const;
    bool trayAvailable() const;
    std::optional<double> screenHeight() const;

    FanController& ctrl_;
    MainLoop& loop_;
    NotificationCenter& notifications_;
    Callbacks callbacks_;
    Options options_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    std::unique_ptr<QWidget> popover_;
    DropdownMenuPanel* menuPanel_ = nullptr;
    ObserverToken dataObserver_;
    TimerHandle trayPoll_;
    TimePoint trayWaitStart_{};
    Host host_ = Host::popup;
    std::unique_ptr<TrayMenu> trayMenu_;
    // When a press that may have been on the item closed the panel; the
    // activation of that same press must not open it again, a later one must.
    std::optional<TimePoint> closedByItemPress_;
    bool showingFromActivation_ = false;
    QImage image_;
    // What image_ was drawn from; absent until the item needs it (again).
    std::optional<std::pair<TrayIconRenderer::Options, double>> drawnIcon_;
    QString toolTip_;
    int panelBuilds_ = 0;
    std::shared_ptr<StatusBarController*> self_;
};

}  // namespace ventiq
