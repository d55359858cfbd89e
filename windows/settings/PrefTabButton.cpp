/*
 * Draws and handles one settings tab: a symbol image above a title, with a filled chip while it is
 * selected and a ring while focus came from the keyboard. A left press, Space, Return or Enter
 * calls onClick. Selection changes only when the owner calls setSelected. A file-local
 * accessibility factory, registered once, presents each button as a checkable radio button whose
 * press action also calls onClick.
 */
#include "windows/settings/PrefTabButton.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "settings/SettingsStyle.h"
#include "viewkit/Palette.h"
#include "viewkit/QtColor.h"
#include "viewkit/SymbolIcons.h"
#include "viewkit/ViewHelpers.h"
#include "windows/controls/WFont.h"

namespace ventiq {

PrefTabButton::PrefTabButton(std::string symbol, const QString& title, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), title_(title) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(title);
    // Every button calls this, but call_once makes only the first call register the factory.
    installPrefTabAccessibility();
}

double PrefTabButton::buttonWidth() { return wz(80); }
double PrefTabButton::buttonHeight() { return wz(52); }

void PrefTabButton::setSelected(bool selected) {
    selected_ = selected;
    setAccessibleName(title_);
    update();
}

QSize PrefTabButton::sizeHint() const {
    const double titleWidth = std::ceil(QFontMetricsF(wfont(12)).horizontalAdvance(title_));
    // The width is at least the standard button width, and otherwise the title width plus a
    // margin. The +4 covers the 2-pixel inset that paintEvent leaves on each side of the title.
    const double w = std::max({buttonWidth(), titleWidth + wz(12), titleWidth + 4});
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(buttonHeight()))};
}

// ActiveWindowFocusReason leaves keyboardFocus_ as it was. Tab and Backtab set it, and every other
// reason clears it.
void PrefTabButton::focusInEvent(QFocusEvent* e) {
    // Only focus the keyboard gave shows a ring, not the focus a window hands
    // its first control when it opens.
    if (e->reason() != Qt::ActiveWindowFocusReason)
        keyboardFocus_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
    QWidget::focusInEvent(e);
    update();
}

void PrefTabButton::focusOutEvent(QFocusEvent* e) {
    // Repaints so the focus ring goes away.
    QWidget::focusOutEvent(e);
    update();
}

void PrefTabButton::mousePressEvent(QMouseEvent* e) {
    // Presses with any button other than the left one go to the base class unhandled.
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    // Accepted here, so the press never reaches the window's background drag.
    e->accept();
    if (onClick) onClick();
}

void PrefTabButton::keyPressEvent(QKeyEvent* e) {
    // Only Space, Return and Enter activate the tab. Other keys go to the base class so that focus
    // navigation keeps working.
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (onClick) onClick();
        return;
    }
    QWidget::keyPressEvent(e);
}

void PrefTabButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    layOutTextByContent(p);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tint = qcolor(selected_ ? Palette::accentText : Palette::secondary);
    if (selected_) {
        QPainterPath chip;
        chip.addRoundedRect(QRectF(rect()), wz(8), wz(8));
        p.fillPath(chip, qcolor(Palette::segmentBg));
    }
    if (hasFocus() && keyboardFocus_) {
        QPainterPath ring;
        // The ring is inset by 1 pixel so the 2-pixel pen stays inside the widget.
        ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), wz(8), wz(8));
        QColor c = qcolor(Palette::accentText);
        c.setAlphaF(0.85f);
        p.strokePath(ring, QPen(c, 2));
    }
    const double icon = wz(20);
    // The image is requested at the device pixel ratio, and its pixel size divided by that ratio
    // gives the drawn size. For example, a 34×34 image at ratio 2 is drawn at 17×17, centred in
    // the 20-wide box.
    const double dpr = devicePixelRatioF();
    const QImage image = SymbolIcons::image(symbol_, wz(17), tint, dpr);
    // If the symbol yields no image, only the title is drawn.
    if (!image.isNull()) {
        const QRectF box((width() - icon) / 2, wz(7), icon, icon);
        const QSizeF drawn = QSizeF(image.size()) / dpr;
        p.drawImage(QRectF(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2, drawn.width(),
                           drawn.height()),
                    image);
    }
    const QFont font = wfont(12);
    p.setFont(font);
    p.setPen(tint);
    // The title box is inset 2 pixels on each side and starts at wz(31), below the icon box, which
    // ends at wz(7) + wz(20).
    const QRectF titleBox(2, wz(31), width() - 4, QFontMetricsF(font).height());
    p.drawText(titleBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, title_);
}

namespace {

class PrefTabAccessible final : public QAccessibleWidget {
public:
    // The interface reports the button with the radio-button role.
    explicit PrefTabAccessible(PrefTabButton* b) : QAccessibleWidget(b, QAccessible::RadioButton) {}
    PrefTabButton* button() const { return static_cast<PrefTabButton*>(widget()); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return button()->title();
        // The Value text is "1" while the button is selected and "0" otherwise.
        if (t == QAccessible::Value) return button()->isSelected() ? QStringLiteral("1") : QStringLiteral("0");
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // The button always reports as checkable, and its checked state follows the selection.
        s.checkable = true;
        s.checked = button()->isSelected();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // Press is the only action, and it calls onClick only when onClick is set.
        if (name == pressAction() && button()->onClick) button()->onClick();
    }
};

QAccessibleInterface* prefTabFactory(const QString& className, QObject* object) {
    // Matches the meta-object class name including its namespace. Any other object gets nullptr,
    // so it falls through to the other factories.
    if (className == QLatin1String("ventiq::PrefTabButton") && object && object->isWidgetType())
        return new PrefTabAccessible(static_cast<PrefTabButton*>(object));
    return nullptr;
}

}  // namespace

void installPrefTabAccessibility() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(prefTabFactory); });
}

}  // namespace ventiq
