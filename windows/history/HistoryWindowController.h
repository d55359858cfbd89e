#pragma once
#include <memory>

#include "windows/history/HistoryWindowContext.h"

class QWidget;

namespace ventiq {

class HistoryView;

// The History window: one per application, made on first use and kept, so
// the chosen span survives closing it. A closed window reads nothing.
class HistoryWindowController {
public:
    static constexpr int defaultWidth = 900;
    static constexpr int defaultHeight = 640;
    static constexpr int minWidth = 640;
    static constexpr int minHeight = 460;

    explicit HistoryWindowController(const HistoryWindowContext& context);
    ~HistoryWindowController();

    static void setContext(const HistoryWindowContext& context);
    static HistoryWindowController* shared();
    // Brings the window forward, creating it on first use.
    static void show();
    // After a language change: a new window with new texts, shown again only
    // if the old one was visible.
    static void rebuildIfOpen();
    // Ends the window with its controller; the application calls it before
    // its application object goes, since a window that outlives it crashes
    // the exit.
    static void destroyShared();

    QWidget* window() const { return window_.get(); }
    HistoryView* content() const { return content_; }

private:
    std::unique_ptr<QWidget> window_;
    HistoryView* content_;
};

}  // namespace ventiq
