/*
 * Builds the History window's content: a header with a title and a span chooser, a temperature
 * chart above a fan chart over the same time span, and a note at the foot. refresh reads the span
 * ending at the clock's now and turns its events into marks shared by both charts. It loads the
 * charts from ticks, or from minutes for the day span, and records a Loaded snapshot of what it
 * read. The data-updated observer and showEvent reload only when a new snapshot differs, and the
 * observer does so only while the view is visible.
 */
#include "windows/history/HistoryView.h"

#include <QLabel>
#include <QStyle>

#include "history/HistoryEvent.h"
#include "history/HistoryStore.h"
#include "history/WallClock.h"
#include "settings/AppLanguage.h"
#include "settings/L10n.h"
#include "settings/TempFormat.h"
#include "viewkit/Palette.h"
#include "viewkit/QtColor.h"
#include "viewkit/ViewHelpers.h"
#include "windows/SegmentedControl.h"
#include "windows/history/HistoryChartView.h"

namespace ventiq {

namespace {

// Uses the plain lookup when no values are given and the substituting one otherwise.
QString l10n(const char* key, const std::map<std::string, std::string>& values = {}) {
    return QString::fromStdString(values.empty() ? L10n::tr(key) : L10n::tr(key, values));
}

constexpr int margin = 16;
constexpr int headerHeight = 48;
constexpr int noteHeight = 28;
constexpr int rangeWidth = 240;

// Span for each choice; an out-of-range value falls back to an hour.
int64_t spanMs(HistoryView::Range range) {
    switch (range) {
        case HistoryView::Range::tenMinutes: return 10 * HistoryStore::minuteMs;
        case HistoryView::Range::hour: return HistoryStore::hourMs;
        case HistoryView::Range::day: return HistoryStore::dayMs;
    }
    return HistoryStore::hourMs;
}

// Preset numbers 0 to 2 have names; any other is shown as its number.
QString presetText(int preset) {
    switch (preset) {
        case 0: return l10n("autoSystem");
        case 1: return l10n("mySettings");
        case 2: return l10n("fullSpeed");
    }
    return QString::number(preset);
}

QString eventText(const HistoryEvent& e, bool fahrenheit) {
    using K = HistoryEvent::Kind;
    // The event value is divided by ten before formatting, so 853 shows as 85.3; a negative value
    // shows a dash instead.
    const std::string peak = e.value >= 0 ? TempFormat::string(e.value / 10.0, fahrenheit) : "\u2014";
    switch (e.kind) {
        case K::presetChanged: return l10n("historyEventPreset", {{"p", presetText(e.value).toStdString()}});
        case K::controlOn: return l10n("historyEventControlOn");
        case K::controlOff: return l10n("historyEventControlOff");
        case K::protectionStarted: return l10n("historyEventProtectionOn", {{"t", peak}});
        case K::protectionEnded: return l10n("historyEventProtectionOff", {{"t", peak}});
        case K::sustainedHeatStarted: return l10n("historyEventSustainedOn", {{"t", peak}});
        case K::sustainedHeatEnded: return l10n("historyEventSustainedOff", {{"t", peak}});
        case K::requestFailed: return l10n("historyEventFailed", {{"m", std::string(e.detailText())}});
        case K::helperInstalled: return l10n("historyEventHelperOn");
        case K::helperRemoved: return l10n("historyEventHelperOff");
    }
    return {};
}

QColor withAlpha(Rgba c, double alpha) {
    QColor q = qcolor(c);
    q.setAlphaF(static_cast<float>(alpha));
    return q;
}

}  // namespace

HistoryView::HistoryView(const HistoryWindowContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, qcolor(Palette::windowBg));
    palette.setColor(QPalette::WindowText, qcolor(Palette::text));
    setPalette(palette);

    title_ = makeLabel(l10n("historyTitle"), 15, QFont::DemiBold);
    title_->setParent(this);
    rangeControl_ = new SegmentedControl({l10n("historyRange10m"), l10n("historyRange1h"), l10n("historyRange24h")},
                                         rangeWidth, 24, this);
    // Segment indices follow the order of the Range enum: 10 minutes, hour, day.
    rangeControl_->setSelectedSegment(static_cast<int>(range_));
    rangeControl_->onSelect = [this](int segment) { setRange(static_cast<Range>(segment)); };
    note_ = makeLabel(l10n("historyNote"), 11, QFont::Normal, Palette::secondary);
    note_->setParent(this);

    // The unit is read once here, and the charts' conversions and labels keep it for this view's
    // lifetime.
    const bool fahrenheit = context_.fahrenheit && context_.fahrenheit();
    temps_ = new HistoryChartView(this);
    temps_->setTitle(l10n("historyTemps"));
    temps_->setEmptyText(l10n("historyEmpty"));
    // Only the lower fan chart writes times, under the shared time axis.
    temps_->setShowsTimes(false);
    temps_->setValueFormat([fahrenheit](double c) { return TempFormat::converted(c, fahrenheit); },
                           [fahrenheit](double v) { return QString::number(v, 'f', 0) + (fahrenheit ? "°F" : "°C"); });
    // The axis covers at least 30 to 60 °C, converted to the shown unit.
    temps_->setMinimumSpan(TempFormat::converted(30, fahrenheit), TempFormat::converted(60, fahrenheit));
    using S = HistoryChartView::Series;
    temps_->setSeries({
        S{l10n("tempCpuMaxShort"), qcolor(Palette::tempBlue), false, [](const HistorySample& s) { return s.cpuMax; },
          [](const HistoryMinute& m) { return m.cpuMax; }},
        S{l10n("tempCpuAvgShort"), qcolor(Palette::gradEnd).lighter(150), false,
          [](const HistorySample& s) { return s.cpuAvg; }, [](const HistoryMinute& m) { return m.cpuAvg; }},
        S{l10n("tempSSDShort"), qcolor(Palette::green), false, [](const HistorySample& s) { return s.ssd; },
          [](const HistoryMinute& m) { return m.ssd; }},
        S{l10n("tempBatteryShort"), qcolor(Palette::secondary), false, [](const HistorySample& s) { return s.battery; },
          [](const HistoryMinute& m) { return m.battery; }},
    });

    fans_ = new HistoryChartView(this);
    fans_->setTitle(l10n("historyFans"));
    fans_->setEmptyText(l10n("historyEmpty"));
    // The fan axis always covers 0 to 2000.
    fans_->setMinimumSpan(0, 2000);
    fans_->setValueFormat([](double v) { return v; }, [](double v) { return QString::number(v, 'f', 0); });
    std::vector<S> fanSeries;
    const Rgba fanColors[] = {Palette::tempBlue, Palette::green, Palette::accentText, Palette::secondary};
    // Per fan, the actual speed is drawn solid and the target dashed, in the same colour at 75%
    // opacity. The order is left actual, left target, right actual, right target.
    for (size_t fan = 0; fan < 2; ++fan) {
        const QString name = l10n(fan == 0 ? "leftFan" : "rightFan");
        fanSeries.push_back(S{name, qcolor(fanColors[fan]), false,
                              [fan](const HistorySample& s) { return s.fanActual[fan]; },
                              [fan](const HistoryMinute& m) { return m.fanActual[fan]; }});
        fanSeries.push_back(S{l10n("historyTarget", {{"fan", name.toStdString()}}), withAlpha(fanColors[fan], 0.75), true,
                              [fan](const HistorySample& s) { return s.fanTarget[fan]; },
                              [fan](const HistoryMinute& m) { return m.fanTarget[fan]; }});
    }
    fans_->setSeries(std::move(fanSeries));

    if (AppLanguage::isRTL()) applyLayoutDirection(this);
    resize(900, 640);
    if (context_.notifications)
        // A hidden window reads the store again when it is shown.
        dataObserver_ = context_.notifications->addObserver(Notifications::dataUpdated, [this] {
            // Reads again only when the view is visible, a store is set and the snapshot has
            // moved.
            if (isVisible() && context_.store && loaded_ != current()) refresh();
        });
}

HistoryView::~HistoryView() = default;

void HistoryView::setRange(Range range) {
    range_ = range;
    // Keeps the control in step when the range is set from code.
    rangeControl_->setSelectedSegment(static_cast<int>(range));
    refresh();
}

void HistoryView::refresh() {
    // Without a store or a clock, the charts keep what they had.
    if (!context_.store || !context_.clock) return;
    const HistoryStore& store = *context_.store;
    const int64_t end = context_.clock->nowMs();
    const int64_t start = end - spanMs(range_);
    const bool fahrenheit = context_.fahrenheit && context_.fahrenheit();
    std::vector<HistoryChartView::Mark> marks;
    const auto& events = store.events();
    for (size_t i = store.firstEventAt(start); i < events.size() && events[i].timeMs <= end; ++i)
        marks.push_back({events[i].timeMs, eventText(events[i], fahrenheit)});
    // The day span is drawn from minute records and the shorter spans from ticks.
    const bool minutes = range_ == Range::day;
    // Both charts get the same start and end, so their time axes line up. The first chart gets a
    // copy of the marks and the second takes them.
    temps_->load(store, start, end, minutes, marks);
    fans_->load(store, start, end, minutes, std::move(marks));
    loaded_ = current();
}

HistoryView::Loaded HistoryView::current() const {
    const HistoryStore& store = *context_.store;
    const auto minute = store.currentMinute();
    // For the day span this is the newest minute's start (0 if none), so new ticks within a minute
    // cause no reload. Otherwise it is the newest sample's time (0 if none).
    const int64_t newest = range_ == Range::day ? (minute ? minute->timeMs : 0) : store.newestTimeMs().value_or(0);
    return Loaded{range_, newest, store.events().size()};
}

void HistoryView::resizeEvent(QResizeEvent*) { relayout(); }

void HistoryView::showEvent(QShowEvent*) {
    // current() dereferences the store, so the store is checked first.
    if (!context_.store) return;
    if (loaded_ != current()) refresh();
}

void HistoryView::relayout() {
    const int w = width();
    const int h = height();
    const Qt::LayoutDirection dir = layoutDirection();
    const QRect whole = rect();
    const QSize title = title_->sizeHint();
    // visualRect mirrors the header in right-to-left layout: the title sits on the reading side
    // and the chooser on the opposite one.
    title_->setGeometry(QStyle::visualRect(dir, whole, QRect(margin, (headerHeight - title.height()) / 2, title.width(),
                                                             title.height())));
    rangeControl_->move(QStyle::visualRect(dir, whole, QRect(w - margin - rangeWidth, (headerHeight - 24) / 2,
                                                             rangeWidth, 24))
                            .topLeft());
    // The height left between the header and the note is split in half, with 4 px taken from each
    // chart at the split; it is never negative.
    const int chartsH = std::max(0, h - headerHeight - noteHeight - margin / 2);
    const int tempsH = chartsH / 2;
    temps_->setGeometry(margin, headerHeight, std::max(0, w - 2 * margin), tempsH - 4);
    fans_->setGeometry(margin, headerHeight + tempsH + 4, std::max(0, w - 2 * margin), chartsH - tempsH - 4);
    const QSize note = note_->sizeHint();
    note_->setGeometry(QStyle::visualRect(
        dir, whole, QRect(margin, h - noteHeight + (noteHeight - note.height()) / 2, std::max(0, w - 2 * margin),
                          note.height())));
}

}  // namespace ventiq
