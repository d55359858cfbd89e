/*
 * Switches the painter through layOutTextByContent only while the base style draws one text, then
 * restores the saved direction so later painting with the same painter is unaffected.
 */
#include "viewkit/ContentDirectionStyle.h"

#include <QPainter>

#include "viewkit/ViewHelpers.h"

namespace ventiq {

void ContentDirectionStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                                         bool enabled, const QString& text, QPalette::ColorRole textRole) const {
    const Qt::LayoutDirection direction = painter->layoutDirection();
    layOutTextByContent(*painter);
    QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
    painter->setLayoutDirection(direction);
}

}  // namespace ventiq
