/*
 * Builds the four-tile temperature strip of the panel. Each tile stacks a large value label over a
 * smaller caption and places the two by hand in resizeEvent; the strip lines the tiles up in an
 * equal-stretch horizontal layout and fixes its own size from the panel style. Callers push
 * readings through TempStripView::update, which hands value i and range i to tile i. Each tile
 * keeps the tooltip it was built with, so every range update starts again from that text instead
 * of adding to what is shown.
 */
#include "menubar/TempStripView.h"

#include <QHBoxLayout>

#include "menubar/PanelLayout.h"
#include "settings/L10n.h"
#include "settings/TempFormat.h"
#include "viewkit/Fonts.h"
#include "viewkit/PanelStyle.h"

namespace ventiq {

using PanelStyle::z;

TempTileView::TempTileView(const QString& caption, const QString& tooltip, QWidget* parent)
    : QWidget(parent), captionLabel_(new ElidingLabel(this)), valueLabel_(new ElidingLabel(this)), tooltip_(tooltip) {
    valueLabel_->setFont(systemFont(z(16), QFont::DemiBold, true));
    valueLabel_->setAlignment(Qt::AlignCenter);
    captionLabel_->setFont(systemFont(z(11)));
    captionLabel_->setAlignment(Qt::AlignCenter);
    setTextColor(captionLabel_, PanelStyle::secondary);
    captionLabel_->setFullText(caption);
    setToolTip(tooltip);
    // Starts on the dash in the secondary colour, so a tile never appears blank before the first
    // reading arrives.
    update(std::nullopt, false);
}

void TempTileView::update(std::optional<double> celsius, bool fahrenheit) {
    if (celsius) {
        valueLabel_->setFullText(QString::fromStdString(TempFormat::string(*celsius, fahrenheit)));
        setTextColor(valueLabel_, PanelStyle::text);
    } else {
        valueLabel_->setFullText(QString::fromUtf8("\u2014"));
        setTextColor(valueLabel_, PanelStyle::secondary);
    }
}

void TempTileView::setRecentRange(std::optional<std::pair<double, double>> range, bool fahrenheit) {
    if (!range) {
        // Going back to the stored base text drops the range line of an earlier call when the
        // history no longer has readings.
        setToolTip(tooltip_);
        return;
    }
    const std::string text = L10n::tr("historyTenMinutes", {{"min", TempFormat::string(range->first, fahrenheit)},
                                                            {"max", TempFormat::string(range->second, fahrenheit)}});
    // Built from tooltip_ rather than the current toolTip(), so repeated updates replace the range
    // line instead of stacking one per refresh.
    setToolTip(tooltip_ + '\n' + QString::fromStdString(text));
}

void TempTileView::resizeEvent(QResizeEvent*) {
    // Value over caption, 3 apart, centred, at least 2 from the sides.
    const double side = 2, gap = z(3);
    const double vh = valueLabel_->sizeHint().height(), ch = captionLabel_->sizeHint().height();
    // Centres the value, gap and caption block vertically; for example a height of 60 with lines
    // of 22 and 14 and a gap of 3 gives a top of 10.5.
    const double top = (height() - vh - gap - ch) / 2;
    // Clamped so a tile narrower than the two side margins gets zero width rather than a negative
    // one.
    const double w = std::max(0.0, width() - 2 * side);
    valueLabel_->setGeometry(QRectF(side, top, w, vh).toRect());
    captionLabel_->setGeometry(QRectF(side, top + vh + gap, w, ch).toRect());
}

TempStripView::TempStripView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    const int inset = qRound(z(8));
    layout->setContentsMargins(inset, 0, inset, 0);
    layout->setSpacing(0);
    const char* keys[][2] = {{"tempCpuMaxShort", "tempCpuMax"},
                             {"tempCpuAvgShort", "tempCpuAvg"},
                             {"tempSSDShort", "tempSSD"},
                             {"tempBatteryShort", "tempBattery"}};
    for (const auto& k : keys) {
        auto* tile = new TempTileView(QString::fromStdString(L10n::tr(k[0])), QString::fromStdString(L10n::tr(k[1])));
        // Equal stretch factors are what give the four tiles equal widths.
        layout->addWidget(tile, 1);
        tiles_.push_back(tile);
    }
    setFixedSize(qRound(PanelStyle::rowWidth()), qRound(PanelStyle::tempStripHeight()));
}

void TempStripView::update(const std::vector<std::optional<double>>& values, bool fahrenheit,
                           const std::vector<Range>& ranges) {
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        // Shorter vectors are allowed: a tile past the end of values gets no reading (the dash)
        // and past the end of ranges keeps its base tooltip.
        tiles_[i]->update(i < values.size() ? values[i] : std::nullopt, fahrenheit);
        tiles_[i]->setRecentRange(i < ranges.size() ? ranges[i] : std::nullopt, fahrenheit);
    }
}

}  // namespace ventiq
