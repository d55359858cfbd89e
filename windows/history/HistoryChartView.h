#pragma once
#include <QColor>
#include <QPolygonF>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "history/HistoryStore.h"

namespace ventiq {

// One chart of the History window: lines over a time span, self-drawn in the
// dark look. Ticks are drawn as they were read; minutes as their mean with a
// faint band from minimum to maximum. A value not read, or a pause in the
// record, breaks the line: nothing is drawn where nothing was measured.
// Events sit as marks on the time axis and show their text on hover. Time
// runs from right to left when the layout direction is right-to-left.
class HistoryChartView : public QWidget {
public:
    struct Series {
        QString name;
        QColor color;
        bool dashed = false;
        std::function<float(const HistorySample&)> tick;
        std::function<HistoryStats(const HistoryMinute&)> minute;
    };
    struct Mark {
        int64_t timeMs = 0;
        QString text;
    };

    explicit HistoryChartView(QWidget* parent = nullptr);

    void setTitle(const QString& title) { title_ = title; }
    void setSeries(std::vector<Series> series) { series_ = std::move(series); }
    // Shown values from stored ones (°C to °F) and their axis labels.
    void setValueFormat(std::function<double(double)> convert, std::function<QString(double)> label);
    // A floor for the value axis' top, so a quiet chart is not all noise.
    void setMinimumSpan(double low, double high);
    // Whether this chart writes the times under its axis.
    void setShowsTimes(bool shows) { showsTimes_ = shows; }
    void setEmptyText(const QString& text) { emptyText_ = text; }

    // Reads the span [startMs, endMs] from the store: ticks, or minutes when
    // minutes is true.
    void load(const HistoryStore& store, int64_t startMs, int64_t endMs, bool minutes, std::vector<Mark> marks);

    // What load() made of the store, for tests: per series, the lines drawn
    // (one polygon per unbroken stretch) in widget coordinates.
    const std::vector<std::vector<QPolygonF>>& lines() const { return lines_; }
    const std::vector<Mark>& marks() const { return marks_; }
    // Where a time lies across the plot, in widget coordinates.
    double xOf(int64_t timeMs) const;
    double yOf(double shown) const;
    QRectF plotRect() const;
    double valueTop() const { return top_; }
    double valueBottom() const { return bottom_; }
    // The text of the event mark nearest x on the time axis, within a few points.
    QString markTextNear(double x) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void place();

    QString title_;
    QString emptyText_;
    std::vector<Series> series_;
    std::function<double(double)> convert_ = [](double v) { return v; };
    std::function<QString(double)> label_ = [](double v) { return QString::number(v); };
    double minLow_ = 0, minHigh_ = 1;
    bool showsTimes_ = true;

    // The data as loaded, in stored units: per series, per stretch, points
    // of (time, mean, min, max).
    struct Point {
        int64_t t;
        float mean, min, max;
    };
    std::vector<std::vector<std::vector<Point>>> data_;
    std::vector<Mark> marks_;
    int64_t startMs_ = 0, endMs_ = 1;
    bool minutes_ = false;
    double bottom_ = 0, top_ = 1, step_ = 1;
    // Cached geometry of the lines and bands, rebuilt on load and resize.
    std::vector<std::vector<QPolygonF>> lines_;
    // Per series, one bar per pixel column from the minutes' minimum to maximum.
    std::vector<std::vector<QRectF>> bands_;
};

}  // namespace ventiq
