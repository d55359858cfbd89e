/*
 * Keeps one shared main window, built lazily by show() from the context stored through
 * setContext(), and sizes it to its content's desired height, held between minWindowHeight and the
 * screen's available height. When the content's layout changes, refit() resizes the window,
 * animating the height while the top edge stays put. It leaves the window alone if the user has
 * resized it, unless forced. Two event filters start and stop the content's live sensor list: one
 * on the widget for close, hide and minimise, and one on the native window handle for exposure.
 */
#include "windows/main/MainWindowController.h"

#include <QApplication>
#include <QEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

#include "settings/L10n.h"
#include "settings/UIScale.h"
#include "viewkit/Palette.h"
#include "viewkit/QtColor.h"
#include "windows/main/MainContentView.h"

namespace ventiq {

namespace {

// A function-local static, so the context exists before any caller touches it; setContext()
// overwrites it by copy, and show() reads it only when it creates a controller.
MainWindowContext& appContext() {
    static MainWindowContext context;
    return context;
}

// Returned by reference so show() can store a new controller and the destructor can reset it to
// null.
MainWindowController*& sharedController() {
    static MainWindowController* controller = nullptr;
    return controller;
}

// Duration of the animated height change in refit().
constexpr int refitMs = 220;

}  // namespace

void MainWindowController::setContext(const MainWindowContext& context) { appContext() = context; }

MainWindowController* MainWindowController::shared() { return sharedController(); }

void MainWindowController::show() {
    MainWindowController*& shared = sharedController();
    if (!shared) {
        // Without an engine no window is built, and show() silently does nothing until
        // setContext() supplies one.
        if (!appContext().engine) return;
        shared = new MainWindowController(appContext());
    }
    QWidget* window = shared->window();
    // Clears only the minimised bit, so other state such as maximised survives the restore.
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    // The native handle exists only once the widget has been shown, so the exposure filter is
    // installed here rather than in the constructor; watchingHandle_ keeps it from being installed
    // twice.
    shared->watchWindowHandle();
    // A closed window skipped the engine's refreshes.
    shared->content()->updateUI();
    shared->content()->startLive();
}

void MainWindowController::rebuildIfOpen() {
    MainWindowController*& shared = sharedController();
    if (!shared) return;
    const bool wasVisible = shared->window()->isVisible();
    shared->window()->hide();
    // The destructor stops the live list and nulls the shared pointer, so the show() below builds
    // a fresh controller, with fresh texts, from the stored context.
    delete shared;
    if (wasVisible) show();
}

// Deleting null does nothing, and the destructor clears the shared pointer, so repeated calls are
// harmless.
void MainWindowController::destroyShared() { delete sharedController(); }

double MainWindowController::maxContentHeight(std::optional<double> screenVisibleHeight) {
    // Never below minWindowHeight: if the screen offers only 400, the limit is still 520, and the
    // window may then exceed the screen.
    return std::max(UIScale::availableHeight(screenVisibleHeight), double(minWindowHeight));
}

double MainWindowController::fittedHeight(double desired, std::optional<double> screenVisibleHeight) {
    // With an available height of 900: desired 700 gives 700, desired 300 is raised to 520, and
    // desired 1200 is cut to 900.
    return std::min(maxContentHeight(screenVisibleHeight), std::max(desired, double(minWindowHeight)));
}

MainWindowController::MainWindowController(const MainWindowContext& context)
    : context_(context), window_(std::make_unique<QWidget>()) {
    content_ = new MainContentView(context_, window_.get());
    // At this point the window has no native handle, so screenHeight() uses the context's function
    // or the primary screen.
    const int h = int(std::lround(fittedHeight(content_->desiredHeight(), screenHeight())));

    window_->setWindowTitle(QString::fromStdString(L10n::tr("app.name")));
    window_->setMinimumSize(minWindowWidth, minWindowHeight);
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, qcolor(Palette::windowBg));
    window_->setPalette(palette);
    window_->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    window_->resize(defaultWindowWidth, h);
    content_->resize(defaultWindowWidth, h);
    content_->relayout();
    // Hooked up only after the first relayout, so building the content does not trigger a refit;
    // refits from layout changes are never forced, so a user-chosen height is kept.
    content_->onLayoutChanged = [this] { refit(true, false); };
    // Baseline for telling automatic heights from user resizes in refit().
    lastAutoHeight_ = h;

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // Centred on the primary screen, but the top is never placed above the available area when
        // the window is taller than that area.
        window_->move(available.center().x() - defaultWindowWidth / 2,
                      std::max(available.top(), available.center().y() - h / 2));
    }
    window_->installEventFilter(this);
}

MainWindowController::~MainWindowController() {
    // Stops the animation before window_ is destroyed after this body, since the animation targets
    // the window's geometry.
    if (animation_) animation_->stop();
    if (content_) content_->stopLive();
    if (window_) window_->removeEventFilter(this);
    if (sharedController() == this) sharedController() = nullptr;
}

std::optional<double> MainWindowController::screenHeight() const {
    // An injected height takes precedence over any real screen, so tests get fixed numbers.
    if (context_.screenVisibleHeight) return context_.screenVisibleHeight();
    QScreen* screen = window_ && window_->windowHandle() ? window_->windowHandle()->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    return screen->availableGeometry().height();
}

bool MainWindowController::isAnimating() const {
    return animation_ && animation_->state() == QAbstractAnimation::Running;
}

void MainWindowController::refit(bool animated, bool force) {
    if (!window_) return;
    const double f = std::round(fittedHeight(content_->desiredHeight(), screenHeight()));
    QRect current = window_->geometry();
    // A running animation's end value counts as the current geometry, so a retarget continues from
    // where the window was heading. Stopping it deletes it through DeleteWhenStopped, and the
    // QPointer then reads null.
    if (isAnimating()) {
        current = animation_->endValue().toRect();
        animation_->stop();
    }
    const double c = current.height();
    // User-resize check: with lastAutoHeight_ 600 and the window dragged to 650, the gap is 50 ≥
    // 2, so nothing changes. lastAutoHeight_ is also left as it is, so later unforced refits keep
    // skipping.
    if (!force && std::abs(c - lastAutoHeight_) >= 2) return;

    // The top edge stays where it is; the window stays on its screen.
    QRect target(current.x(), current.y(), current.width(), int(f));
    QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        // The bottom is pulled in first and then the top, so when the window is taller than the
        // screen its top edge wins and the bottom overflows.
        if (target.bottom() > available.bottom()) target.moveBottom(available.bottom());
        if (target.top() < available.top()) target.moveTop(available.top());
    }
    // Differences of half a pixel or less neither animate nor set the geometry.
    if (std::abs(f - c) > 0.5) {
        if (animated && window_->isVisible()) {
            // Owned by the controller as parent; animation_ is a QPointer, so it becomes null once
            // the animation deletes itself when it ends.
            auto* animation = new QPropertyAnimation(window_.get(), "geometry", this);
            animation->setDuration(refitMs);
            animation->setEasingCurve(QEasingCurve::InOutQuad);
            animation->setStartValue(current);
            animation->setEndValue(target);
            animation_ = animation;
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        } else {
            window_->setGeometry(target);
        }
    }
    // Recorded even when no resize happened, so a forced refit also resets the user-resize
    // baseline.
    lastAutoHeight_ = f;
}

// Safe to call on every show(): the filter goes on the handle at most once, and not at all while
// no handle exists.
void MainWindowController::watchWindowHandle() {
    if (watchingHandle_) return;
    if (QWindow* handle = window_->windowHandle()) {
        handle->installEventFilter(this);
        watchingHandle_ = true;
    }
}

bool MainWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_.get()) {
        switch (event->type()) {
        case QEvent::Close:
        case QEvent::Hide:
            // Closing or hiding stops the live list; it restarts only through show(), a restore
            // from minimised, or a new exposure.
            content_->stopLive();
            break;
        case QEvent::WindowStateChange:
            if (window_->isMinimized()) content_->stopLive();
            else if (window_->isVisible()) content_->startLive();
            break;
        default:
            break;
        }
    } else if (window_->windowHandle() && watched == window_->windowHandle() && event->type() == QEvent::Expose) {
        // Fully covered or off-screen windows are not exposed; the list only
        // runs while someone can see it.
        if (window_->windowHandle()->isExposed() && !window_->isMinimized()) content_->startLive();
        else content_->stopLive();
    }
    // Only observes and never consumes events, so the window still handles each one normally.
    return QObject::eventFilter(watched, event);
}

}  // namespace ventiq
