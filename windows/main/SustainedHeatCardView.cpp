/*
 * Shows the sustained-heat rule: an enable checkbox, a minutes stepper, and a status line
 * describing what the fan controller is doing now. Each control writes straight to the controller
 * and then calls updateUI(), which reads every value back, so the view holds no state of its own.
 * layoutFor() does both the measuring for heightForWidth() and the placing on resize with the same
 * arithmetic, so the height reported always matches what is placed.
 */
#include "windows/main/SustainedHeatCardView.h"

#include <QCheckBox>
#include <QLabel>
#include <QStyle>
#include <algorithm>

#include "engine/FanController.h"
#include "settings/L10n.h"
#include "settings/TempFormat.h"
#include "viewkit/Fonts.h"
#include "viewkit/Palette.h"
#include "viewkit/QtColor.h"
#include "viewkit/ViewHelpers.h"
#include "windows/main/StepperBox.h"
#include "windows/WindowStyle.h"

namespace ventiq {

namespace {

// An empty map uses the plain tr overload, with no placeholders to fill.
QString l10n(const char* key, const std::map<std::string, std::string>& values = {}) {
    return QString::fromStdString(values.empty() ? L10n::tr(key) : L10n::tr(key, values));
}

// Left and right text margin, and the top of the first row in pixels.
constexpr int side = 16;
constexpr int topLineTop = 14;

QLabel* makeWrapping(const QString& text, double size, QFont::Weight weight, Rgba color, QWidget* parent) {
    QLabel* label = makeLabel(text, size, weight, color);
    label->setParent(parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

SustainedHeatCardView::SustainedHeatCardView(FanController& ctrl, QWidget* parent) : QWidget(parent), ctrl_(ctrl) {
    titleLabel_ = makeLabel(l10n("ladderStep4"), 13, QFont::DemiBold);
    titleLabel_->setParent(this);
    enableCheck_ = new QCheckBox(l10n("ladderEnable"), this);
    enableCheck_->setFont(systemFont(13, QFont::Normal));
    styleCheckBox(enableCheck_);
    // Connected to clicked, not toggled, so the setChecked() calls in updateUI() do not feed back
    // into toggleEnabled().
    QObject::connect(enableCheck_, &QCheckBox::clicked, this, [this](bool on) { toggleEnabled(on); });
    holdForLabel_ = makeLabel(l10n("ladderHoldFor"), 12, QFont::Normal, Palette::secondary);
    holdForLabel_->setParent(this);
    minutesStepper_ = new StepperBox(QString(), 54, this);
    minutesStepper_->onDec = [this] { adjustMinutes(-1); };
    minutesStepper_->onInc = [this] { adjustMinutes(+1); };

    noteLabel_ = makeWrapping(l10n("ladderSustainedNote"), 11, QFont::Normal, Palette::secondary, this);
    statusTitleLabel_ = makeLabel(l10n("ladderStatusLabel"), 11, QFont::DemiBold, Palette::secondary);
    statusTitleLabel_->setParent(this);
    statusValueLabel_ = makeWrapping(QString(), 11, QFont::Normal, Palette::text, this);
    ruleNoteLabel_ = makeWrapping(l10n("ladderNote"), 10.5, QFont::Normal, Rgba{255, 255, 255, 0.6}, this);
    // Runs before the card has a width; updateUI() lays out only when the width is above zero, and
    // resizeEvent places the children later.
    updateUI();
}

QString SustainedHeatCardView::statusText() const { return statusValueLabel_->text(); }

void SustainedHeatCardView::updateUI() {
    enableCheck_->setChecked(ctrl_.sustainedMaxOn());
    // The minutes only matter when setting 3 is enabled and the rule is on, so the stepper is
    // usable only in that case.
    minutesStepper_->setEnabled(ctrl_.ladder3().enabled && ctrl_.sustainedMaxOn());
    minutesStepper_->setText(l10n("minutesFmt", {{"n", std::to_string(ctrl_.sustainedMinutes())}}));

    QString status;
    // Under mySettings the status is chosen in this order: the maximum hold, then protection, then
    // a missing temperature, then the current ladder tier. The hold and protection texts need a
    // temperature, so without one the no-temperature text is shown. Any other preset shows the
    // inactive text.
    if (ctrl_.preset() == FanPreset::mySettings) {
        const bool fahrenheit = ctrl_.prefs().useFahrenheit();
        const std::optional<double> peak = ctrl_.temps().cpuMax;
        if (ctrl_.sustainedMaxHold() && peak) {
            status = l10n("ladderStatusMax", {{"t", TempFormat::string(*peak, fahrenheit)}});
        } else if (ctrl_.protectionActive() && peak) {
            // The temperature at which protection ends: the switch-on temperature minus its
            // hysteresis.
            const double off = FanController::protectionOnTemp - FanController::protectionHysteresis;
            status = l10n("ladderStatusProtect",
                        {{"t", TempFormat::string(*peak, fahrenheit)}, {"o", TempFormat::string(off, fahrenheit)}});
        } else if (!peak) {
            status = l10n("ladderStatusNoTemp");
        } else {
            status = l10n("ladderStatusFmt",
                        {{"t", TempFormat::string(*peak, fahrenheit)}, {"n", std::to_string(ctrl_.ladderTier())}});
        }
    } else {
        status = l10n("ladderStatusInactive");
    }
    if (statusValueLabel_->text() != status) {
        statusValueLabel_->setText(status);
        // A new status may wrap to a different number of lines, so the children below it are
        // placed again at the current width.
        if (width() > 0) layoutFor(width(), true);
    }
}

void SustainedHeatCardView::toggleEnabled(bool on) {
    if (on) {
        // The rule depends on setting 3, so turning it on also enables tier 3; turning it off
        // leaves tier 3 as it is.
        LadderTier t3 = ctrl_.ladder3();
        t3.enabled = true;
        ctrl_.setLadder3(t3);
    }
    ctrl_.setSustainedMaxOn(on);
    updateUI();
}

void SustainedHeatCardView::adjustMinutes(int delta) {
    // Clamped to the ladder's minutes range, so holding a button at a limit keeps writing the same
    // limit.
    ctrl_.setSustainedMinutes(TempLadder::sustainedMinutesRange.clamp(ctrl_.sustainedMinutes() + delta));
    updateUI();
}

int SustainedHeatCardView::heightForWidth(int width) const {
    // With apply false, layoutFor() only measures and moves no child, so the const_cast leaves the
    // card unchanged.
    return const_cast<SustainedHeatCardView*>(this)->layoutFor(width, false);
}

int SustainedHeatCardView::layoutFor(int w, bool apply) {
    const Qt::LayoutDirection dir = layoutDirection();
    // The area gives the mirroring width; visualRect flips only x, so every y below is the same in
    // both directions.
    const QRect area(0, 0, w, height());
    auto place = [&](QWidget* view, QRect logical) {
        if (apply) view->setGeometry(QStyle::visualRect(dir, area, logical));
    };
    const int lineH = StepperBox::height;
    // Centres a child vertically on the 24-pixel stepper row: a label 16 high gets top 14 + (24 −
    // 16) / 2 = 18. Returns its right edge for chaining along the row.
    auto centred = [&](QWidget* view, int x, int width) {
        const int h = view->sizeHint().height();
        place(view, QRect(x, topLineTop + (lineH - h) / 2, width, h));
        return x + width;
    };
    int x = centred(titleLabel_, side, titleLabel_->sizeHint().width());
    x = centred(enableCheck_, x + 14, enableCheck_->sizeHint().width());
    x = centred(holdForLabel_, x + 12, holdForLabel_->sizeHint().width());
    // The stepper keeps its fixed width and sits 8 pixels after the "hold for" label.
    place(minutesStepper_, QRect(x + 8, topLineTop, minutesStepper_->width(), lineH));

    // The width for the wrapped notes: a 400-pixel card gives 400 − 32 = 368, and it never goes
    // below zero.
    const int textW = std::max(0, w - 2 * side);
    int y = topLineTop + lineH + 8;
    const int noteH = noteLabel_->heightForWidth(textW);
    place(noteLabel_, QRect(side, y, textW, noteH));
    y += noteH + 10;
    const QSize statusTitle = statusTitleLabel_->sizeHint();
    // The status value starts 8 pixels after its title and takes the rest of the width.
    const int valueX = side + statusTitle.width() + 8;
    const int valueW = std::max(0, w - side - valueX);
    // At least the title's height, so a short or empty status still reserves one line.
    const int valueH = std::max(statusTitle.height(), statusValueLabel_->heightForWidth(valueW));
    place(statusTitleLabel_, QRect(side, y, statusTitle.width(), statusTitle.height()));
    place(statusValueLabel_, QRect(valueX, y, valueW, valueH));
    y += valueH + 8;
    const int ruleH = ruleNoteLabel_->heightForWidth(textW);
    place(ruleNoteLabel_, QRect(side, y, textW, ruleH));
    // Total height, including a 14-pixel bottom margin; heightForWidth() returns the same number.
    return y + ruleH + 14;
}

void SustainedHeatCardView::paintEvent(QPaintEvent*) { paintCard(this, 12); }

void SustainedHeatCardView::resizeEvent(QResizeEvent*) { layoutFor(width(), true); }

}  // namespace ventiq
