/*
 * Fills one fan row from engine data and lets its slider request a fixed speed. During a drag,
 * onChanging shows the dragged rpm in the accent colour. On release, onCommit stores the value and
 * the time as a held value and passes the rounded rpm to onSliderCommit. Each update sets the
 * slider's range and enablement, then returns early while the slider is tracking; otherwise it
 * picks the displayed value by a fixed precedence. layoutContent places every child by hand and
 * runs after each text change, resize and layout-direction change.
 */
#include "menubar/FanRowView.h"

#include <QEvent>
#include <QLabel>

#include <algorithm>
#include <cmath>

#include "engine/FanInfo.h"
#include "menubar/FanSliderView.h"
#include "menubar/PanelLayout.h"
#include "platform/MainLoop.h"
#include "settings/L10n.h"
#include "viewkit/Fonts.h"
#include "viewkit/Palette.h"
#include "viewkit/PanelStyle.h"
#include "viewkit/QtColor.h"

namespace ventiq {

using PanelStyle::z;

namespace {
// Turns a translation key into a QString for the labels.
QString l10n(const char* key) { return QString::fromStdString(L10n::tr(key)); }
const QString emDash = QString::fromUtf8("\u2014");
}  // namespace

// The clock comes from the loop, so the hold timeout is measured on the same clock the rest of the
// loop uses.
FanRowView::FanRowView(bool isLeft, MainLoop& loop, QWidget* parent)
    : QWidget(parent),
      isLeft_(isLeft),
      clock_(loop.clock()),
      titleLabel_(new ElidingLabel(this)),
      badgeLabel_(new QLabel(this)),
      rpmLabel_(new QLabel(this)),
      slider_(new FanSliderView(loop, this)) {
    titleLabel_->setFont(systemFont(z(14)));
    setTextColor(titleLabel_, PanelStyle::text);
    titleLabel_->setFullText(l10n(isLeft ? "leftFan" : "rightFan"));

    badgeLabel_->setFont(systemFont(z(10), QFont::Medium));
    badgeLabel_->setAlignment(Qt::AlignCenter);
    badgeLabel_->setFixedSize(QSizeF(z(34), z(16)).toSize());
    badgeLabel_->setAutoFillBackground(false);
    badgeLabel_->setStyleSheet(QStringLiteral("background-color: %1; border-radius: %2px; color: %3;")
                                   .arg(qcolor(Palette::segmentBg).name())
                                   .arg(z(4))
                                   .arg(qcolor(PanelStyle::secondary).name()));

    rpmLabel_->setFont(systemFont(z(14), QFont::DemiBold, true));
    rpmLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Until the first update the speed shows a dash in the normal text colour.
    showRPM(emDash, false);

    slider_->setToolTip(l10n("fanSliderTip"));
    slider_->onChanging = [this](double v) { showRPM(QString::number(std::lround(v)) + " rpm", true); };
    // The held value and its time are stored before onSliderCommit runs, so any update the
    // callback triggers already keeps the thumb at the released value.
    slider_->onCommit = [this](double v) {
        heldValue_ = v;
        heldAt_ = clock_.now();
        // Rounded to the nearest rpm: 2449.6 is sent as 2450.
        if (onSliderCommit) onSliderCommit(static_cast<int>(std::lround(v)));
    };
    setFixedSize(qRound(PanelStyle::rowWidth()), qRound(PanelStyle::fanRowHeight()));
}

void FanRowView::showRPM(const QString& text, bool accent) {
    rpmLabel_->setText(text);
    setTextColor(rpmLabel_, accent ? Palette::accentText : PanelStyle::text);
    layoutContent();
}

void FanRowView::update(const FanInfo* fan, std::optional<int> targetRPM) {
    // With no fan, the badge is hidden, the speed becomes a secondary-coloured dash and the slider
    // is disabled; any held value is left as it is.
    if (!fan) {
        badgeLabel_->hide();
        rpmLabel_->setText(emDash);
        setTextColor(rpmLabel_, PanelStyle::secondary);
        slider_->setSliderEnabled(false);
        layoutContent();
        return;
    }
    // The slider is enabled only while there is no refusal reason. Min and max are applied even
    // during a drag, so the range follows the fan.
    slider_->setSliderEnabled(sliderRefusal_.isEmpty());
    slider_->setMinValue(fan->minRPM);
    slider_->setMaxValue(fan->maxRPM);
    // While the user drags, the badge, the speed text and the held value stay untouched, so the
    // dragged rpm shown by onChanging is not overwritten.
    if (slider_->isTracking()) return;

    const bool forced = fan->forced.value_or(false);
    badgeLabel_->setText(l10n(forced ? "fixed" : "autoShort"));
    badgeLabel_->show();

    // A range narrower than 2 rpm uses a span of 1 to keep the ratio finite. With min 1200 and max
    // 6000 the span is 4800, and an actual speed of 5520 gives 4320/4800 = 0.9, so the speed turns
    // accent-coloured.
    const double span = fan->maxRPM - fan->minRPM < 2 ? 1.0 : double(fan->maxRPM - fan->minRPM);
    const bool nearMax = fan->actualReady && (fan->actual - fan->minRPM) / span >= 0.9;
    rpmLabel_->setText(fan->actualReady ? QString::number(fan->actual) + " rpm" : emDash);
    setTextColor(rpmLabel_, nearMax ? Palette::accentText : PanelStyle::text);

    // The hold ends once the fan is forced with its target within holdTolerance of the held value,
    // or holdSeconds have passed. Held 3000 with a forced target of 3004 ends the hold; an
    // automatic fan keeps it until the timeout.
    if (heldValue_) {
        const bool confirmed = forced && std::abs(fan->target - *heldValue_) <= holdTolerance;
        const bool expired = clock_.now() - heldAt_ > seconds(holdSeconds);
        if (confirmed || expired) heldValue_.reset();
    }
    // Precedence for the thumb: the held value, then the caller's targetRPM, then a forced fan's
    // target, then the measured speed, then the target but never below the minimum.
    double shown;
    if (heldValue_)
        shown = *heldValue_;
    else if (targetRPM)
        shown = *targetRPM;
    else if (forced)
        shown = fan->target;
    else if (fan->actualReady)
        shown = fan->actual;
    else
        shown = std::max(fan->target, fan->minRPM);
    slider_->setValue(shown);
    layoutContent();
}

// An unchanged reason returns early. The enabled state itself is applied only by the next update.
void FanRowView::setSliderRefusal(const QString& reason) {
    if (reason == sliderRefusal_) return;
    sliderRefusal_ = reason;
    slider_->setToolTip(reason.isEmpty() ? l10n("fanSliderTip") : reason);
}

void FanRowView::resizeEvent(QResizeEvent*) { layoutContent(); }

void FanRowView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange) layoutContent();
    QWidget::changeEvent(event);
}

void FanRowView::layoutContent() {
    // The title line is centred at y = 20 and the slider at y = 50, both scaled by z.
    const double pad = z(8), w = width(), cy = z(20);
    const double titleH = titleLabel_->sizeHint().height();
    const double rpmW = rpmLabel_->sizeHint().width(), rpmH = rpmLabel_->sizeHint().height();
    const QSizeF badge = badgeLabel_->size();
    // The speed never gives way; the title does.
    const double badgeRoom = badgeLabel_->isHidden() ? 0 : badge.width() + pad;
    // The room left for the title is the width minus the badge and the speed and four paddings.
    // With w 300, pad 8, badge 34 and speed 60, the title gets 300 - 8 - 42 - 8 - 60 - 8 = 174.
    const double titleRoom = w - pad - badgeRoom - pad - rpmW - pad;
    // The title is clamped to that room, never below zero. The badge is then placed after the
    // title's actual width.
    const double titleW = std::clamp<double>(titleLabel_->sizeHint().width(), 0, std::max(0.0, titleRoom));
    placeFromLeading(titleLabel_, {pad, cy - titleH / 2, titleW, titleH});
    placeFromLeading(badgeLabel_, {pad + titleW + pad, cy - badge.height() / 2, badge.width(), badge.height()});
    placeFromLeading(rpmLabel_, {w - pad - rpmW, cy - rpmH / 2, rpmW, rpmH});
    const double d = FanSliderView::thumbDiameter(), sliderH = z(20);
    // The slider's frame starts half a thumb left of the padding and is widened by the same amount
    // on the right. With pad 8 and a thumb of 16, it spans the whole row.
    placeFromLeading(slider_, {pad - d / 2, z(50) - sliderH / 2, w - 2 * (pad - d / 2), sliderH});
}

}  // namespace ventiq
