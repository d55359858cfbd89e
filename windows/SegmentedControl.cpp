/*
 * Draws a row of equal segments and turns clicks and the left and right arrow keys into a choice.
 * All geometry comes from segmentRect, which painting, hit testing and label shortening share, and
 * it mirrors for a right-to-left layout. User input goes through choose, which refuses disabled
 * segments, selects and then calls onSelect; setSelectedSegment only repaints. The disabled list
 * grows to the label count only when a segment is first changed, so a segment never set counts as
 * enabled.
 */
#include "windows/SegmentedControl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "viewkit/Fonts.h"
#include "viewkit/Palette.h"
#include "viewkit/QtColor.h"
#include "viewkit/ViewHelpers.h"

namespace ventiq {

namespace {

QFont labelFont() { return systemFont(12, QFont::Medium); }

// Room a label keeps to the edges of its segment, both sides together.
constexpr int labelMargin = 8;

// Equal segments as wide as the widest label needs.
int fittingWidth(const QStringList& labels) {
    const QFontMetricsF metrics(labelFont());
    qreal widest = 0;
    for (const QString& label : labels) widest = std::max(widest, metrics.horizontalAdvance(label));
    // Each segment gets the widest label rounded up plus the margin. For three labels whose widest
    // is 40.2 points, that is 3 * (41 + 8) = 147.
    return int(labels.size()) * (int(std::ceil(widest)) + labelMargin);
}

}  // namespace

SegmentedControl::SegmentedControl(const QStringList& labels, int width, int height, QWidget* parent)
    : QWidget(parent), labels_(labels) {
    setFixedSize(std::max(width, fittingWidth(labels)), height);
    // Tab reaches the control, but a click does not give it focus.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(labels.join(QStringLiteral(" / ")));
}

void SegmentedControl::setSelectedSegment(int index) {
    // -1 clears the selection; an index out of range, or one already selected, changes nothing and
    // skips the repaint.
    if (index < -1 || index >= labels_.size() || index == selected_) return;
    selected_ = index;
    update();
}

QRectF SegmentedControl::segmentRect(int index) const {
    const qreal w = labels_.isEmpty() ? width() : qreal(width()) / labels_.size();
    // Each edge is rounded from the same boundary value, so neighbouring segments share an edge
    // with no gap or overlap. At width 100 with three labels, the segments span 0–33, 33–67 and
    // 67–100.
    const QRect logical(qRound(index * w), 0, qRound((index + 1) * w) - qRound(index * w), height());
    // In a right-to-left layout this mirrors the rectangle, so segment 0 sits at the right end.
    return QStyle::visualRect(layoutDirection(), rect(), logical);
}

int SegmentedControl::segmentAt(const QPoint& point) const {
    for (int i = 0; i < labels_.size(); ++i)
        if (segmentRect(i).contains(point)) return i;
    return -1;
}

void SegmentedControl::setSegmentEnabled(int index, bool enabled) {
    if (index < 0 || index >= labels_.size()) return;
    if (disabled_.size() < labels_.size()) disabled_.resize(labels_.size(), false);
    if (disabled_[index] == !enabled) return;
    disabled_[index] = !enabled;
    update();
}

bool SegmentedControl::isSegmentEnabled(int index) const {
    return index >= 0 && index < labels_.size() && !(index < disabled_.size() && disabled_[index]);
}

void SegmentedControl::choose(int index) {
    if (!isSegmentEnabled(index)) return;
    setSelectedSegment(index);
    if (onSelect) onSelect(index);
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    layOutTextByContent(p);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(qcolor(Palette::border), 1));
    p.setBrush(qcolor(Palette::segmentBg));
    p.drawRoundedRect(outer, 6, 6);

    p.setFont(labelFont());
    for (int i = 0; i < labels_.size(); ++i) {
        const QRectF r = segmentRect(i);
        if (i == selected_) {
            p.setPen(Qt::NoPen);
            p.setBrush(qcolor(Palette::segSelected));
            p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 4.5, 4.5);
        } else if (i > 0 && i - 1 != selected_) {
            p.setPen(QPen(qcolor(Palette::line), 1));
            const qreal x = layoutDirection() == Qt::RightToLeft ? r.right() : r.left();
            p.drawLine(QPointF(x, r.top() + 6), QPointF(x, r.bottom() - 6));
        }
        QColor textColor = i == selected_ ? qcolor(Palette::text) : qcolor(Palette::secondary);
        if (!isSegmentEnabled(i)) textColor.setAlphaF(0.4f);
        p.setPen(textColor);
        p.drawText(r, Qt::AlignCenter, shownLabel(i));
    }
}

QString SegmentedControl::shownLabel(int index) const {
    if (index < 0 || index >= labels_.size()) return {};
    const QFontMetricsF metrics(labelFont());
    // The label is shortened to the segment width minus the margin, which leaves it 4 points on
    // each side.
    return metrics.elidedText(labels_[index], Qt::ElideRight, segmentRect(index).width() - labelMargin);
}

void SegmentedControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    choose(segmentAt(event->position().toPoint()));
}

void SegmentedControl::keyPressEvent(QKeyEvent* event) {
    const int forward = layoutDirection() == Qt::RightToLeft ? -1 : 1;
    int step = 0;
    if (event->key() == Qt::Key_Left) step = -forward;
    else if (event->key() == Qt::Key_Right) step = forward;
    // Other keys go to the base class, and with no labels there is nothing to choose.
    if (step == 0 || labels_.isEmpty()) return QWidget::keyPressEvent(event);
    // Clamping stops at both ends. With nothing selected, either arrow lands on segment 0, since
    // clamp(-2) and -1 + 1 both give 0. A disabled target is refused by choose, and the selection
    // stays where it was.
    choose(std::clamp(selected_ + step, 0, int(labels_.size()) - 1));
}

}  // namespace ventiq
