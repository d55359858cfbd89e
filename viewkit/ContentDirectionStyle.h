#pragma once
#include <QProxyStyle>

namespace ventiq {

// Draws the texts of labels, buttons and check boxes in the direction of
// their own content, as the previews draw them: an Arabic sentence right to
// left with its numbers and its ellipsis where a reader of Arabic expects
// them, a bare "3200 rpm" or "°C" left to right. Without it a painter takes
// the application's direction for every text.
class ContentDirectionStyle final : public QProxyStyle {
public:
    // Wraps the application's style; the application owns this one.
    ContentDirectionStyle() = default;

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;
};

}  // namespace ventiq
