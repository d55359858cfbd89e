/*
 * Draws a fixed-height band that holds one label. The label is set in a small demi-bold font in
 * the secondary colour, sits near the band's bottom edge, is cut off with an ellipsis on the right
 * when it is too long, and is mirrored in right-to-left layouts.
 */
#include "windows/sensors/SensorSectionHeaderView.h"

#include <QPainter>
#include <QStyle>

#include "viewkit/Fonts.h"
#include "viewkit/Palette.h"
#include "viewkit/QtColor.h"
#include "viewkit/ViewHelpers.h"
#include "windows/sensors/SensorListStyle.h"

namespace ventiq {

SensorSectionHeaderView::SensorSectionHeaderView(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setFixedHeight(SensorListStyle::sectionHeaderHeight);
    setAccessibleName(text);
}

void SensorSectionHeaderView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    layOutTextByContent(p);
    const QFont font = systemFont(11, QFont::DemiBold);
    p.setFont(font);
    p.setPen(qcolor(Palette::secondary));
    const QFontMetrics fm(font);
    // The label's bottom sits 5 above the band's bottom.
    const int side = SensorListStyle::sidePad;
    // The rectangle is built left to right, with side padding on both sides, and visualRect then
    // mirrors it for right-to-left layouts. With a font height of 14, the label's top sits at
    // height() - 19.
    const QRect logical(side, height() - 5 - fm.height(), width() - 2 * side, fm.height());
    const QRect shown = QStyle::visualRect(layoutDirection(), rect(), logical);
    p.drawText(shown, Qt::AlignVCenter | Qt::AlignLeading, fm.elidedText(text_, Qt::ElideRight, shown.width()));
}

}  // namespace ventiq
