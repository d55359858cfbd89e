/*
 * Hosts the dropdown panel for the tray item and decides how and where it appears. At construction
 * it picks a popup or a compositor-placed host, builds the tray menu, and either creates the tray
 * icon or polls for a tray. If polling waits too long, it falls back to an ordinary window. Tray
 * clicks run through itemActivated, togglePopover and showPopover, which rescale, refresh, size,
 * place and show the panel. Engine dataUpdated notifications refresh the icon, the tooltip and a
 * visible panel. Callbacks handed out or posted hold a weak_ptr to self_ and do nothing once the
 * controller is gone. pressedOutside and lostActivation record closedByItemPress_ so that the
 * item's own activation after a closing click does not reopen the panel.
 */
#include "menubar/StatusBarController.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <iostream>

#include "engine/FanController.h"
#include "menubar/DropdownMenuPanel.h"
#include "menubar/TrayMenu.h"
#include "settings/L10n.h"
#include "settings/UIScale.h"
#include "viewkit/Palette.h"
#include "viewkit/PanelStyle.h"
#include "viewkit/QtColor.h"
#include "viewkit/TrayIconRenderer.h"

namespace ventiq {

// The host of the panel: a frameless popup under the item, a frameless
// window the compositor places, or the small ordinary window when there is
// no tray.
class StatusBarController::Popup final : public QWidget {
public:
    // Every host except the plain window is translucent, so the masked rounded card shows no
    // square corners where transparency is composed.
    Popup(StatusBarController& owner, Host host) : QWidget(nullptr, flags(host)), owner_(owner), host_(host) {
        if (host != Host::window) setAttribute(Qt::WA_TranslucentBackground);
        setWindowTitle(QString::fromStdString(L10n::tr("app.name")));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        QPalette p = palette();
        p.setColor(QPalette::Window, qcolor(PanelStyle::background));
        setPalette(p);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // A Qt::Popup also receives presses outside its rectangle. These are reported so the owner
        // can tell whether the press landed on the tray item.
        if (!rect().contains(event->position().toPoint())) owner_.pressedOutside(event->globalPosition().toPoint());
        QWidget::mousePressEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // A window the compositor placed may end up where no outside click
        // reaches it; Escape always closes it.
        if (host_ != Host::window && event->key() == Qt::Key_Escape) {
            hide();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        // Only the compositor-placed host watches activation; the popup closes itself on an
        // outside press, and the fallback window stays open.
        if (event->type() != QEvent::ActivationChange || host_ != Host::floating) return;
        // Wayland's outside click: another surface took the focus.
        if (isActiveWindow())
            wasActive_ = true;
        else if (wasActive_ && isVisible())
            owner_.lostActivation();
    }
    void showEvent(QShowEvent* event) override {
        // The flag is cleared on each show, so a deactivation before the window has first become
        // active does not close it.
        wasActive_ = false;
        QWidget::showEvent(event);
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        // Runs for every hide, whether by Escape, the popup's own outside close or closePopover,
        // so hover is reset whatever closed the panel.
        owner_.popoverDidClose();
    }

private:
    // popup closes on an outside click; floating is a plain frameless window for the compositor to
    // place; window gets a normal frame and a fixed size.
    static Qt::WindowFlags flags(Host host) {
        switch (host) {
        case Host::popup: return Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
        case Host::floating: return Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
        case Host::window: break;
        }
        return Qt::Window | Qt::MSWindowsFixedSizeDialogHint;
    }

    StatusBarController& owner_;
    Host host_;
    bool wasActive_ = false;
};

StatusBarController::StatusBarController(FanController& ctrl, MainLoop& loop, NotificationCenter& notifications,
                                         Callbacks callbacks)
    : StatusBarController(ctrl, loop, notifications, std::move(callbacks), Options{}) {}

// self_ owns a pointer to this controller. Callbacks copy only weak references to it, which expire
// when the controller is destroyed.
StatusBarController::StatusBarController(FanController& ctrl, MainLoop& loop, NotificationCenter& notifications,
                                         Callbacks callbacks, Options options)
    : ctrl_(ctrl),
      loop_(loop),
      notifications_(notifications),
      callbacks_(std::move(callbacks)),
      options_(std::move(options)),
      self_(std::make_shared<StatusBarController*>(this)) {
    host_ = itemHost();
    popover_ = std::make_unique<Popup>(*this, host_);
    std::weak_ptr<StatusBarController*> weak = self_;
    // Wraps a member function into a callback that does nothing once the controller is destroyed.
    const auto call = [weak](void (StatusBarController::*method)()) {
        return [weak, method] {
            if (auto self = weak.lock()) ((**self).*method)();
        };
    };
    // The window entries close the panel before opening their window; History is offered only when
    // a callback for it exists.
    std::vector<TrayMenu::Entry> windows{{"trayMainWindow", closingFirst(callbacks_.openMainWindow)}};
    if (callbacks_.openHistory) windows.push_back({"historyOpen", closingFirst(callbacks_.openHistory)});
    windows.push_back({"preferences", closingFirst(callbacks_.openPreferences)});
    trayMenu_ = std::make_unique<TrayMenu>(
        ctrl_, call(&StatusBarController::openFromMenu), std::move(windows),
        [quit = callbacks_.quit] {
            if (quit) quit();
        });
    if (trayAvailable()) {
        createTrayItem();
    } else {
        // The wait is measured from here. With trayWaitSeconds ≤ 0, the immediate poll finds no
        // tray, sees the elapsed time is not below the wait, and switches to the window at once.
        trayWaitStart_ = loop_.clock().now();
        trayPoll_ = loop_.repeating(seconds(options_.trayPollSeconds), call(&StatusBarController::pollForTray));
        if (options_.trayWaitSeconds <= 0) pollForTray();
    }
    refreshDisplay();
    setupPopover();
    // The token is kept; resetting it in the destructor stops dataUpdated calls.
    dataObserver_ = notifications_.addObserver(Notifications::dataUpdated, [this] { dataUpdated(); });
}

StatusBarController::~StatusBarController() {
    // The poll and the observer stop before the hide, so neither pollForTray nor dataUpdated runs
    // during teardown.
    trayPoll_.cancel();
    dataObserver_.reset();
    if (popover_) popover_->hide();
}

StatusBarController::Host StatusBarController::itemHost() const {
    // An explicit compositorPlaces option wins; otherwise any platform name starting with
    // "wayland" counts as the compositor placing windows.
    const bool compositorPlaces = options_.compositorPlaces.value_or(
        QGuiApplication::platformName().startsWith(QLatin1String("wayland")));
    return compositorPlaces ? Host::floating : Host::popup;
}

void StatusBarController::createTrayItem() {
    statusItem_ = std::make_unique<QSystemTrayIcon>();
    QObject::connect(statusItem_.get(), &QSystemTrayIcon::activated, this,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         // A right click is the menu's, which the tray shows itself.
                         if (reason == QSystemTrayIcon::Trigger) itemActivated();
                     });
    statusItem_->setContextMenu(trayMenu_->menu());
    // Clearing the cached picture and tooltip makes refreshDisplay send both to the new item.
    drawnIcon_.reset();
    toolTip_.clear();
    refreshDisplay();
    statusItem_->show();
}

void StatusBarController::pollForTray() {
    // Once a tray appears, polling stops, the item is created, and a fallback window gives way to
    // the item's host.
    if (trayAvailable()) {
        trayPoll_.cancel();
        createTrayItem();
        if (isWindowFallback()) replaceHost(itemHost());
        return;
    }
    // Already in the window, or still within the wait: nothing to do. isWindowFallback keeps
    // becomeWindow to a single run.
    if (isWindowFallback() || loop_.clock().now() - trayWaitStart_ < seconds(options_.trayWaitSeconds)) return;
    becomeWindow();
}

void StatusBarController::replaceHost(Host host) {
    host_ = host;
    popover_->hide();
    // The panel is the old host's child and goes with it.
    menuPanel_ = nullptr;
    popover_ = std::make_unique<Popup>(*this, host);
    setupPopover();
}

void StatusBarController::becomeWindow() {
    std::cerr << "Ventiq: no system tray; showing the panel in a window" << std::endl;
    trayPoll_.cancel();
    std::weak_ptr<StatusBarController*> weak = self_;
    // The short poll is replaced by a slower one, so a tray that appears later still moves the
    // panel back under its item.
    trayPoll_ = loop_.repeating(seconds(options_.lateTrayPollSeconds), [weak] {
        if (auto self = weak.lock()) (*self)->pollForTray();
    });
    replaceHost(Host::window);
    showPopover();
}

void StatusBarController::itemActivated() {
    // A closing press on the item recorded within closingClickSeconds swallows this activation.
    // The record is cleared either way, so at most one activation is swallowed per press.
    const bool closingClick =
        closedByItemPress_ && loop_.clock().now() - *closedByItemPress_ <= seconds(options_.closingClickSeconds);
    closedByItemPress_.reset();
    if (closingClick) return;
    // The flag tells showPopover it may place the panel at the pointer. It is raised only for the
    // duration of the toggle.
    showingFromActivation_ = true;
    togglePopover();
    showingFromActivation_ = false;
}

void StatusBarController::pressedOutside(const QPoint& globalPos) {
    // The press that closes the popup may be on the item itself; its own
    // activation, if the tray still sends one, is that click's close, not a
    // new open. The tray may send none at all (the popup held the pointer),
    // so only an activation close in time counts as that press's.
    const QRect item = itemRect();
    if (item.isValid() && item.contains(globalPos))
        closedByItemPress_ = loop_.clock().now();
    else
        closedByItemPress_.reset();
}

void StatusBarController::lostActivation() {
    // Where the click went is not known on Wayland: it may have been the
    // item, whose activation follows at once.
    closedByItemPress_ = loop_.clock().now();
    closePopover();
}

bool StatusBarController::trayAvailable() const {
    // Options hooks replace the platform queries here and in itemRect.
    return options_.trayAvailable ? options_.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

QRect StatusBarController::itemRect() const {
    if (options_.itemGeometry) return options_.itemGeometry();
    // Without a tray item the rectangle is invalid, and callers fall back to the pointer or the
    // primary screen.
    return statusItem_ ? statusItem_->geometry() : QRect();
}

bool StatusBarController::isShown() const { return popover_ && popover_->isVisible(); }

QWidget* StatusBarController::popover() const { return popover_.get(); }

void StatusBarController::togglePopover() {
    // In the fallback window a click always shows and raises the window and never closes it.
    if (isShown() && !isWindowFallback())
        closePopover();
    else
        showPopover();
}

void StatusBarController::showPanel() { showPopover(); }

void StatusBarController::openFromMenu() {
    // The menu was where the pointer is, which is next to the item.
    showingFromActivation_ = true;
    showPopover();
    showingFromActivation_ = false;
}

std::function<void()> StatusBarController::closingFirst(const std::function<void()>& action) const {
    std::weak_ptr<StatusBarController*> weak = self_;
    return [weak, action] {
        // The panel is closed first, except in the fallback window. The action runs even after the
        // controller is gone.
        if (auto self = weak.lock(); self && !(*self)->isWindowFallback()) (*self)->closePopover();
        if (action) action();
    };
}

std::optional<double> StatusBarController::screenHeight() const {
    const QRect item = itemRect();
    // Uses the item's screen, else the primary screen; with no screen at all there is no height
    // for UIScale.
    const QScreen* screen = item.isValid() ? QGuiApplication::screenAt(item.center()) : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    return screen->availableGeometry().height();
}

void StatusBarController::setupPopover() {
    // Dropping the old panel before building the new one also drops its
    // observers, so only the current panel follows the engine.
    delete menuPanel_;
    menuPanel_ = new DropdownMenuPanel(ctrl_, loop_, notifications_);
    ++panelBuilds_;
    menuPanel_->onOpenMainWindow = closingFirst(callbacks_.openMainWindow);
    menuPanel_->onOpenHistory = closingFirst(callbacks_.openHistory);
    menuPanel_->onOpenPreferences = closingFirst(callbacks_.openPreferences);
    menuPanel_->recentRange = callbacks_.recentRange;
    menuPanel_->onQuit = [quit = callbacks_.quit] {
        if (quit) quit();
    };
    popover_->layout()->addWidget(menuPanel_);
    // A provisional size; applyPopoverSize switches to the panel's preferred height right after.
    popover_->setFixedSize(qRound(PanelStyle::cardWidth()), qRound(PanelStyle::expectedHeight(0)));
    applyPopoverSize();
}

void StatusBarController::applyPopoverSize() {
    if (!menuPanel_) return;
    const QSize wanted(qRound(PanelStyle::cardWidth()), menuPanel_->preferredHeight());
    // The size and mask are touched only when the wanted size changes, so repeated data updates do
    // not redo them.
    if (popover_->size() != wanted) {
        popover_->setFixedSize(wanted);
        if (!isWindowFallback()) {
            // Rounded corners where the desktop composes transparency, and
            // the same shape cut out where it does not.
            const double r = PanelStyle::z(PanelStyle::base::cornerRadius);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(wanted)), r, r);
            popover_->setMask(QRegion(shape.toFillPolygon().toPolygon()));
        }
    }
    std::weak_ptr<StatusBarController*> weak = self_;
    // Posted and guarded twice, because the controller or its panel may be gone by the time it
    // runs.
    loop_.post([weak] {
        if (auto self = weak.lock(); self && (*self)->menuPanel_) (*self)->menuPanel_->syncHover();
    });
}

void StatusBarController::showPopover() {
    const int before = UIScale::panelPercent();
    UIScale::refreshPanel(screenHeight());
    // The panel is rebuilt only when the scale percentage actually changed for this screen.
    if (UIScale::panelPercent() != before) setupPopover();
    menuPanel_->resetHover();
    menuPanel_->updateContent();
    applyPopoverSize();

    const QRect item = itemRect();
    const QScreen* screen = item.isValid() ? QGuiApplication::screenAt(item.center()) : nullptr;
    if (!screen) screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    // With no screen found, a 1280×800 area at the origin is assumed.
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // On Wayland the compositor places the window and the pointer is not
    // known; the fallback window stays where the user moved it.
    if (host_ == Host::popup || (host_ == Host::window && !popover_->isVisible())) {
        const std::optional<QPoint> pointer =
            showingFromActivation_ ? std::optional<QPoint>(QCursor::pos()) : std::nullopt;
        popover_->move(popoverPosition(item, popover_->size(), available, pointer));
    }
    popover_->show();
    popover_->raise();
    popover_->activateWindow();
    std::weak_ptr<StatusBarController*> weak = self_;
    loop_.post([weak] {
        if (auto self = weak.lock(); self && (*self)->menuPanel_) (*self)->menuPanel_->syncHover();
    });
}

void StatusBarController::closePopover() {
    if (popover_) popover_->hide();
}

void StatusBarController::popoverDidClose() {
    if (menuPanel_) menuPanel_->resetHover();
}

void StatusBarController::rebuildPanel() {
    if (isShown() && !isWindowFallback()) closePopover();
    UIScale::refreshPanel(screenHeight());
    setupPopover();
    trayMenu_->retranslate();
    refreshDisplay();
}

void StatusBarController::dataUpdated() {
    refreshDisplay();
    if (isShown() && menuPanel_) {
        menuPanel_->updateContent();
        applyPopoverSize();
    }
}

void StatusBarController::refreshDisplay() {
    const ControlState::Kind state = ctrl_.controlState().kind();
    TrayIconRenderer::Options options;
    // Without a preference the bar is treated as dark. A failed state marks the icon as failed,
    // active or applying marks it as forced, and anything else leaves it unmarked.
    options.darkBar = (options_.prefersDark ? options_.prefersDark() : std::nullopt).value_or(true);
    options.mark = state == ControlState::Kind::failed ? TrayIconRenderer::Mark::failed
                   : state == ControlState::Kind::active || state == ControlState::Kind::applying
                       ? TrayIconRenderer::Mark::forced
                       : TrayIconRenderer::Mark::none;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpr = screen ? std::max(1.0, screen->devicePixelRatio()) : 1.0;
    const QString tip =
        QString::fromStdString(L10n::tr("app.name")) + "\n" + TrayMenu::speedsLine(ctrl_, true);
    trayMenu_->update();

    // The picture follows from the options and the ratio alone, so it is
    // drawn only when they change, not on every engine tick; and trays copy
    // the icon over the bus or the X connection on every change, so an
    // unchanged one is not sent again.
    const bool imageChanged = !drawnIcon_ || drawnIcon_->first != options || drawnIcon_->second != dpr;
    if (imageChanged) {
        drawnIcon_ = {options, dpr};
        // The cached image is drawn at 22 logical pixels times the device pixel ratio. The tray
        // itself receives the icon built from the options.
        image_ = TrayIconRenderer::render(22, dpr, options);
    }
    const bool tipChanged = tip != toolTip_;
    toolTip_ = tip;
    // Without a tray item the picture and tooltip are still cached, so they are ready when an item
    // is created.
    if (!statusItem_) return;
    if (imageChanged) statusItem_->setIcon(TrayIconRenderer::icon(options));
    if (tipChanged) statusItem_->setToolTip(toolTip_);
}

QPoint StatusBarController::popoverPosition(const QRect& item, const QSize& size, const QRect& available,
                                            std::optional<QPoint> pointer) {
    QPoint at;
    if (item.isValid()) {
        const bool itemAtBottom = item.center().y() > available.center().y();
        // Example: an item at (1000, 0) sized 24×24 on a 1920×1080 area with a 300×500 panel gives
        // x = 1000 + 12 - 150 = 862. The item is in the top half, so y = 23 + 1 = 24, just below
        // the item.
        at = QPoint(item.x() + item.width() / 2 - size.width() / 2, itemAtBottom ? item.top() - size.height() : item.bottom() + 1);
    } else if (pointer) {
        const bool pointerAtBottom = pointer->y() > available.center().y();
        at = QPoint(pointer->x() - size.width() / 2, pointerAtBottom ? pointer->y() - size.height() : pointer->y());
    } else {
        // With neither an item nor a pointer, the panel goes to the top-right corner of the
        // available area.
        at = QPoint(available.right() + 1 - size.width(), available.top());
    }
    // The max keeps the clamp range valid when the panel is larger than the area, pinning it to
    // the left or top edge.
    at.setX(std::clamp(at.x(), available.left(), std::max(available.left(), available.right() + 1 - size.width())));
    at.setY(std::clamp(at.y(), available.top(), std::max(available.top(), available.bottom() + 1 - size.height())));
    return at;
}

}  // namespace ventiq
