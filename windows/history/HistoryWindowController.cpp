#include "windows/history/HistoryWindowController.h"

#include <QCoreApplication>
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

std::unique_ptr<HistoryWindowController>& sharedController() {
    static std::unique_ptr<HistoryWindowController> controller;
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

HistoryWindowController::~HistoryWindowController() = default;

void HistoryWindowController::setContext(const HistoryWindowContext& context) { appContext() = context; }

HistoryWindowController* HistoryWindowController::shared() { return sharedController().get(); }

void HistoryWindowController::show() {
    auto& shared = sharedController();
    if (!shared) {
        if (!appContext().store) return;
        shared = std::make_unique<HistoryWindowController>(appContext());
        // Widgets must go before the application object does.
        static bool endsWithApplication = false;
        if (!endsWithApplication && QCoreApplication::instance()) {
            endsWithApplication = true;
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                             QCoreApplication::instance(), [] { sharedController().reset(); });
        }
    }
    QWidget* window = shared->window();
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void HistoryWindowController::rebuildIfOpen() {
    auto& shared = sharedController();
    if (!shared) return;
    const bool wasVisible = shared->window()->isVisible();
    shared.reset();
    if (wasVisible) show();
}

}  // namespace ventiq
