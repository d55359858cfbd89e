/*
 * Draws a time chart as a QWidget. load reads ticks, or per-minute statistics, from a HistoryStore
 * into per-series stretches that break at gaps and missing values, and it sets a value axis of
 * round steps. place then turns the stretches into pixel-column polylines and minute bands, cached
 * for paintEvent. xOf, yOf and plotRect map time and shown values into the plot and mirror it in
 * right-to-left layout. place runs again on resize because the cache is in pixels, and both mouse
 * moves and tooltip events show the text of marks near the pointer.
 */
#include "windows/history/HistoryChartView.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "viewkit/Fonts.h"
#include "viewkit/Palette.h"
#include "viewkit/QtColor.h"
#include "viewkit/ViewHelpers.h"

namespace ventiq {

namespace {

// Width kept for the value labels on the reading side; sideMargin pads the other side.
constexpr double valueLabelWidth = 48;
constexpr double sideMargin = 12;
constexpr double headerHeight = 26;
constexpr double timeLabelHeight = 20;
// How far, in pixels, the pointer may be from a mark's x for that mark's text to show.
constexpr double markReach = 5;

// 1, 2 or 5 times a power of ten, at least raw.
double niceStep(double raw) {
    // Zero, negative and NaN ranges all yield 1, so the axis never gets a zero step.
    if (!(raw > 0)) return 1;
    // Example: raw 10.5 gives power 10, where 1×10 falls short and 2×10 = 20 becomes the step. Raw
    // 0.3 gives power 0.1 and step 0.5.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) return m * power;
    // Reached only if rounding makes 10×power fall just below raw.
    return 10 * power;
}

// Time-axis labels every so often, for the span shown.
int64_t timeStepMs(int64_t spanMs) {
    // For the window's spans, 10 minutes gets labels every 2 minutes, an hour every 10 minutes and
    // a day every 3 hours.
    if (spanMs <= 15 * HistoryStore::minuteMs) return 2 * HistoryStore::minuteMs;
    if (spanMs <= 2 * HistoryStore::hourMs) return 10 * HistoryStore::minuteMs;
    return 3 * HistoryStore::hourMs;
}

}  // namespace

// Tracking lets mouseMoveEvent run without a pressed button, which the hover text needs.
HistoryChartView::HistoryChartView(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void HistoryChartView::setValueFormat(std::function<double(double)> convert, std::function<QString(double)> label) {
    convert_ = std::move(convert);
    label_ = std::move(label);
}

void HistoryChartView::setMinimumSpan(double low, double high) {
    minLow_ = low;
    minHigh_ = high;
}

void HistoryChartView::load(const HistoryStore& store, int64_t startMs, int64_t endMs, bool minutes,
                            std::vector<Mark> marks) {
    startMs_ = startMs;
    // The span is at least one millisecond wide, so xOf never divides by zero.
    endMs_ = std::max(endMs, startMs + 1);
    minutes_ = minutes;
    marks_ = std::move(marks);
    // One stretch list per series, so setSeries must come before load; series set later have no
    // data until the next load.
    data_.assign(series_.size(), {});

    auto addPoint = [this](size_t s, bool breakBefore, const Point& p) {
        auto& stretches = data_[s];
        const bool present = HistoryValue::present(p.mean);
        // A missing value opens a stretch it never fills, so the next present point starts apart
        // from the last one. The empty stretches are removed below.
        if (breakBefore || !present || stretches.empty()) stretches.emplace_back();
        if (present) stretches.back().push_back(p);
    };
    if (minutes) {
        // A minute is drawn at its middle.
        for (const HistoryMinute& m : store.minutesSince(startMs)) {
            for (size_t s = 0; s < series_.size(); ++s) {
                const HistoryStats st = series_[s].minute(m);
                addPoint(s, m.gapBefore, {m.timeMs + HistoryStore::minuteMs / 2, st.mean, st.min, st.max});
            }
        }
    } else {
        const auto& ring = store.samples();
        // Covers samples from the first at startMs up to endMs_ inclusive. A tick carries one
        // value, so its min, mean and max are equal.
        for (size_t i = store.firstSampleAt(startMs); i < ring.size() && ring[i].timeMs <= endMs_; ++i) {
            for (size_t s = 0; s < series_.size(); ++s) {
                const float v = series_[s].tick(ring[i]);
                addPoint(s, ring[i].gapBefore, {ring[i].timeMs, v, v, v});
            }
        }
    }
    // Drops the stretches left empty by missing values.
    for (auto& stretches : data_)
        stretches.erase(std::remove_if(stretches.begin(), stretches.end(), [](const auto& st) { return st.empty(); }),
                        stretches.end());

    // Starting from the minimum span keeps that range on the axis in every case. The bounds are in
    // shown units, after convert_.
    double lo = minLow_, hi = minHigh_;
    for (const auto& stretches : data_)
        for (const auto& stretch : stretches)
            for (const Point& p : stretch) {
                lo = std::min({lo, convert_(p.min), convert_(p.mean)});
                hi = std::max({hi, convert_(p.max), convert_(p.mean)});
            }
    // Four steps across the range, widened outward to whole steps. Example: shown values 30..72
    // give raw 10.5, step 20, bottom 20 and top 80.
    step_ = niceStep((hi - lo) / 4);
    bottom_ = std::floor(lo / step_) * step_;
    top_ = std::ceil(hi / step_) * step_;
    // Happens only when low equals high on a multiple of the step. One step of room keeps yOf from
    // dividing by zero.
    if (top_ <= bottom_) top_ = bottom_ + step_;
    // The geometry depends on the axis just set, so place runs after it.
    place();
    update();
}

QRectF HistoryChartView::plotRect() const {
    // Without time labels only an 8 px foot is kept. The bottom never rises above the header, so
    // the plot always keeps at least 1 px of height.
    const double bottom = height() - (showsTimes_ ? timeLabelHeight : 8);
    const double left = layoutDirection() == Qt::RightToLeft ? sideMargin : valueLabelWidth;
    const double right = width() - (layoutDirection() == Qt::RightToLeft ? valueLabelWidth : sideMargin);
    return QRectF(QPointF(left, headerHeight), QPointF(right, std::max(bottom, headerHeight + 1)));
}

double HistoryChartView::xOf(int64_t timeMs) const {
    const QRectF plot = plotRect();
    // Fraction of the span. In right-to-left layout it is measured from the plot's right edge.
    const double f = static_cast<double>(timeMs - startMs_) / static_cast<double>(endMs_ - startMs_);
    return layoutDirection() == Qt::RightToLeft ? plot.right() - f * plot.width() : plot.left() + f * plot.width();
}

double HistoryChartView::yOf(double shown) const {
    const QRectF plot = plotRect();
    // Maps linearly, from bottom_ at the plot's foot to top_ at its top. Values outside that range
    // land outside the plot and are clipped when drawn.
    return plot.bottom() - (shown - bottom_) / (top_ - bottom_) * plot.height();
}

void HistoryChartView::place() {
    // Rebuilt from scratch. It depends on the size and the axis, so both load and resize call it.
    lines_.assign(data_.size(), {});
    bands_.assign(data_.size(), {});
    // A day of ticks is far more points than the plot has pixels: each pixel
    // column keeps its first, lowest, highest and last point, which draws
    // the same line at a fraction of the cost.
    auto addColumn = [](QPolygonF& out, const QPointF& first, const QPointF& low, const QPointF& high,
                        const QPointF& last) {
        out << first;
        // Whichever of low and high lies further left goes first, so the polyline keeps moving in
        // x. A point equal to the one before it is skipped.
        if (low.x() <= high.x()) {
            if (low != first) out << low;
            if (high != low) out << high;
        } else {
            if (high != first) out << high;
            if (low != high) out << low;
        }
        if (last != out.back()) out << last;
    };
    for (size_t s = 0; s < data_.size(); ++s) {
        for (const auto& stretch : data_[s]) {
            QPolygonF line;
            // Each pixel column holds at most four points, so the reservation is capped for long
            // stretches.
            line.reserve(static_cast<qsizetype>(std::min<size_t>(stretch.size(), 4 * size_t(width() + 1))));
            long column = 0;
            bool open = false;
            QPointF first, low, high, last;
            double bandLow = 0, bandHigh = 0;
            for (const Point& p : stretch) {
                const QPointF point(xOf(p.t), yOf(convert_(p.mean)));
                // The point's pixel column; points sharing a column are merged.
                const long c = std::lround(std::floor(point.x()));
                // Leaving a column flushes it. Example: y values 50, 40, 60, 45 in one column give
                // first 50, high 40, low 60 and last 45.
                if (open && c != column) {
                    addColumn(line, first, low, high, last);
                    // Bands exist only for minutes. Each bar runs from the column's highest
                    // maximum (smallest y) to its lowest minimum (largest y).
                    if (minutes_) bands_[s].push_back(QRectF(column, bandHigh, 1, bandLow - bandHigh));
                    open = false;
                }
                const double yMax = yOf(convert_(p.max)), yMin = yOf(convert_(p.min));
                if (!open) {
                    open = true;
                    column = c;
                    first = low = high = point;
                    bandLow = yMin;
                    bandHigh = yMax;
                } else {
                    // Screen y grows downwards: the lowest value has the largest y.
                    if (point.y() > low.y()) low = point;
                    if (point.y() < high.y()) high = point;
                    bandLow = std::max(bandLow, yMin);
                    bandHigh = std::min(bandHigh, yMax);
                }
                last = point;
            }
            // The stretch's last column is still open when the loop ends.
            if (open) {
                addColumn(line, first, low, high, last);
                if (minutes_) bands_[s].push_back(QRectF(column, bandHigh, 1, bandLow - bandHigh));
            }
            lines_[s].push_back(std::move(line));
        }
    }
}

// The cached geometry is in widget pixels, so a new size rebuilds it.
void HistoryChartView::resizeEvent(QResizeEvent*) { place(); }

QString HistoryChartView::markTextNear(double x) const {
    const Mark* best = nullptr;
    double bestDistance = markReach;
    QStringList texts;
    for (const Mark& m : marks_) {
        const double d = std::abs(xOf(m.timeMs) - x);
        if (d <= bestDistance) {
            // A mark closer by more than half a pixel than the best so far starts the list again.
            // Marks just as close, such as several at one time, are gathered together.
            if (!best || d < bestDistance - 0.5) texts.clear();
            best = &m;
            // Kept at no less than half a pixel, so marks at exactly the same x (distance 0) still
            // pass the check above.
            bestDistance = std::max(d, 0.5);
            // Local time of the event, then its text; the result has one line per mark.
            texts << QDateTime::fromMSecsSinceEpoch(m.timeMs).toString("HH:mm:ss") + "  " + m.text;
        }
    }
    return texts.join('\n');
}

void HistoryChartView::mouseMoveEvent(QMouseEvent* event) {
    // The hit area reaches markReach past the plot's sides and down over the time labels, where
    // the marks' diamonds sit.
    const QString text = plotRect().adjusted(-markReach, 0, markReach, timeLabelHeight).contains(event->position())
                             ? markTextNear(event->position().x())
                             : QString();
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), text, this);
}

bool HistoryChartView::event(QEvent* event) {
    // The hover text is the marks' own; Qt's tooltip event must not hide it.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = markTextNear(help->pos().x());
        if (!text.isEmpty()) QToolTip::showText(help->globalPos(), text, this);
        // The event is taken even when no mark is near, so Qt shows no other tooltip.
        return true;
    }
    return QWidget::event(event);
}

void HistoryChartView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    layOutTextByContent(p);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(qcolor(Palette::cardBg));
    p.drawRoundedRect(QRectF(rect()), 8, 8);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF plot = plotRect();
    const QFont small = systemFont(10);
    p.setFont(small);
    const QFontMetricsF fm(small);

    // Title and legend along the top, from the reading side.
    {
        const QFont titleFont = systemFont(12, QFont::DemiBold);
        const QFontMetricsF tf(titleFont);
        double x = sideMargin;
        // Returns the left edge of the next item of width w, counted from the right in
        // right-to-left layout, and moves x past it.
        auto advance = [&](double w) {
            const double left = rtl ? width() - x - w : x;
            x += w;
            return left;
        };
        p.setFont(titleFont);
        p.setPen(qcolor(Palette::text));
        const double tw = tf.horizontalAdvance(title_);
        p.drawText(QRectF(advance(tw), 4, tw, 18), Qt::AlignVCenter, title_);
        // Gap between the title and the legend. Each series then takes a 14 px swatch, a 4 px gap,
        // its name and a 12 px gap.
        x += 16;
        p.setFont(small);
        for (const Series& s : series_) {
            const double nameW = fm.horizontalAdvance(s.name);
            const double swatchLeft = advance(14);
            QPen pen(s.color, 2);
            if (s.dashed) pen.setStyle(Qt::DashLine);
            p.setPen(pen);
            p.drawLine(QPointF(swatchLeft + 1, 13), QPointF(swatchLeft + 12, 13));
            x += 4;
            p.setPen(qcolor(Palette::secondary));
            p.drawText(QRectF(advance(nameW), 4, nameW, 18), Qt::AlignVCenter, s.name);
            x += 12;
        }
    }

    // Value grid and labels on the side the reader starts from.
    for (double v = bottom_; v <= top_ + step_ / 2; v += step_) {
        const double y = yOf(v);
        p.setPen(QPen(qcolor(Palette::line), 1));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(qcolor(Palette::secondary));
        const QRectF label = rtl ? QRectF(plot.right() + 6, y - 8, valueLabelWidth - 8, 16)
                                 : QRectF(2, y - 8, valueLabelWidth - 8, 16);
        p.drawText(label, (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, label_(v));
    }

    // Time grid, on whole steps of local time.
    const int64_t step = timeStepMs(endMs_ - startMs_);
    // Offset of local time from UTC at the span's start, in milliseconds.
    const int64_t offset = static_cast<int64_t>(QDateTime::fromMSecsSinceEpoch(startMs_).offsetFromUtc()) * 1000;
    // Starts at the first whole local step after startMs_. Example: with 3-hour steps and a start
    // at 10:20 local time, the first line falls at 12:00 local.
    for (int64_t t = ((startMs_ + offset) / step + 1) * step - offset; t <= endMs_; t += step) {
        const double x = xOf(t);
        p.setPen(QPen(qcolor(Palette::line), 1));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        if (!showsTimes_) continue;
        p.setPen(qcolor(Palette::secondary));
        p.drawText(QRectF(x - 30, plot.bottom() + 3, 60, 14), Qt::AlignCenter,
                   QDateTime::fromMSecsSinceEpoch(t).toString("HH:mm"));
    }

    bool any = false;
    p.save();
    // Lines may extend past the axis; the clip keeps them within the plot plus one pixel.
    p.setClipRect(plot.adjusted(-1, -1, 1, 1));
    for (size_t s = 0; s < series_.size() && s < lines_.size(); ++s) {
        QColor band = series_[s].color;
        band.setAlphaF(0.18f);
        p.setPen(Qt::NoPen);
        p.setBrush(band);
        // A band is one bar per pixel column; smoothing their edges only costs.
        p.setRenderHint(QPainter::Antialiasing, false);
        // bands_ has one entry per series, like lines_, and that entry is empty for ticks.
        if (!bands_[s].empty()) p.drawRects(bands_[s].data(), static_cast<int>(bands_[s].size()));
        p.setRenderHint(QPainter::Antialiasing, true);
        QPen pen(series_[s].color, 1.5);
        if (series_[s].dashed) pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        for (const QPolygonF& line : lines_[s]) {
            any = true;
            // A stretch holding a single point has no segment, so it is drawn as a dot.
            if (line.size() == 1)
                p.drawPoint(line.front());
            else
                p.drawPolyline(line);
        }
    }
    p.restore();

    // Events: a faint line across the plot and a mark on the time axis.
    for (const Mark& m : marks_) {
        const double x = xOf(m.timeMs);
        // Marks outside the span are skipped. Marks are drawn after the clip is restored, so a
        // diamond may reach below the plot.
        if (x < plot.left() - 1 || x > plot.right() + 1) continue;
        p.setPen(QPen(qcolor(Palette::border), 1));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(Qt::NoPen);
        p.setBrush(qcolor(Palette::accentText));
        QPolygonF diamond;
        // A diamond with a 4 px half-width, centred on the time axis at the mark's x.
        diamond << QPointF(x, plot.bottom() - 4) << QPointF(x + 4, plot.bottom()) << QPointF(x, plot.bottom() + 4)
                << QPointF(x - 4, plot.bottom());
        p.drawPolygon(diamond);
    }

    // Shown only when no stretch was drawn for any series; marks alone do not count.
    if (!any && !emptyText_.isEmpty()) {
        p.setPen(qcolor(Palette::secondary));
        p.setFont(systemFont(12));
        p.drawText(plot, Qt::AlignCenter, emptyText_);
    }
}

}  // namespace ventiq
