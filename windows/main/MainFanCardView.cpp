/*
 * Shows and edits one fan: a title with a sensor-curve button, the large measured speed, a Normal
 * row with a speed slider and badge, and two ladder tiers, each with a temperature stepper and a
 * speed stepper. update pulls the fan reading and the preset from the FanController. Slider moves
 * and stepper presses write back at once, turning on this side's ladder, and a slider move also
 * switches the engine to My Settings. settingSlider_ keeps update's own slider changes from
 * echoing into the engine, and isDraggingSlider_ keeps engine updates from moving the knob during
 * a drag. resizeEvent places every child by hand, mirrored for right-to-left.
 */
#include "windows/main/MainFanCardView.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <algorithm>

#include "engine/FanController.h"
#include "settings/L10n.h"
#include "viewkit/Fonts.h"
#include "viewkit/Palette.h"
#include "viewkit/QtColor.h"
#include "viewkit/ViewHelpers.h"
#include "windows/main/StepperBox.h"
#include "windows/WindowStyle.h"

namespace ventiq {

namespace {

QString l10n(const char* key) { return QString::fromStdString(L10n::tr(key)); }

// Speeds a step may take when the engine has no such fan.
constexpr int fallbackMinRPM = 1350;
constexpr int fallbackMaxRPM = 5500;

// Card metrics in pixels: the inner margin, the tier row height, the Normal row's top and the gap
// between rows.
constexpr int side = 16;
constexpr int rowHeight = 28;
constexpr int normalRowTop = 104;
constexpr int rowGap = 8;

// The filled part runs from the minimum to the knob. A right-to-left slider
// has its minimum on the right, where the style sheet's "add page" is.
QString sliderStyle(bool rtl) {
    // Both halves are chosen first and the accent is spliced into %1–%3 afterwards, so rtl only
    // swaps which page gets the filled colour.
    const QColor a = qcolor(Palette::accent);
    const QString filled = QStringLiteral("background:rgb(%1,%2,%3);border-radius:2px;");
    const QString empty = QStringLiteral("background:rgba(255,255,255,0.16);border-radius:2px;");
    return (QStringLiteral("QSlider::groove:horizontal{height:4px;background:rgba(255,255,255,0.16);border-radius:2px;}"
                           "QSlider::sub-page:horizontal{") +
            (rtl ? empty : filled) + QStringLiteral("}QSlider::add-page:horizontal{") + (rtl ? filled : empty) +
            QStringLiteral("}"

                           "QSlider::handle:horizontal{background:rgb(242,242,247);width:14px;height:14px;"
                           "margin:-5px 0;border-radius:7px;}"
                           "QSlider::handle:horizontal:disabled{background:rgb(161,161,170);}"))
        .arg(a.red())
        .arg(a.green())
        .arg(a.blue());
}

}  // namespace

MainFanCardView::MainFanCardView(FanController& ctrl, bool isLeft, QWidget* parent)
    : QWidget(parent), ctrl_(ctrl), isLeft_(isLeft) {
    // The fixed height is cardHeight, which MainContentView uses to stack the two cards.
    setFixedHeight(cardHeight);

    titleLabel_ = makeLabel(l10n(isLeft ? "leftFan" : "rightFan"), 15, QFont::DemiBold);
    titleLabel_->setParent(this);

    curveButton_ = new QPushButton(l10n("sensorCurve"), this);
    curveButton_->setFont(systemFont(11, QFont::Medium));
    // Takes focus by Tab only, so clicking the button leaves focus where it was.
    curveButton_->setFocusPolicy(Qt::TabFocus);
    styleFlatButton(curveButton_, QColor(255, 255, 255, qRound(0.08 * 255)), 5, qcolor(Palette::accentText));
    QObject::connect(curveButton_, &QPushButton::clicked, this, [this] {
        if (onShowCurve) onShowCurve();
    });

    rpmLargeLabel_ = makeLabel(QStringLiteral("\u2014"), 34, QFont::DemiBold, Palette::text, true);
    rpmLargeLabel_->setParent(this);
    rpmSubLabel_ = makeLabel(QStringLiteral("rpm"), 13, QFont::Normal, Palette::secondary);
    rpmSubLabel_->setParent(this);

    normalLabel_ = makeLabel(l10n("tierNormal"), 12, QFont::Normal, Palette::secondary);
    normalLabel_->setParent(this);
    slider_ = new QSlider(Qt::Horizontal, this);
    // update replaces this range and value with the fan's own once a reading arrives.
    slider_->setRange(1000, 6000);
    slider_->setValue(3000);
    slider_->setStyleSheet(sliderStyle(false));
    slider_->setAccessibleName(l10n(isLeft ? "leftFan" : "rightFan"));
    // Press and release bracket a drag; while it lasts, update leaves the knob and badge alone.
    QObject::connect(slider_, &QSlider::sliderPressed, this, [this] { isDraggingSlider_ = true; });
    QObject::connect(slider_, &QSlider::sliderReleased, this, [this] { isDraggingSlider_ = false; });
    // settingSlider_ is true while update moves the slider itself, so those changes never reach
    // sliderMoved.
    QObject::connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        if (!settingSlider_) sliderMoved(value);
    });
    normalBadge_ = makeLabel(QStringLiteral("\u2014"), 12, QFont::DemiBold, Palette::text, true);
    normalBadge_->setParent(this);
    normalBadge_->setAlignment(Qt::AlignCenter);
    normalBadge_->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.14);border-radius:5px;"));

    // Builds one tier row. Each stepper captures its tier number, 2 or 3, so the shared adjust
    // methods know which ladder step to change. Speed steps move by TempLadder::rpmStep.
    auto makeTier = [this](int tier, QLabel*& label, StepperBox*& temp, StepperBox*& rpm) {
        label = makeLabel(QStringLiteral("CPU >"), 12);
        label->setParent(this);
        temp = new StepperBox(QString(), 44, this);
        rpm = new StepperBox(QString(), 48, this);
        temp->onDec = [this, tier] { adjustTemp(tier, -1); };
        temp->onInc = [this, tier] { adjustTemp(tier, +1); };
        rpm->onDec = [this, tier] { adjustRPM(tier, -TempLadder::rpmStep); };
        rpm->onInc = [this, tier] { adjustRPM(tier, +TempLadder::rpmStep); };
    };
    makeTier(2, tier2Label_, tier2TempStepper_, tier2RpmStepper_);
    makeTier(3, tier3Label_, tier3TempStepper_, tier3RpmStepper_);
    // Fills the stepper texts from the engine before the first update arrives.
    updateSteppers();
}

void MainFanCardView::update(const FanInfo* fan) {
    normalLabel_->setText(l10n("tierNormal"));
    // The tier steppers and the slider are editable only under My Settings; otherwise the tier
    // labels dim to half-opacity secondary.
    const bool custom = ctrl_.preset() == FanPreset::mySettings;
    setLabelColor(normalBadge_, custom ? qcolor(Palette::text) : qcolor(Palette::secondary));
    for (StepperBox* box : {tier2TempStepper_, tier2RpmStepper_, tier3TempStepper_, tier3RpmStepper_})
        box->setEnabled(custom);
    QColor dim = qcolor(Palette::secondary);
    dim.setAlphaF(0.5f);
    setLabelColor(tier2Label_, custom ? qcolor(Palette::text) : dim);
    setLabelColor(tier3Label_, custom ? qcolor(Palette::text) : dim);

    if (!fan) {
        rpmLargeLabel_->setText(QStringLiteral("\u2014"));
        slider_->setEnabled(false);
        normalBadge_->setText(QStringLiteral("\u2014"));
    } else {
        slider_->setEnabled(custom);
        rpmLargeLabel_->setText(QString::fromStdString(fan->actualText()));
        settingSlider_ = true;
        // The range guards a maximum below the minimum: minRPM 1200 with maxRPM 0 gives the range
        // 1200–1200.
        slider_->setRange(fan->minRPM, std::max(fan->minRPM, fan->maxRPM));
        // Under My Settings the value shown is this side's chosen speed clamped into the fan's
        // range; for example, 7000 on a 1200–5800 fan shows 5800. Otherwise the fan's current
        // target is shown.
        if (!isDraggingSlider_) {
            const int mine = isLeft_ ? ctrl_.myLeftRPM() : ctrl_.myRightRPM();
            const int shown = custom ? std::clamp(mine, slider_->minimum(), slider_->maximum()) : fan->target;
            slider_->setValue(shown);
            normalBadge_->setText(QString::number(shown));
        }
        settingSlider_ = false;
    }
    // The measured-speed text may have changed width, so both speed labels are placed again.
    placeSpeed();
    updateSteppers();
}

void MainFanCardView::updateSteppers() {
    const LadderTier& t2 = ctrl_.ladder2();
    const LadderTier& t3 = ctrl_.ladder3();
    tier2TempStepper_->setText(QString::number(t2.tempC) + QStringLiteral("\u00B0C"));
    tier3TempStepper_->setText(QString::number(t3.tempC) + QStringLiteral("\u00B0C"));
    tier2RpmStepper_->setText(QString::number(isLeft_ ? t2.left : t2.right));
    tier3RpmStepper_->setText(QString::number(isLeft_ ? t3.left : t3.right));
}

// Any tier edit turns on this side's ladder and the tier. Tier 2 stays at least 1 below tier 3,
// and tier 3 at least 1 above tier 2. For example, with tier 2 at 70 and tier 3 at 71, +1 on tier
// 2 leaves it at 70.
void MainFanCardView::adjustTemp(int tier, int delta) {
    if (isLeft_) ctrl_.setLeftLadderEnabled(true);
    else ctrl_.setRightLadderEnabled(true);
    const int low = TempLadder::tempRange.lower;
    const int high = TempLadder::tempRange.upper;
    if (tier == 2) {
        LadderTier t = ctrl_.ladder2();
        t.tempC = std::max(low, std::min(t.tempC + delta, ctrl_.ladder3().tempC - 1));
        t.enabled = true;
        ctrl_.setLadder2(t);
    } else {
        LadderTier t = ctrl_.ladder3();
        t.tempC = std::max(ctrl_.ladder2().tempC + 1, std::min(t.tempC + delta, high));
        t.enabled = true;
        ctrl_.setLadder3(t);
    }
    updateSteppers();
}

// The new speed is clamped into the fan's range, or 1350–5500 when the engine has no such fan.
// Only this side's speed in the tier changes.
void MainFanCardView::adjustRPM(int tier, int delta) {
    if (isLeft_) ctrl_.setLeftLadderEnabled(true);
    else ctrl_.setRightLadderEnabled(true);
    const FanInfo* fan = ctrl_.fan(isLeft_ ? 0 : 1);
    const int minRPM = fan ? fan->minRPM : fallbackMinRPM;
    const int maxRPM = fan ? fan->maxRPM : fallbackMaxRPM;
    LadderTier t = tier == 2 ? ctrl_.ladder2() : ctrl_.ladder3();
    // A reference into the copied tier, so the clamped speed lands in t before t is written back.
    int& speed = isLeft_ ? t.left : t.right;
    speed = std::max(minRPM, std::min(speed + delta, maxRPM));
    t.enabled = true;
    if (tier == 2) ctrl_.setLadder2(t);
    else ctrl_.setLadder3(t);
    updateSteppers();
}

void MainFanCardView::sliderMoved(int value) {
    // The press state is re-read because a keyboard or wheel change arrives without sliderPressed.
    // This side is then pinned to constant mode at the slider value.
    isDraggingSlider_ = slider_->isSliderDown();
    if (isLeft_) {
        ctrl_.setLeftLadderEnabled(true);
        ctrl_.setLeftMode(FanMode::constant);
        ctrl_.setMyLeftRPM(value);
    } else {
        ctrl_.setRightLadderEnabled(true);
        ctrl_.setRightMode(FanMode::constant);
        ctrl_.setMyRightRPM(value);
    }
    if (ctrl_.preset() != FanPreset::mySettings) ctrl_.setPreset(FanPreset::mySettings);
    normalBadge_->setText(QString::number(value));
}

void MainFanCardView::paintEvent(QPaintEvent*) { paintCard(this, 12); }

// A direction change swaps the slider's filled side, so the fill still runs from the minimum to
// the knob.
void MainFanCardView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange)
        slider_->setStyleSheet(sliderStyle(layoutDirection() == Qt::RightToLeft));
    QWidget::changeEvent(event);
}

// Places children in left-to-right coordinates and mirrors each rect with visualRect. The title is
// narrowed so it never runs under the curve button.
void MainFanCardView::resizeEvent(QResizeEvent*) {
    const Qt::LayoutDirection dir = layoutDirection();
    const QRect area = rect();
    const int w = width();
    auto place = [&](QWidget* view, QRect logical) { view->setGeometry(QStyle::visualRect(dir, area, logical)); };

    const QSize curve = curveButton_->sizeHint();
    const int curveW = curve.width() + 4;
    const int curveH = 22;
    const QSize title = titleLabel_->sizeHint();
    place(titleLabel_, QRect(side, 18, std::min(title.width(), w - 2 * side - curveW - 8), title.height()));
    place(curveButton_, QRect(w - side - curveW, 18 + (title.height() - curveH) / 2, curveW, curveH));

    placeSpeed();

    // The Normal label is at least 36 pixels wide, so the slider starts at x 64 or later (16 + 36
    // + 12).
    const int normalW = std::max(36, normalLabel_->sizeHint().width());
    const int labelH = normalLabel_->sizeHint().height();
    place(normalLabel_, QRect(side, normalRowTop + (rowHeight - labelH) / 2, normalW, labelH));
    const QRect badge(w - side - 58, normalRowTop + (rowHeight - 24) / 2, 58, 24);
    place(normalBadge_, badge);
    const int sliderX = side + normalW + 12;
    const int sliderH = 20;
    // The slider fills the space from after the label to 12 pixels before the 58-pixel badge,
    // clamped at 0.
    place(slider_, QRect(sliderX, normalRowTop + (rowHeight - sliderH) / 2, std::max(0, badge.left() - 12 - sliderX), sliderH));

    // Tier rows follow the Normal row in steps of 28 + 8 pixels, at y 140 and 176.
    const int row2 = normalRowTop + rowHeight + rowGap;
    layoutRow(row2, tier2Label_, tier2TempStepper_, tier2RpmStepper_);
    layoutRow(row2 + rowHeight + rowGap, tier3Label_, tier3TempStepper_, tier3RpmStepper_);
}

// The big number is as wide as its text, which changes with every reading.
void MainFanCardView::placeSpeed() {
    // update also calls this method, because the placement depends only on the labels' current
    // text and font.
    const Qt::LayoutDirection dir = layoutDirection();
    const QRect area = rect();
    auto place = [&](QWidget* view, QRect logical) { view->setGeometry(QStyle::visualRect(dir, area, logical)); };
    const QSize large = rpmLargeLabel_->sizeHint();
    place(rpmLargeLabel_, QRect(side, 52, large.width() + 8, large.height()));
    // "rpm" shares the big number's baseline.
    const int baseline = 52 + QFontMetrics(rpmLargeLabel_->font()).ascent();
    const QSize sub = rpmSubLabel_->sizeHint();
    place(rpmSubLabel_, QRect(side + large.width() + 8, baseline - QFontMetrics(rpmSubLabel_->font()).ascent(),
                              sub.width(), sub.height()));
}

// The label sits at the leading margin, the temperature stepper 8 pixels after it, and the speed
// stepper at the trailing margin. Both steppers are centred vertically in the 28-pixel row.
void MainFanCardView::layoutRow(int top, QLabel* label, StepperBox* temp, StepperBox* rpm) {
    const Qt::LayoutDirection dir = layoutDirection();
    const QRect area = rect();
    const QSize l = label->sizeHint();
    label->setGeometry(QStyle::visualRect(dir, area, QRect(side, top + (rowHeight - l.height()) / 2, l.width(), l.height())));
    const int boxTop = top + (rowHeight - StepperBox::height) / 2;
    temp->setGeometry(QStyle::visualRect(dir, area, QRect(side + l.width() + 8, boxTop, temp->width(), StepperBox::height)));
    rpm->setGeometry(
        QStyle::visualRect(dir, area, QRect(width() - side - rpm->width(), boxTop, rpm->width(), StepperBox::height)));
}

}  // namespace ventiq
