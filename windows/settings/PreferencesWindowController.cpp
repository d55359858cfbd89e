/*
 * Builds and runs the one settings window. A static slot holds at most one controller, which
 * show() creates on first use from the context that setContext() installed. buildUI() measures
 * every page to fix the window's width, then builds a tab bar over an empty content area.
 * selectTab() swaps in the chosen page, drops the previous page's live-control references, fills
 * the new ones through refreshLive() and sizes the window to the page. refreshLive() also runs on
 * each dataUpdated notification and writes engine state into whichever live controls the current
 * page has.
 */
#include "windows/settings/PreferencesWindowController.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

#include "engine/FanController.h"
#include "settings/L10n.h"
#include "settings/SettingsStyle.h"
#include "settings/UIScale.h"
#include "settings/VentiqPrefs.h"
#include "viewkit/MenuBarRenderer.h"
#include "viewkit/Palette.h"
#include "viewkit/QtColor.h"
#include "viewkit/ShowAlert.h"
#include "viewkit/ViewHelpers.h"
#include "windows/settings/MenuBarPreviewView.h"
#include "windows/settings/PrefTabButton.h"
#include "windows/controls/ScaledActionButton.h"

namespace ventiq {

namespace {

// One tab button's icon symbol and translation key; the array index is the page id that makePage()
// maps to a page.
struct Tab {
    const char* symbol;
    const char* titleKey;
};
// Sized by pageCount, so a new page needs an entry here and a case in makePage().
constexpr Tab tabs[PreferencesWindowController::pageCount] = {
    {"gearshape", "prefTabGeneral"},
    {"menubar.rectangle", "prefTabMenuBar"},
    {"slider.horizontal.3", "preset"},
    {"info.circle", "prefTabAbout"},
};

QString ui(const char* key) { return QString::fromStdString(L10n::tr(key)); }

// A plain area filled with one colour; the window's root is also dragged by it.
class FilledView : public QWidget {
public:
    // With dragsWindow set, a left press that reaches this view starts a system move of the whole
    // window; otherwise the press is handled normally.
    FilledView(Rgba colour, bool dragsWindow) : colour_(colour), dragsWindow_(dragsWindow) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), qcolor(colour_)); }
    void mousePressEvent(QMouseEvent* e) override {
        // windowHandle() can be null before the window has a native handle; the press then falls
        // through to the default handling.
        if (dragsWindow_ && e->button() == Qt::LeftButton && window()->windowHandle()) {
            window()->windowHandle()->startSystemMove();
            return;
        }
        QWidget::mousePressEvent(e);
    }

private:
    Rgba colour_;
    bool dragsWindow_;
};

// Holds whatever setContext() last stored; until then it is default-built, with a null engine.
PreferencesWindowContext& installedContext() {
    static PreferencesWindowContext context;
    return context;
}

// Ended by destroyShared() while the application object still exists; the
// exit handlers must find nothing to destroy, since a window destroyed after
// the application object crashes.
PreferencesWindowController*& instance() {
    // Null until show() creates the controller, and again after it is deleted.
    static PreferencesWindowController* controller = nullptr;
    return controller;
}

// Takes every widget out of the layout and deletes it once control is back in
// the event loop, since the call may come from a handler of a widget inside.
void discardAll(QLayout* layout) {
    // The widget is hidden and unparented at once, so it leaves the screen and the window's
    // children now even though deletion waits for the event loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

QString windowTitle() { return ui("preferences").remove(QStringLiteral("…")); }

}  // namespace

// screenHeight() runs before window_ exists here, so it uses the context's callback or the primary
// screen. The 640×560 size only holds until buildUI() fits the window.
PreferencesWindowController::PreferencesWindowController(const PreferencesWindowContext& context)
    : context_(context) {
    UIScale::refreshWindow(screenHeight());
    window_ = std::make_unique<FilledView>(Palette::windowBg, true);
    window_->setWindowTitle(windowTitle());
    window_->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window_->resize(static_cast<int>(std::ceil(wz(640))), static_cast<int>(std::ceil(wz(560))));
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildUI();

    if (context_.notifications) {
        // The token goes with the controller, so the observer never outlives it.
        dataObserver_ = context_.notifications->addObserver(Notifications::dataUpdated, [this] { refreshLive(); });
    }
}

PreferencesWindowController::~PreferencesWindowController() {
    // The slot is cleared only when it points at this controller, so deleting a controller built
    // without show() leaves the shared one in place.
    if (instance() == this) instance() = nullptr;
}

// Only controllers created later see the new context; an existing one keeps its own copy.
void PreferencesWindowController::setContext(const PreferencesWindowContext& context) { installedContext() = context; }

PreferencesWindowController* PreferencesWindowController::shared() { return instance(); }

void PreferencesWindowController::show(std::optional<int> tab) {
    PreferencesWindowController*& controller = instance();
    if (!controller) controller = new PreferencesWindowController(installedContext());
    // Out-of-range tabs are clamped by selectTab().
    if (tab) controller->selectTab(*tab);
    QWidget* w = controller->window();
    w->show();
    w->raise();
    w->activateWindow();
}

void PreferencesWindowController::rebuildIfOpen() {
    if (PreferencesWindowController* controller = instance()) controller->buildUI();
}

// Deleting null does nothing, and the destructor empties the slot, so a later show() builds anew.
void PreferencesWindowController::destroyShared() { delete instance(); }

// At scale 1 this is 52 + 32 + 4 = 88; callers round it up.
double PreferencesWindowController::barHeight() { return wz(52) + 32 + wz(4); }

std::optional<double> PreferencesWindowController::screenHeight() const {
    // The callback wins even when it returns nullopt, and fitWindow() then sets no screen cap.
    if (context_.screenVisibleHeight) return context_.screenVisibleHeight();
    const QScreen* screen = window_ && window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    return screen->availableGeometry().height();
}

// Requires a non-null engine, as refreshLive() does.
VentiqPrefs PreferencesWindowController::prefs() const { return context_.engine->prefs(); }

void PreferencesWindowController::alert(const std::string& title, const std::string& message) const {
    if (context_.alert)
        context_.alert(title, message);
    else
        showAlert(title, message);
}

void PreferencesWindowController::postDataUpdated() {
    // This controller's own dataUpdated observer also receives this post.
    if (context_.notifications) context_.notifications->post(Notifications::dataUpdated);
}

void PreferencesWindowController::buildUI() {
    UIScale::refreshWindow(screenHeight());
    window_->setWindowTitle(windowTitle());

    // Each page once, only to learn how wide the widest one wants to be.
    double widest = wz(640);
    // Each probe is deleted at the end of its iteration. Starting from wz(640) keeps the window at
    // least that wide.
    for (int id = 0; id < pageCount; ++id) {
        std::unique_ptr<QWidget> probe(makePage(id));
        widest = std::max(widest, static_cast<double>(probe->sizeHint().width()));
    }
    // Run after the probes, this leaves every live reference empty until selectTab() builds the
    // real page.
    clearLiveReferences();
    contentWidth_ = std::ceil(widest);

    QLayout* layout = window_->layout();
    discardAll(layout);
    auto* root = new QWidget;
    // A fixed width keeps every tab the same width as the widest page.
    root->setFixedWidth(static_cast<int>(contentWidth_));
    auto* rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);

    tabBar_ = new FilledView(Palette::cardBg, true);
    tabBar_->setFixedHeight(static_cast<int>(std::ceil(barHeight())));
    auto* barLayout = new QVBoxLayout(tabBar_);
    barLayout->setContentsMargins(0, 32, 0, 0);
    barLayout->setSpacing(0);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(static_cast<int>(std::lround(wz(4))));
    // Stretches on both sides centre the tab buttons.
    buttons->addStretch(1);
    tabButtons_.clear();
    for (int k = 0; k < pageCount; ++k) {
        auto* button = new PrefTabButton(tabs[k].symbol, ui(tabs[k].titleKey));
        // k is captured by value, so each button selects its own tab.
        button->onClick = [this, k] { selectTab(k); };
        buttons->addWidget(button);
        tabButtons_.push_back(button);
    }
    buttons->addStretch(1);
    barLayout->addLayout(buttons);
    barLayout->addStretch(1);
    barLayout->addWidget(makeHairline());
    rootLayout->addWidget(tabBar_);

    contentArea_ = new FilledView(Palette::windowBg, true);
    auto* contentLayout = new QVBoxLayout(contentArea_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    rootLayout->addWidget(contentArea_, 1);

    layout->addWidget(root);
    // Restores the tab that was showing before the rebuild and sizes the window to it.
    selectTab(currentTab_);
    applyLayoutDirection(root);

    // Centring happens only on the first build, so a rebuild after a language or text-size change
    // leaves the window where it is.
    if (!centred_) {
        centred_ = true;
        if (const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen())
            window_->move(screen->availableGeometry().center() - window_->rect().center());
    }
}

QWidget* PreferencesWindowController::makePage(int id) {
    // Any id outside 1 to 3 gives the General page.
    switch (id) {
    case 1:
        return makeMenuBarPage();
    case 2:
        return makePresetPage();
    case 3:
        return makeAboutPage();
    default:
        return makeGeneralPage();
    }
}

QWidget* PreferencesWindowController::page() const {
    // Null before buildUI() and while the content area is empty.
    if (!contentArea_ || !contentArea_->layout() || contentArea_->layout()->count() == 0) return nullptr;
    return contentArea_->layout()->itemAt(0)->widget();
}

// QPointer nulls itself only on actual deletion, which discardAll() defers. Clearing here stops
// refreshLive() from writing into the outgoing page's controls.
void PreferencesWindowController::clearLiveReferences() {
    helperStatusLabel_ = nullptr;
    helperButton_ = nullptr;
    fontSlider_ = nullptr;
    fontPercentLabel_ = nullptr;
    fontNoteLabel_ = nullptr;
    fontSampleView_ = nullptr;
    previewView_ = nullptr;
    mySettingsValueLabel_ = nullptr;
    timeoutCheck_ = nullptr;
    timeoutPopUp_ = nullptr;
}

void PreferencesWindowController::selectTab(int position) {
    // For example, 7 becomes 3 and -1 becomes 0.
    currentTab_ = std::clamp(position, 0, pageCount - 1);
    for (int k = 0; k < static_cast<int>(tabButtons_.size()); ++k) tabButtons_[k]->setSelected(k == currentTab_);

    QLayout* layout = contentArea_->layout();
    discardAll(layout);
    clearLiveReferences();

    QWidget* page = makePage(currentTab_);
    layout->addWidget(page);
    applyLayoutDirection(page);
    // The live texts go in before the page is measured: the helper's status
    // can take a line of its own, and a page measured without it comes out a
    // point short, which the layout takes from the text-size sample's frame.
    refreshLive();
    const int width = static_cast<int>(contentWidth_);
    // heightForWidth() lets wrapping text report its height at the fixed content width.
    fitWindow(page->hasHeightForWidth() ? page->heightForWidth(width) : page->sizeHint().height());
}

void PreferencesWindowController::fitWindow(double pageHeight) {
    // For example, a page 401.3 high with an 88 bar gives ceil(402 + 88) = 490. A 450-high screen
    // caps that at 450, and a screen height of 0 still leaves 1.
    double height = std::ceil(std::ceil(pageHeight) + barHeight());
    // Never taller than the screen can show.
    if (const auto screen = screenHeight()) height = std::min(height, std::max(*screen, 1.0));
    // Resizing keeps the window's top-left corner, so it grows and shrinks downwards.
    window_->setFixedSize(static_cast<int>(contentWidth_), static_cast<int>(height));
    // Activating now applies the children's geometry at once rather than on the next event-loop
    // pass.
    window_->layout()->activate();
}

void PreferencesWindowController::refreshLive() {
    FanController& ctrl = *context_.engine;
    if (helperStatusLabel_) helperStatusLabel_->setText(QString::fromStdString(ctrl.helperStatusText()));
    if (helperButton_) {
        // The label follows helperReady(), and the button stays disabled while the helper is
        // installing.
        helperButton_->setLabel(ui(ctrl.helperReady() ? "disableFanControl" : "enableFanControl"));
        helperButton_->setEnabled(!ctrl.helperInstalling());
    }
    if (mySettingsValueLabel_) {
        // The translation fills its l and r placeholders with the Custom speeds of the left and
        // right fans.
        mySettingsValueLabel_->setText(QString::fromStdString(L10n::tr(
            "prefMyValues", {{"l", std::to_string(ctrl.myLeftRPM())}, {"r", std::to_string(ctrl.myRightRPM())}})));
    }
    if (previewView_) {
        const VentiqPrefs p = prefs();
        const auto options = MenuBarRenderer::options(p, ctrl.temperature(p.menuBarTempSource()), true);
        // Rendered at no less than 2× so the preview stays sharp on 1× screens.
        const double dpr = std::max(2.0, previewView_->devicePixelRatioF());
        const auto image = MenuBarRenderer::render(ctrl.currentLeftRPM(), ctrl.currentRightRPM(), options, dpr);
        previewView_->show(image.image, image.width, image.isTemplate);
    }
}

}  // namespace ventiq
