/*
 * Builds the shared pieces of the dark look: labels, notes, flat buttons, a divider and a framed
 * text field. Each piece takes its font from systemFont. Labels get their colour through the
 * widget palette, while the button, divider and field paint themselves and read Palette directly.
 * The two applyLayoutDirection overloads walk a widget tree so a right-to-left language mirrors
 * every child in one call, and self-drawn widgets call layOutTextByContent before drawing text.
 */
#include "viewkit/ViewHelpers.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "settings/AppLanguage.h"
#include "viewkit/Fonts.h"
#include "viewkit/QtColor.h"

namespace ventiq {
namespace {

// Sets all three roles text can be drawn with, so the colour holds whichever role the widget's
// style reads.
void setTextColor(QWidget* w, const Rgba& color) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, qcolor(color));
    p.setColor(QPalette::Text, qcolor(color));
    p.setColor(QPalette::ButtonText, qcolor(color));
    w->setPalette(p);
}

class Hairline final : public QWidget {
public:
    // Only the height is fixed; the width comes from the layout the divider is put in.
    Hairline() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), qcolor(Palette::line)); }
};

class ActionButton final : public QPushButton {
public:
    ActionButton(const QString& title, bool primary) : QPushButton(title), primary_(primary) {
        setFont(systemFont(13, primary ? QFont::DemiBold : QFont::Normal));
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        const double titleWidth = QFontMetricsF(font()).horizontalAdvance(title);
        setFixedHeight(28);
        // Rounds the title width up and adds 16 on each side, with a floor of 64: a 20-point title
        // gives max(52, 64) = 64, and a 50.3-point one gives 51 + 32 = 83.
        setMinimumWidth(static_cast<int>(std::max(std::ceil(titleWidth) + 32, 64.0)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Set before any text is drawn, so a right-to-left title keeps its reading order.
        layOutTextByContent(p);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half a pixel so the 1-point stroke falls on whole pixels and is not clipped at
        // the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, 6, 6);
        QColor fill = qcolor(primary_ ? Palette::accent : Palette::segmentBg);
        if (isDown()) fill = fill.darker(115);
        p.fillPath(path, fill);
        // Only the secondary button gets a border; the primary one stands out by its accent fill.
        if (!primary_) p.strokePath(path, QPen(qcolor(Palette::border), 1));
        p.setFont(font());
        QColor textColor = primary_ ? QColor(Qt::white) : qcolor(Palette::text);
        if (!isEnabled()) textColor.setAlphaF(0.4f);
        p.setPen(textColor);
        p.drawText(rect(), Qt::AlignCenter, text());
        // Drawn last, so the focus ring lies over both the fill and the border.
        if (hasFocus()) p.strokePath(path, QPen(qcolor(Palette::accentText), 1.5));
    }

private:
    bool primary_;
};

}  // namespace

QLabel* makeLabel(const QString& text, double size, QFont::Weight weight, Rgba color, bool mono) {
    auto* label = new QLabel(text);
    label->setFont(systemFont(size, weight, mono));
    label->setWordWrap(false);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    setTextColor(label, color);
    return label;
}

QLabel* makeNoteLabel(const QString& text, double width, double size) {
    auto* label = new QLabel(text);
    label->setFont(systemFont(size));
    label->setWordWrap(true);
    // The width is rounded up so a fractional width never wraps the text earlier than asked; only
    // a maximum is set, so a short note can stay narrower.
    label->setMaximumWidth(static_cast<int>(std::ceil(width)));
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    setTextColor(label, Palette::secondary);
    return label;
}

QPushButton* makeActionButton(const QString& title, bool primary, std::function<void()> action) {
    auto* button = new ActionButton(title, primary);
    // The button is the connection's context, so the connection ends with the button; an empty
    // action leaves the button with no click handler.
    if (action) QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] { action(); });
    return button;
}

QWidget* makeHairline() { return new Hairline(); }

FieldBox::FieldBox(const QString& text, double width, QWidget* parent) : QWidget(parent), field_(new QLineEdit(text)) {
    // The inner line edit has no frame and a transparent base, so only the rounded box from
    // paintEvent shows behind its text.
    setFixedSize(static_cast<int>(std::ceil(width)), 28);
    field_->setFrame(false);
    field_->setFont(systemFont(13, QFont::Normal, true));
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette p = field_->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, qcolor(Palette::text));
    field_->setPalette(p);
    auto* layout = new QHBoxLayout(this);
    // The 8-point side margins keep the text clear of the rounded border.
    layout->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(field_, 0, Qt::AlignVCenter);
}

void FieldBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(path, qcolor(Palette::windowBg));
    p.strokePath(path, QPen(qcolor(Palette::border), 1));
}

void layOutTextByContent(QPainter& painter) { painter.setLayoutDirection(Qt::LayoutDirectionAuto); }

// A null view is ignored. Children that are windows of their own are skipped, so only widgets
// drawn inside the view change direction.
void applyLayoutDirection(QWidget* view, Qt::LayoutDirection direction) {
    if (!view) return;
    view->setLayoutDirection(direction);
    for (QObject* child : view->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) applyLayoutDirection(w, direction);
}

void applyLayoutDirection(QWidget* view) {
    applyLayoutDirection(view, AppLanguage::isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
}

}  // namespace ventiq
