/*
 * Builds and drives the main window's content: the constructor records the engine's editable
 * settings, builds the toolbar, status bar and left column of cards, then sizes, fills and lays
 * them out once. updateUI reads the FanController's preset, CPU temperature and control state into
 * the selector, labels, status dot and cards, then relayout places every child by hand through
 * layoutBars and layoutLeftDoc, mirroring rects for right-to-left languages. Sensor snapshots
 * reach the right-hand list once at construction and then repeatedly through a SensorRefresher
 * that startLive creates on demand. Cancel writes the recorded settings back before closing the
 * window; Save only closes it, because each control has already written to the engine.
 */
#include "windows/main/MainContentView.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <cstdio>

#include "engine/FanController.h"
#include "engine/FanHelper.h"
#include "settings/AppLanguage.h"
#include "settings/L10n.h"
#include "viewkit/Fonts.h"
#include "viewkit/Palette.h"
#include "viewkit/QtColor.h"
#include "viewkit/ShowAlert.h"
#include "viewkit/StatusDot.h"
#include "viewkit/SymbolIcons.h"
#include "viewkit/ViewHelpers.h"
#include "windows/main/MainFanCardView.h"
#include "windows/SegmentedControl.h"
#include "windows/sensors/SensorControlSheetController.h"
#include "windows/sensors/SensorListView.h"
#include "windows/sensors/SensorRefresher.h"
#include "windows/main/SustainedHeatCardView.h"
#include "windows/WindowStyle.h"

namespace ventiq {

namespace {

// With no substitution values the one-argument L10n::tr is used; otherwise the values map is
// passed to the two-argument overload, as updateUI does for refreshEvery.
QString l10n(const char* key, const std::map<std::string, std::string>& values = {}) {
    return QString::fromStdString(values.empty() ? L10n::tr(key) : L10n::tr(key, values));
}

// Pixel metrics. The first seven drive the left column in layoutLeftDoc, where columnTop also
// serves as bottom padding. listInset and listSide set the sensor list's inset in layoutBars and
// desiredHeight.
constexpr int columnSide = 20;
constexpr int columnTop = 16;
constexpr int headerHeight = 24;
constexpr int cardGap = 10;
constexpr int buttonsGap = 14;
constexpr int buttonWidth = 80;
constexpr int buttonHeight = 26;
constexpr int listInset = 16;
constexpr int listSide = 20;

// macOS's orange for a state that needs the user.
const QColor systemOrange(255, 159, 10);

// These two texts are shown as they are in every language.
const char* const installLocationTitle = "请先安装到应用程序文件夹";
const char* const installLocationMessage =
    "macOS 安全机制要求风扇助手只能与「应用程序」文件夹内的 App 连接。\n\n请将 Tavrinel 拖入「应用程序」文件夹后再点击启用。";
// Title of the alert shown when the helper install reports failure; the message text comes from
// the installer callback.
const char* const enableFailedTitle = "启用未完成";

}  // namespace

// The toolbar and the status bar: a card-coloured band with a hairline on
// the side that faces the content.
class MainContentView::Bar : public QWidget {
public:
    // lineAtBottom puts the 1-pixel hairline on the bottom edge for the toolbar, or on the top
    // edge for the status bar.
    Bar(bool lineAtBottom, QWidget* parent) : QWidget(parent), lineAtBottom_(lineAtBottom) {}

protected:
    // The whole band is filled first and then one row is overdrawn with the line colour; in the
    // other order the fill would cover the line.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), qcolor(Palette::cardBg));
        p.fillRect(QRect(0, lineAtBottom_ ? height() - 1 : 0, width(), 1), qcolor(Palette::line));
    }

private:
    bool lineAtBottom_;
};

MainContentView::MainContentView(const MainWindowContext& context, QWidget* parent)
    : QWidget(parent),
      context_(context),
      ctrl_(*context.engine),
      initialLeftMode_(ctrl_.leftMode()),
      initialRightMode_(ctrl_.rightMode()) {
    // Every value Cancel restores is captured here, before any control exists, so later edits made
    // through the cards never leak into it. The preset is not captured.
    initialLeftRPM_ = ctrl_.myLeftRPM();
    initialRightRPM_ = ctrl_.myRightRPM();
    initialLeftLadder_ = ctrl_.leftLadderEnabled();
    initialRightLadder_ = ctrl_.rightLadderEnabled();
    initialLadder2_ = ctrl_.ladder2();
    initialLadder3_ = ctrl_.ladder3();
    initialSustainedMaxOn_ = ctrl_.sustainedMaxOn();
    initialSustainedMinutes_ = ctrl_.sustainedMinutes();

    // Paints the window colour behind children that leave their background unfilled, such as the
    // left document.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, qcolor(Palette::windowBg));
    palette.setColor(QPalette::WindowText, qcolor(Palette::text));
    setPalette(palette);

    // The builders must run before updateUI below, which dereferences every label, card and button
    // they create.
    buildToolbar();
    buildStatusBar();
    buildLeftColumn();
    divider_ = makeHairline();
    divider_->setParent(this);
    sensorList_ = new SensorListView(this);

    // Gives the view a starting size, so the relayout inside updateUI works with non-zero bounds.
    resize(921, 900);
    updateUI();
    if (context_.makeSensorReader) {
        // The list is filled once with a first reading so it is not empty before startLive. If the
        // factory returns an empty reader, that reading is skipped.
        if (SensorListRead read = context_.makeSensorReader()) applySnapshot(read());
    }
    // In right-to-left languages the whole tree is mirrored. The gear and history buttons are then
    // set back to left-to-right, matching the unmirrored toolbar positions that layoutBars gives
    // them.
    if (AppLanguage::isRTL()) {
        applyLayoutDirection(this);
        settingsGear_->setLayoutDirection(Qt::LeftToRight);
        historyButton_->setLayoutDirection(Qt::LeftToRight);
    }
    // Engine data updates refresh the view only while it is visible. Without a notification
    // centre, the view changes only when updateUI is called from outside.
    if (context_.notifications)
        // A hidden window is brought up to date when it is shown again.
        dataObserver_ = context_.notifications->addObserver(Notifications::dataUpdated, [this] {
            if (isVisible()) updateUI();
        });
}

MainContentView::~MainContentView() = default;

void MainContentView::buildToolbar() {
    toolbar_ = new Bar(true, this);
    appNameLabel_ = makeLabel(l10n("app.name"), 13, QFont::DemiBold);
    appNameLabel_->setParent(toolbar_);
    // Segment order must match FanPreset raw values: updateUI selects by preset.rawValue(), and
    // presetChanged turns the index back with fromRawValue.
    presetSegment_ = new SegmentedControl({l10n("autoShort"), l10n("mySettings"), l10n("fullSpeed")}, 210, 24, toolbar_);
    presetSegment_->onSelect = [this](int segment) { presetChanged(segment); };
    settingsGear_ = new QToolButton(toolbar_);
    settingsGear_->setFixedSize(28, 28);
    settingsGear_->setAutoRaise(true);
    // The symbol is rendered at the widget's device pixel ratio so the icon stays sharp on
    // high-density screens.
    settingsGear_->setIcon(
        QIcon(QPixmap::fromImage(SymbolIcons::image("gearshape", 18, qcolor(Palette::secondary), devicePixelRatioF()))));
    settingsGear_->setIconSize(QSize(18, 18));
    settingsGear_->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"
                                                "QToolButton:hover{background:rgba(255,255,255,0.08);border-radius:6px;}"));
    settingsGear_->setToolTip(l10n("preferences"));
    settingsGear_->setAccessibleName(l10n("preferences"));
    QObject::connect(settingsGear_, &QToolButton::clicked, this, [this] { openPreferences(); });
    historyButton_ = new QToolButton(toolbar_);
    historyButton_->setText(l10n("historyOpen"));
    historyButton_->setFont(systemFont(12));
    historyButton_->setAutoRaise(true);
    historyButton_->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;color:%1;padding:0 6px;}"
                                                 "QToolButton:hover{background:rgba(255,255,255,0.08);border-radius:6px;}")
                                      .arg(qcolor(Palette::secondary).name()));
    historyButton_->setAccessibleName(l10n("historyTitle"));
    // The history button exists only when the context supplies openHistory; layoutBars reserves
    // room for it only while it is not hidden.
    historyButton_->setVisible(static_cast<bool>(context_.openHistory));
    QObject::connect(historyButton_, &QToolButton::clicked, this, [this] {
        if (context_.openHistory) context_.openHistory();
    });
}

// Status bar with a 6-pixel dot, the status text and Enable. Enable starts hidden, and updateUI
// shows it only for the needsHelper and failed states.
void MainContentView::buildStatusBar() {
    statusBar_ = new Bar(false, this);
    statusDot_ = new StatusDot(6, Palette::green, statusBar_);
    statusLabel_ = makeLabel(QString(), 11, QFont::Normal, Palette::secondary);
    statusLabel_->setParent(statusBar_);
    enableHelperButton_ = new QPushButton(l10n("enableFanControl"), statusBar_);
    enableHelperButton_->setFont(systemFont(11, QFont::Medium));
    styleFlatButton(enableHelperButton_, qcolor(Palette::accent), 4, Qt::white);
    enableHelperButton_->hide();
    QObject::connect(enableHelperButton_, &QPushButton::clicked, this, [this] { enableHelperClicked(); });
}

// widgetResizable is off because layoutLeftDoc sizes the document itself to its content height,
// which the scroll area then scrolls.
void MainContentView::buildLeftColumn() {
    leftScroll_ = new QScrollArea(this);
    styleOverlayScroll(leftScroll_);
    leftScroll_->setWidgetResizable(false);
    leftDoc_ = new FlippedView();
    leftScroll_->setWidget(leftDoc_);
    leftDoc_->setAutoFillBackground(false);

    fansLabel_ = makeLabel(l10n("fans"), 12, QFont::DemiBold, Palette::secondary);
    fansLabel_->setParent(leftDoc_);
    // Trailing alignment keeps the temperature at the column's far edge in either direction, while
    // Fans sits at the leading edge.
    cpuTempLabel_ = makeLabel(QString(), 12, QFont::DemiBold, Palette::secondary, true);
    cpuTempLabel_->setParent(leftDoc_);
    cpuTempLabel_->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);

    // Both cards open the same sensor sheet over this window, differing only in the isLeft flag
    // they pass.
    auto showCurve = [this](bool isLeft) {
        SensorControlSheetController::show(ctrl_, isLeft, window());
    };
    leftCard_ = new MainFanCardView(ctrl_, true, leftDoc_);
    rightCard_ = new MainFanCardView(ctrl_, false, leftDoc_);
    leftCard_->onShowCurve = [showCurve] { showCurve(true); };
    rightCard_->onShowCurve = [showCurve] { showCurve(false); };
    sustainedCard_ = new SustainedHeatCardView(ctrl_, leftDoc_);

    cancelButton_ = new QPushButton(l10n("cancel"), leftDoc_);
    cancelButton_->setFont(systemFont(12, QFont::Normal));
    styleFlatButton(cancelButton_, QColor(255, 255, 255, qRound(0.22 * 255)), 6, qcolor(Palette::text));
    saveButton_ = new QPushButton(l10n("save"), leftDoc_);
    saveButton_->setFont(systemFont(12, QFont::DemiBold));
    styleFlatButton(saveButton_, qcolor(Palette::accent), 6, Qt::white);
    QObject::connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelClicked(); });
    QObject::connect(saveButton_, &QPushButton::clicked, this, [this] { saveClicked(); });
}

// Counts every applied snapshot, exposed through sensorApplyCount, and shows the list in the
// user's chosen temperature unit.
void MainContentView::applySnapshot(const SensorListSnapshot& snapshot) {
    ++sensorApplyCount_;
    sensorList_->apply(snapshot, ctrl_.prefs().useFahrenheit());
}

// The refresher is created on the first start and reused afterwards. Without a reader factory
// nothing starts, and isLive stays false.
void MainContentView::startLive() {
    if (!sensorRefresher_) {
        if (!context_.makeSensorReader) return;
        sensorRefresher_ = std::make_unique<SensorRefresher>(
            context_.makeSensorReader, [this](const SensorListSnapshot& snapshot) { applySnapshot(snapshot); });
    }
    sensorRefresher_->start();
}

// Stopping keeps the refresher, so a later startLive restarts the same one.
void MainContentView::stopLive() {
    if (sensorRefresher_) sensorRefresher_->stop();
}

bool MainContentView::isLive() const { return sensorRefresher_ && sensorRefresher_->isRunning(); }

bool MainContentView::sustainedCardShown() const { return !sustainedCard_->isHidden(); }

QColor MainContentView::statusDotColor() const { return statusDot_->color(); }

// Pulls the whole view from the engine, then lays it out and reports when the optional card
// appears or disappears.
void MainContentView::updateUI() {
    const FanPreset preset = ctrl_.preset();
    presetSegment_->setSelectedSegment(preset.rawValue());
    // When the engine does not offer the custom preset, its segment is disabled. The reason also
    // becomes the selector's tooltip and a suffix on the status line. An empty reason means the
    // preset is allowed.
    const QString customRefusal = ctrl_.customOffered() ? QString() : l10n("customNoCpu");
    presetSegment_->setSegmentEnabled(FanPreset(FanPreset::mySettings).rawValue(), customRefusal.isEmpty());
    presetSegment_->setToolTip(customRefusal);

    // cpuMax is optional. For example, 72.46 formats as "CPU 72.5°C"; with no reading an em dash
    // takes the number's place.
    if (auto peak = ctrl_.temps().cpuMax) {
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "CPU %.1f\u00B0C", *peak);
        cpuTempLabel_->setText(QString::fromUtf8(buffer));
    } else {
        cpuTempLabel_->setText(QStringLiteral("CPU \u2014\u00B0C"));
    }

    // For example, a refreshSeconds of 2 passes {"n","2"} into the refreshEvery text.
    const QString refresh = l10n("refreshEvery", {{"n", std::to_string(ctrl_.prefs().refreshSeconds())}});
    const QString dotSep = QStringLiteral(" \u00B7 ");
    const QString presetTitle = QString::fromStdString(preset.title());
    QString status;
    QColor dot;
    bool showEnable = false;
    const ControlState& state = ctrl_.controlState();
    // Each state picks the status text, dot colour and whether Enable is offered. The needsHelper,
    // applying and failed states omit the refresh interval.
    switch (state.kind()) {
    case ControlState::Kind::system:
        status = l10n("statusSystem") + dotSep + refresh;
        dot = qcolor(Palette::green);
        break;
    case ControlState::Kind::external:
        status = l10n("statusExternal") + dotSep + refresh;
        dot = qcolor(Palette::secondary);
        break;
    case ControlState::Kind::needsHelper:
        status = l10n("statusNotActive") + l10n("needsHelperShort");
        dot = systemOrange;
        showEnable = true;
        break;
    case ControlState::Kind::applying:
        status = l10n("statusApplying") + presetTitle;
        dot = qcolor(Palette::accentText);
        break;
    case ControlState::Kind::active:
        status = l10n("statusActive") + presetTitle + dotSep + refresh;
        dot = qcolor(Palette::green);
        break;
    case ControlState::Kind::failed:
        // The failed state appends the engine's own message after the not-active prefix.
        status = l10n("statusNotActive") + QString::fromStdString(state.message());
        dot = qcolor(Palette::secondary);
        showEnable = true;
        break;
    }
    if (!customRefusal.isEmpty()) status += dotSep + customRefusal;
    if (statusLabel_->text() != status) statusLabel_->setText(status);
    statusDot_->setColor(dot);
    enableHelperButton_->setVisible(showEnable);

    // fan(0) and fan(1) may be null when the engine has no such fan; the card then shows dashes.
    leftCard_->update(ctrl_.fan(0));
    rightCard_->update(ctrl_.fan(1));

    // The sustained-heat card shows only under My Settings and is refreshed only while shown.
    const bool custom = preset == FanPreset::mySettings;
    sustainedCard_->setVisible(custom);
    if (custom) sustainedCard_->updateUI();

    // Relayout must follow the visibility change: layoutLeftDoc skips a hidden sustained card, so
    // the document gets shorter and the buttons move up.
    relayout();

    // onLayoutChanged fires only on a real switch between "plain" and "sustained". It stays silent
    // on the first call, while layoutKey_ is still empty.
    const std::string key = custom ? "sustained" : "plain";
    const bool changed = key != layoutKey_ && !layoutKey_.empty();
    layoutKey_ = key;
    if (changed && onLayoutChanged) onLayoutChanged();
}

// Works top to bottom in left-to-right coordinates and mirrors each rect with visualRect. With
// apply false it only measures and touches no geometry, which desiredHeight relies on. A
// non-positive width falls back to leftColumnWidth.
int MainContentView::layoutLeftDoc(int width, bool apply) {
    if (width <= 0) width = leftColumnWidth;
    const Qt::LayoutDirection dir = layoutDirection();
    // Mirroring depends only on the area's width, so its height is 1.
    const QRect area(0, 0, width, 1);
    auto place = [&](QWidget* view, QRect logical) {
        if (apply) view->setGeometry(QStyle::visualRect(dir, area, logical));
    };
    const int inner = width - 2 * columnSide;
    int y = columnTop;
    const int fansW = fansLabel_->sizeHint().width();
    const int labelH = fansLabel_->sizeHint().height();
    place(fansLabel_, QRect(columnSide, y + (headerHeight - labelH) / 2, fansW, labelH));
    // The temperature label takes what remains of the header row after Fans and an 8-pixel gap,
    // never negative. For example, width 520 gives inner 480, and a 40-pixel Fans label leaves
    // 432.
    const int tempW = std::max(0, inner - fansW - 8);
    place(cpuTempLabel_, QRect(width - columnSide - tempW, y + (headerHeight - labelH) / 2, tempW, labelH));
    y += headerHeight + cardGap;
    place(leftCard_, QRect(columnSide, y, inner, MainFanCardView::cardHeight));
    y += MainFanCardView::cardHeight + cardGap;
    place(rightCard_, QRect(columnSide, y, inner, MainFanCardView::cardHeight));
    y += MainFanCardView::cardHeight + cardGap;
    // A hidden sustained card adds no height, and the buttons follow the right card directly.
    const int sustainedH = sustainedCard_->isHidden() ? 0 : sustainedCard_->heightForWidth(inner);
    if (sustainedH > 0) place(sustainedCard_, QRect(columnSide, y, inner, sustainedH));
    y += sustainedH + buttonsGap;
    // Cancel and Save sit 4 pixels either side of the centre line, 8 pixels apart.
    const int centre = width / 2;
    place(cancelButton_, QRect(centre - 4 - buttonWidth, y, buttonWidth, buttonHeight));
    place(saveButton_, QRect(centre + 4, y, buttonWidth, buttonHeight));
    // columnTop doubles as bottom padding; the final y is the document height.
    y += buttonHeight + columnTop;
    if (apply) leftDoc_->resize(width, y);
    return y;
}

// Measures at the full leftColumnWidth rather than the scroll area's current width. It takes the
// taller of the left column and the list's preferred height plus its two insets, then adds both
// bars.
int MainContentView::desiredHeight() {
    const int left = layoutLeftDoc(leftColumnWidth, false);
    return std::max(left, sensorList_->preferredHeight() + 2 * listInset) + toolbarHeight + statusBarHeight;
}

void MainContentView::layoutBars() {
    const int w = width();
    const int h = height();
    const Qt::LayoutDirection dir = layoutDirection();

    toolbar_->setGeometry(0, 0, w, toolbarHeight);
    // The toolbar keeps its left and right whatever the language: the window
    // buttons sit at the left.
    const QSize name = appNameLabel_->sizeHint();
    appNameLabel_->setGeometry(80, (toolbarHeight - name.height()) / 2, name.width(), name.height());
    // The toolbar chain is anchored to the right: the gear sits 16 from the edge, history 8 left
    // of it when shown, and the selector 20 left of the gear or 16 left of history.
    settingsGear_->setGeometry(w - 16 - 28, (toolbarHeight - 28) / 2, 28, 28);
    int segmentRight = settingsGear_->x() - 20;
    if (!historyButton_->isHidden()) {
        const int historyW = historyButton_->sizeHint().width();
        historyButton_->setGeometry(settingsGear_->x() - 8 - historyW, (toolbarHeight - 28) / 2, historyW, 28);
        segmentRight = historyButton_->x() - 16;
    }
    // The selector is only moved; it keeps the size it was created with.
    presetSegment_->move(segmentRight - presetSegment_->width(), (toolbarHeight - 24) / 2);

    statusBar_->setGeometry(0, h - statusBarHeight, w, statusBarHeight);
    const QRect bar(0, 0, w, statusBarHeight);
    // Status bar children are mirrored within the bar, so the dot stays at the leading edge and
    // Enable at the trailing edge.
    statusDot_->setGeometry(QStyle::visualRect(dir, bar, QRect(16, (statusBarHeight - 6) / 2, 6, 6)));
    const QSize button = enableHelperButton_->sizeHint();
    const int buttonW = button.width() + 8;
    const QRect buttonRect(w - 16 - buttonW, (statusBarHeight - 20) / 2, buttonW, 20);
    enableHelperButton_->setGeometry(QStyle::visualRect(dir, bar, buttonRect));
    const int labelX = 16 + 6 + 8;
    // The label runs from x 30 (16 margin + 6 dot + 8 gap) to 8 pixels before Enable, or to the
    // trailing margin when Enable is hidden; updateUI sets that visibility before calling
    // relayout.
    const int labelRight = enableHelperButton_->isHidden() ? w - 16 : buttonRect.left() - 8;
    const int labelH = statusLabel_->sizeHint().height();
    statusLabel_->setGeometry(QStyle::visualRect(
        dir, bar, QRect(labelX, (statusBarHeight - labelH) / 2, std::max(0, labelRight - labelX), labelH)));

    // Column height is the space between the bars, clamped at 0 for a view shorter than both bars
    // together.
    const int columnH = std::max(0, h - toolbarHeight - statusBarHeight);
    const QRect whole = rect();
    // The column, the 1-pixel divider and the list are mirrored across the whole view, so
    // right-to-left puts the cards on the right.
    leftScroll_->setGeometry(QStyle::visualRect(dir, whole, QRect(0, toolbarHeight, leftColumnWidth, columnH)));
    divider_->setGeometry(QStyle::visualRect(dir, whole, QRect(leftColumnWidth, toolbarHeight, 1, columnH)));
    const int listX = leftColumnWidth + 1 + listSide;
    sensorList_->setGeometry(QStyle::visualRect(
        dir, whole,
        QRect(listX, toolbarHeight + listInset, std::max(0, w - listSide - listX), std::max(0, columnH - 2 * listInset))));
}

// The bars go first because layoutLeftDoc takes its width from the scroll area geometry that
// layoutBars has just set.
void MainContentView::relayout() {
    layoutBars();
    layoutLeftDoc(leftScroll_->width(), true);
}

void MainContentView::resizeEvent(QResizeEvent*) { relayout(); }

void MainContentView::presetChanged(int segment) {
    // Segment indices with no matching preset are ignored.
    if (auto preset = FanPreset::fromRawValue(segment)) ctrl_.setPreset(*preset);
}

// Save only closes, because every control already wrote its value to the engine when it changed.
void MainContentView::saveClicked() { window()->close(); }

// Restores every value captured in the constructor, then closes. The preset stays as it is now.
void MainContentView::cancelClicked() {
    ctrl_.setMyLeftRPM(initialLeftRPM_);
    ctrl_.setMyRightRPM(initialRightRPM_);
    ctrl_.setLeftMode(initialLeftMode_);
    ctrl_.setRightMode(initialRightMode_);
    ctrl_.setLeftLadderEnabled(initialLeftLadder_);
    ctrl_.setRightLadderEnabled(initialRightLadder_);
    ctrl_.setLadder2(initialLadder2_);
    ctrl_.setLadder3(initialLadder3_);
    ctrl_.setSustainedMaxOn(initialSustainedMaxOn_);
    ctrl_.setSustainedMinutes(initialSustainedMinutes_);
    window()->close();
}

void MainContentView::openPreferences() {
    if (context_.openPreferences) context_.openPreferences();
}

void MainContentView::enableHelperClicked() {
    // Uses the context's alert hook when one is given, otherwise the platform alert.
    auto alert = context_.alert ? context_.alert : [](const std::string& title, const std::string& message) {
        showAlert(title, message);
    };
    // Installation is refused with a fixed explanation when the path check is missing or returns
    // false. A missing helper ends silently.
    if (!context_.runsFromAllowedPath || !context_.runsFromAllowedPath()) {
        alert(installLocationTitle, installLocationMessage);
        return;
    }
    if (!context_.helper) return;
    // Success shows nothing; only a failure raises an alert with the installer's message. alert is
    // captured by value, so the callback still holds it after this method returns.
    context_.helper->install([alert](bool ok, const std::string& message) {
        if (!ok) alert(enableFailedTitle, message);
    });
}

}  // namespace ventiq
