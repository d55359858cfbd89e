#pragma once
#include <QWidget>
#include <cstdint>
#include <optional>

#include "platform/NotificationCenter.h"
#include "windows/history/HistoryWindowContext.h"

class QLabel;

namespace ventiq {

class HistoryChartView;
class SegmentedControl;

// The History window's content: the span chooser, the temperatures and the
// fan speeds over one time axis, and a note on what is kept. While it can be
// seen it follows every update; hidden, it costs nothing.
class HistoryView : public QWidget {
public:
    enum class Range { tenMinutes, hour, day };

    explicit HistoryView(const HistoryWindowContext& context, QWidget* parent = nullptr);
    ~HistoryView() override;

    Range range() const { return range_; }
    void setRange(Range range);
    // Reads the store again up to the clock's now.
    void refresh();

    HistoryChartView* temperatures() const { return temps_; }
    HistoryChartView* fans() const { return fans_; }
    SegmentedControl* rangeControl() const { return rangeControl_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void relayout();

    HistoryWindowContext context_;
    Range range_ = Range::hour;
    // What the charts were last read from: the span, the newest sample (for
    // a day, the newest minute: a day's chart moves once a minute) and the
    // number of events. Updates and showing the window read again only when
    // it changed.
    struct Loaded {
        Range range;
        int64_t newestMs;
        size_t events;
        bool operator==(const Loaded&) const = default;
    };
    Loaded current() const;
    std::optional<Loaded> loaded_;
    QLabel* title_;
    QLabel* note_;
    SegmentedControl* rangeControl_;
    HistoryChartView* temps_;
    HistoryChartView* fans_;
    ObserverToken dataObserver_;
};

}  // namespace ventiq
