/*
 * Keeps a single History window per application behind a function-local pointer. setContext stores
 * the application's context, and show builds the controller from it on the first call and brings
 * the window forward. rebuildIfOpen and destroyShared delete the controller, and the destructor
 * clears the shared pointer, so later calls start afresh.
 */
#include "windows/history/HistoryWindowController.h"

#include <QVBoxLayout>
#include <QWidget>

#include "settings/L10n.h"
#include "windows/history/HistoryView.h"

namespace ventiq {

namespace {

HistoryWindowContext& appContext() {
    static HistoryWindowContext context;
    return context;
}

// Ended by destroyShared() while the application object still exists; the
// exit handlers must find nothing to destroy.
HistoryWindowController*& sharedController() {
    static HistoryWindowController* controller = nullptr;
    return controller;
}

}  // namespace

HistoryWindowController::HistoryWindowController(const HistoryWindowContext& context)
    : window_(std::make_unique<QWidget>()) {
    window_->setWindowTitle(QString::fromStdString(L10n::tr("historyTitle")));
    window_->setMinimumSize(minWidth, minHeight);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    content_ = new HistoryView(context, window_.get());
    layout->addWidget(content_);
    window_->resize(defaultWidth, defaultHeight);
}

HistoryWindowController::~HistoryWindowController() {
    if (sharedController() == this) sharedController() = nullptr;
}

void HistoryWindowController::setContext(const HistoryWindowContext& context) { appContext() = context; }

HistoryWindowController* HistoryWindowController::shared() { return sharedController(); }

void HistoryWindowController::show() {
    HistoryWindowController*& shared = sharedController();
    if (!shared) {
        // Without a store no window is made and nothing is shown.
        if (!appContext().store) return;
        shared = new HistoryWindowController(appContext());
    }
    QWidget* window = shared->window();
    // Clears only the minimized flag and keeps the others, such as maximized.
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void HistoryWindowController::rebuildIfOpen() {
    HistoryWindowController* shared = sharedController();
    if (!shared) return;
    const bool wasVisible = shared->window()->isVisible();
    delete shared;
    // The new controller is built from the current context, so its texts are looked up again.
    if (wasVisible) show();
}

void HistoryWindowController::destroyShared() { delete sharedController(); }

}  // namespace ventiq
