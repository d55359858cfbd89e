/*
 * Paints one sensor row itself: an optional stripe, a symbol icon, the name elided to fit, and the
 * value in a fixed column at the trailing edge. The id, the average flag, the stripe and the
 * symbol are fixed at construction. update() recomputes the name, value text and tint from a row
 * and repaints only when one of them changed. Every rectangle is worked out left to right and
 * mirrored by QStyle::visualRect.
 */
#include "windows/sensors/SensorRowView.h"

#include <QPainter>
#include <QStyle>

#include "viewkit/Fonts.h"
#include "viewkit/Palette.h"
#include "viewkit/SymbolIcons.h"
#include "viewkit/QtColor.h"
#include "viewkit/ViewHelpers.h"
#include "windows/sensors/SensorListStyle.h"

namespace ventiq {

namespace Style = SensorListStyle;

SensorRowView::SensorRowView(const SensorRow& row, bool zebra, bool fahrenheit, QWidget* parent)
    : QWidget(parent), rowID_(row.id), isAverage_(row.isAverage), zebra_(zebra) {
    setFixedHeight(Style::rowHeight);
    if (auto symbol = Style::symbol(row.icon)) {
        hasIcon_ = true;
        symbolName_ = symbol->name;
        symbolColor_ = symbol->color;
    }
    update(row, fahrenheit);
}

void SensorRowView::update(const SensorRow& row, bool fahrenheit) {
    const QString name = QString::fromStdString(row.name);
    const QString temp = Style::tempString(row.celsius, fahrenheit);
    const QColor color = Style::tint(row.celsius);
    // When nothing visible changed, the tooltip and accessible name are left alone and no repaint
    // is scheduled.
    if (name == shownName_ && temp == shownTemp_ && color == shownTempColor_) return;
    shownName_ = name;
    shownTemp_ = temp;
    shownTempColor_ = color;
    setToolTip(name + QStringLiteral(" · ") + temp);
    setAccessibleName(name + QLatin1Char(' ') + temp);
    // Qualified because this class's own update(row, fahrenheit) hides QWidget::update().
    QWidget::update();
}

void SensorRowView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    layOutTextByContent(p);
    p.setRenderHint(QPainter::Antialiasing);
    if (zebra_) p.fillRect(rect(), Style::zebra());

    const Qt::LayoutDirection dir = layoutDirection();
    const int h = height();
    const int side = Style::sidePad;
    const QRect iconRect(side, (h - Style::iconSize) / 2, Style::iconSize, Style::iconSize);
    if (hasIcon_) {
        // Drawn at 13 pixels in the 14-pixel box at the screen's pixel ratio; a null image leaves
        // the space empty.
        const QImage icon = SymbolIcons::image(symbolName_.toStdString(), 13, symbolColor_, devicePixelRatioF());
        if (!icon.isNull()) {
            const QRect shown = QStyle::visualRect(dir, rect(), iconRect);
            // Scaled to fit the box while keeping its aspect ratio, then centred in it.
            const QSizeF size = icon.deviceIndependentSize().scaled(shown.size(), Qt::KeepAspectRatio);
            const QRectF target(shown.center().x() + 0.5 - size.width() / 2, shown.center().y() + 0.5 - size.height() / 2,
                                size.width(), size.height());
            p.drawImage(target, icon);
        }
    }

    const QFont tempFont = systemFont(12, isAverage_ ? QFont::DemiBold : QFont::Medium);
    // The value column is 44 pixels wide and ends at the side pad; average rows use a heavier
    // weight for both value and name.
    const QRect tempRect(width() - side - Style::tempWidth, 0, Style::tempWidth, h);
    p.setFont(tempFont);
    p.setPen(shownTempColor_);
    p.drawText(QStyle::visualRect(dir, rect(), tempRect), Qt::AlignVCenter | Qt::AlignTrailing, shownTemp_);

    const QFont nameFont = systemFont(12, isAverage_ ? QFont::DemiBold : QFont::Normal);
    const int nameX = iconRect.right() + 1 + 8;
    // With width 300 the name runs from 14 + 14 + 8 = 36 to 242 - 8 = 234, 198 pixels; the icon's
    // space is kept even when the row has no icon.
    const QRect nameRect(nameX, 0, std::max(0, tempRect.left() - 8 - nameX), h);
    p.setFont(nameFont);
    p.setPen(qcolor(Palette::text));
    const QString elided = QFontMetrics(nameFont).elidedText(shownName_, Qt::ElideRight, nameRect.width());
    p.drawText(QStyle::visualRect(dir, rect(), nameRect), Qt::AlignVCenter | Qt::AlignLeading, elided);
}

}  // namespace ventiq
