// The four pages of the settings window and what their controls do.
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "engine/FanController.h"
#include "platform/LoginItem.h"
#include "sensing/SensorSource.h"
#include "settings/AppLanguage.h"
#include "settings/L10n.h"
#include "settings/SettingsStyle.h"
#include "settings/UIScale.h"
#include "settings/VentiqPrefs.h"
#include "viewkit/Palette.h"
#include "viewkit/QtColor.h"
#include "viewkit/SymbolIcons.h"
#include "viewkit/ViewHelpers.h"
#include "windows/settings/MenuBarPreviewView.h"
#include "windows/settings/PreferencesWindowController.h"
#include "windows/controls/FontSampleView.h"
#include "windows/controls/ScaleSliderView.h"
#include "windows/controls/ScaledActionButton.h"
#include "windows/controls/ScaledPopUp.h"
#include "windows/controls/ScaledSegmented.h"
#include "windows/controls/ScaledToggle.h"

namespace ventiq {

namespace {

// Looks up the localized text through L10n::tr. The second overload also fills in the named
// values, such as {"n", "5"}.
QString ui(const char* key) { return QString::fromStdString(L10n::tr(key)); }
QString ui(const char* key, const std::map<std::string, std::string>& values) {
    return QString::fromStdString(L10n::tr(key, values));
}
int px(double length) { return static_cast<int>(std::lround(length)); }

// The rows of a page in a column, with the page's margins around them.
QWidget* makePageFrame(const std::vector<QWidget*>& rows) {
    auto* page = new QWidget;
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(px(wz(32)), px(wz(24)), px(wz(32)), px(wz(24)));
    stack->setSpacing(px(wz(16)));
    // Aligning each row left and top keeps it at its size hint instead of letting it stretch
    // across the page.
    for (QWidget* row : rows) stack->addWidget(row, 0, Qt::AlignLeft | Qt::AlignTop);
    // The trailing stretch takes up the spare height, so the rows pack at the top.
    stack->addStretch(1);
    return page;
}

// A label's text starts at the leading edge of its box whatever the text's
// own direction, so a status in Latin letters lines up in a mirrored page.
void alignLeading(QLabel* label, Qt::Alignment vertical = Qt::AlignVCenter) {
    // AlignAbsolute stops Qt from swapping left and right in a mirrored layout, so the side is
    // chosen here instead: right for a right-to-left language, left otherwise.
    label->setAlignment(Qt::AlignAbsolute | (AppLanguage::isRTL() ? Qt::AlignRight : Qt::AlignLeft) | vertical);
}

QLabel* makeSettingsNote(const QString& text) {
    QLabel* note = makeNoteLabel(text, wz(340), wz(12));
    // The fixed width matches the wz(340) given to makeNoteLabel, so every note wraps at the same
    // width.
    note->setFixedWidth(px(wz(340)));
    alignLeading(note, Qt::AlignTop);
    return note;
}

// A title in a column of its own, in line with the control's first line, and
// the control with an optional note under it.
QWidget* settingsRow(const QString& title, QWidget* control, const QString& note = {}) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(px(wz(16)));

    auto* cell = new QWidget;
    // The title cell is exactly one row high and aligned to the top, so the title is level with
    // the control's first line even when a note or a stack extends below it.
    cell->setFixedSize(px(wz(200)), px(SettingsStyle::rowHeight()));
    QLabel* label = makeLabel(title, wz(14));
    const double cellWidth = wz(200);
    // The title is elided to fit the 200-wide cell, and the tooltip carries the full title only
    // when it was shortened.
    label->setText(QFontMetricsF(label->font()).elidedText(title, Qt::ElideRight, cellWidth));
    if (label->text() != title) label->setToolTip(title);
    // Without AlignAbsolute, Qt mirrors AlignRight in a right-to-left layout, so the title stays
    // beside the control column in either direction.
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* cellLayout = new QVBoxLayout(cell);
    cellLayout->setContentsMargins(0, 0, 0, 0);
    cellLayout->addWidget(label);
    h->addWidget(cell, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(px(wz(4)));
    column->addWidget(control, 0, Qt::AlignLeft | Qt::AlignTop);
    // An empty note adds nothing, so the control stands alone in its column.
    if (!note.isEmpty()) column->addWidget(makeSettingsNote(note), 0, Qt::AlignLeft | Qt::AlignTop);
    h->addLayout(column);
    // The stretch keeps the title and the control packed toward the leading edge.
    h->addStretch(1);
    return row;
}

// Controls stacked in a column of their own.
QWidget* stackOf(const std::vector<QWidget*>& items, double spacing) {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(px(spacing));
    // Items are aligned left so that each keeps its own width instead of taking the column's
    // width.
    for (QWidget* item : items) v->addWidget(item, 0, Qt::AlignLeft);
    return box;
}

// One radio group: the radios share a container, so choosing one turns off
// only its own siblings.
QWidget* makeRadios(const std::vector<QString>& titles, int selected, const ScaledControlBase::Action& action) {
    std::vector<QWidget*> radios;
    for (int i = 0; i < static_cast<int>(titles.size()); ++i) {
        // Each radio gets its index as its tag, and the handlers read that tag back, as
        // quitChanged and menuStyleChanged do. A selected value outside the range leaves every
        // radio unchecked.
        auto* radio = new ScaledToggle(ScaledToggle::Kind::radio, titles[i], action);
        radio->setTag(i);
        radio->setState(i == selected ? Qt::Checked : Qt::Unchecked);
        radios.push_back(radio);
    }
    return stackOf(radios, 0);
}

template <typename Fn>
ScaledControlBase::Action act(PreferencesWindowController* self, Fn fn) {
    // Wraps a member function as a control action. The lambda holds the raw controller pointer and
    // calls the function on it with the sending control.
    return [self, fn](ScaledControlBase& sender) { (self->*fn)(sender); };
}

}  // namespace

QString PreferencesWindowController::fontNoteText(int percent) {
    // Gives the plain note while the percent is within both the panel cap and the window cap. A
    // percent above either cap gives the cap message, which names both caps.
    if (percent <= UIScale::panelCapPercent() && percent <= UIScale::windowCapPercent()) return ui("prefFontSizeNote");
    return ui("prefFontSizeCap", {{"p", std::to_string(UIScale::panelCapPercent())},
                                  {"w", std::to_string(UIScale::windowCapPercent())}});
}

namespace {

void colourNote(QLabel* note, int percent) {
    // Uses the same test as fontNoteText, so the accent colour appears exactly when the cap
    // message does.
    const bool capped = percent > UIScale::panelCapPercent() || percent > UIScale::windowCapPercent();
    QPalette p = note->palette();
    p.setColor(QPalette::WindowText, qcolor(capped ? Palette::accentText : Palette::secondary));
    note->setPalette(p);
}

}  // namespace

QWidget* PreferencesWindowController::makeGeneralPage() {
    // Every control's starting state comes from this one snapshot of the preferences.
    const VentiqPrefs p = prefs();
    std::vector<QWidget*> rows;

    auto* login = new ScaledToggle(ScaledToggle::Kind::checkbox, ui("prefLoginItem"),
                                   act(this, &PreferencesWindowController::loginItemToggled));
    // With no login item, the box starts unchecked, and loginItemToggled forces it back to
    // unchecked.
    login->setState(context_.loginItem && context_.loginItem->isEnabled() ? Qt::Checked : Qt::Unchecked);
    rows.push_back(settingsRow(ui("prefStartup"), login));

    // Entry 0 is "follow system", so supported language i sits at position i + 1. That is why
    // languageIndex adds 1 here and languageChanged subtracts it.
    QStringList languages{ui("prefFollowSystem")};
    int languageIndex = 0;
    const auto override = AppLanguage::overrideCode();
    for (size_t i = 0; i < AppLanguage::supported.size(); ++i) {
        const std::string_view code = AppLanguage::supported[i];
        const std::string_view name = AppLanguage::name(code);
        // Falls back to the code when there is no display name. The length is passed explicitly
        // because a string_view need not end in a null character.
        languages << QString::fromUtf8((name.empty() ? code : name).data(), static_cast<int>((name.empty() ? code : name).size()));
        if (override && *override == code) languageIndex = static_cast<int>(i) + 1;
    }
    rows.push_back(settingsRow(ui("prefLanguage"),
                               new ScaledPopUp(languages, languageIndex, wz(220),
                                               act(this, &PreferencesWindowController::languageChanged)),
                               ui("prefLanguageNote")));

    // The text-size control: slider, percentage and reset, then the note and the sample.
    const int percent = UIScale::userPercent();
    auto* slider = new ScaleSliderView(percent);
    slider->setFixedSize(px(wz(168)), px(SettingsStyle::rowHeight()));
    // While dragging, the slider only updates the preview labels. The percent is stored only on
    // commit.
    slider->onChanging = [this](int value) { fontSliderMoved(value); };
    slider->onCommit = [this](int value) { fontSliderCommitted(value); };
    QLabel* percentLabel = makeLabel(QStringLiteral("%1%").arg(percent), wz(14), QFont::DemiBold, Palette::text, true);
    percentLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A fixed width keeps the reset button in place as the percentage text changes.
    percentLabel->setFixedWidth(px(wz(48)));
    auto* reset = new ScaledActionButton(ui("prefFontSizeReset"), false,
                                         [this](ScaledControlBase&) { fontResetClicked(); });
    auto* sliderRow = new QWidget;
    auto* sliderLayout = new QHBoxLayout(sliderRow);
    sliderLayout->setContentsMargins(0, 0, 0, 0);
    sliderLayout->setSpacing(px(wz(12)));
    sliderLayout->addWidget(slider, 0, Qt::AlignVCenter);
    sliderLayout->addWidget(percentLabel, 0, Qt::AlignVCenter);
    sliderLayout->addWidget(reset, 0, Qt::AlignVCenter);
    QLabel* note = makeSettingsNote(fontNoteText(percent));
    // Fixed so the sample does not jump when the note's text changes; two
    // lines of the note's font must fit, which some fonts need more than 32 for.
    note->setFixedHeight(px(std::max(wz(32), std::ceil(2 * QFontMetricsF(note->font()).lineSpacing()))));
    // The note starts in the colour that matches its starting text.
    colourNote(note, percent);
    auto* sample = new FontSampleView;
    sample->setPercent(percent);
    sample->setFixedSize(px(wz(340)), px(wz(48)));
    rows.push_back(settingsRow(ui("prefFontSize"), stackOf({sliderRow, note, sample}, wz(6))));
    // These pointers let fontSliderMoved and fontResetClicked update the controls later.
    fontSlider_ = slider;
    fontPercentLabel_ = percentLabel;
    fontNoteLabel_ = note;
    fontSampleView_ = sample;

    // Segment 1 is Fahrenheit, which is the test unitChanged applies to selectedSegment().
    rows.push_back(settingsRow(ui("prefTempUnit"),
                               new ScaledSegmented({QStringLiteral("°C"), QStringLiteral("°F")}, p.useFahrenheit() ? 1 : 0,
                                                   wz(120), act(this, &PreferencesWindowController::unitChanged))));

    QStringList refresh;
    // If the saved interval is not among the choices, the pop-up starts at position 1.
    int refreshIndex = 1;
    for (size_t i = 0; i < VentiqPrefs::refreshChoices.size(); ++i) {
        const int n = VentiqPrefs::refreshChoices[i];
        refresh << ui("secondsFmt", {{"n", std::to_string(n)}});
        if (n == p.refreshSeconds()) refreshIndex = static_cast<int>(i);
    }
    rows.push_back(settingsRow(ui("prefRefresh"),
                               new ScaledPopUp(refresh, refreshIndex, wz(140),
                                               act(this, &PreferencesWindowController::refreshChanged)),
                               ui("prefRefreshNote")));

    auto* notify = new ScaledToggle(ScaledToggle::Kind::checkbox, ui("prefNotifications"),
                                    act(this, &PreferencesWindowController::notificationsToggled));
    notify->setState(p.showNotifications() ? Qt::Checked : Qt::Unchecked);
    rows.push_back(settingsRow(ui("prefNotificationsTitle"), notify));

    // Tag 0 releases the fans and tag 1 keeps them, and quitChanged maps tag 1 to keepFansOnQuit.
    rows.push_back(settingsRow(ui("prefOnQuit"), makeRadios({ui("prefQuitRelease"), ui("prefQuitKeep")},
                                                            p.keepFansOnQuit() ? 1 : 0,
                                                            act(this, &PreferencesWindowController::quitChanged))));

    auto* helperButton = new ScaledActionButton(ui("enableFanControl"), false,
                                                [this](ScaledControlBase&) { helperButtonClicked(); });
    // The status note starts empty. Both widgets are kept as members so the controller can update
    // them later.
    QLabel* helperStatus = makeSettingsNote(QString());
    rows.push_back(settingsRow(ui("prefFanControl"), stackOf({helperButton, helperStatus}, wz(4))));
    helperButton_ = helperButton;
    helperStatusLabel_ = helperStatus;

    return makePageFrame(rows);
}

QWidget* PreferencesWindowController::makeMenuBarPage() {
    const VentiqPrefs p = prefs();
    std::vector<QWidget*> rows;
    // The radio's tag is the style index, and menuStyleChanged passes it straight to
    // setMenuBarStyle.
    rows.push_back(settingsRow(ui("prefDisplayStyle"),
                               makeRadios({ui("prefStyleTwoLine"), ui("prefStyleOneLine"), ui("prefStyleIconOnly")},
                                          p.menuBarStyle(), act(this, &PreferencesWindowController::menuStyleChanged))));

    // The preview shows only its empty panel until show() is called on it through previewView_.
    auto* preview = new MenuBarPreviewView;
    rows.push_back(settingsRow(ui("prefPreview"), preview));
    previewView_ = preview;

    rows.push_back(settingsRow(ui("prefIconColor"),
                               makeRadios({ui("prefColorBlue"), ui("prefColorMono")}, p.menuBarMono() ? 1 : 0,
                                          act(this, &PreferencesWindowController::menuColorChanged))));

    auto* showTemp = new ScaledToggle(ScaledToggle::Kind::checkbox, ui("prefShowTemp"),
                                      act(this, &PreferencesWindowController::menuShowTempToggled));
    showTemp->setState(p.menuBarShowTemp() ? Qt::Checked : Qt::Unchecked);
    QStringList sources;
    // The pop-up's position is used as a raw value both here and in menuTempSourceChanged, so the
    // order of allCases has to match the raw values.
    for (SensorSource s : SensorSource::allCases()) sources << ui(s.titleKey());
    auto* source = new ScaledPopUp(sources, p.menuBarTempSource().rawValue(), wz(220),
                                   act(this, &PreferencesWindowController::menuTempSourceChanged));
    source->setObjectName(QStringLiteral("menuTempSensor"));
    // The source pop-up is enabled only while the temperature is shown, and menuShowTempToggled
    // keeps the two in step.
    source->setEnabled(p.menuBarShowTemp());
    // The checkbox and the pop-up share one stack box, and menuShowTempToggled finds the pop-up
    // there as a direct child.
    rows.push_back(settingsRow(ui("prefExtraShow"), stackOf({showTemp, source}, wz(6))));
    return makePageFrame(rows);
}

QWidget* PreferencesWindowController::makePresetPage() {
    const VentiqPrefs p = prefs();
    std::vector<QWidget*> rows;

    auto* valueBox = new QWidget;
    // The fixed row height keeps the label level with this row's title, whatever text is put into
    // it later.
    valueBox->setFixedHeight(px(SettingsStyle::rowHeight()));
    valueBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* valueLayout = new QHBoxLayout(valueBox);
    valueLayout->setContentsMargins(0, 0, 0, 0);
    // The label starts empty and is filled later through mySettingsValueLabel_.
    QLabel* values = makeLabel(QString(), wz(14), QFont::DemiBold, Palette::text, true);
    alignLeading(values);
    valueLayout->addWidget(values, 0, Qt::AlignLeft | Qt::AlignVCenter);
    auto* update = new ScaledActionButton(ui("prefUpdateFromCurrent"), false,
                                          [this](ScaledControlBase&) { updateCurrentClicked(); });
    rows.push_back(settingsRow(ui("mySettings"), stackOf({valueBox, update}, wz(8)), ui("prefMyNote")));
    mySettingsValueLabel_ = values;

    // The checkbox title starts empty. updateTimeoutTitle below writes it from the saved minutes.
    auto* check = new ScaledToggle(ScaledToggle::Kind::checkbox, QString(),
                                   act(this, &PreferencesWindowController::timeoutToggled));
    check->setState(p.fullSpeedTimeoutOn() ? Qt::Checked : Qt::Unchecked);
    QStringList minutes;
    // If the saved minutes are not among the choices, the pop-up starts at position 1.
    int minutesIndex = 1;
    for (size_t i = 0; i < VentiqPrefs::timeoutChoices.size(); ++i) {
        const int n = VentiqPrefs::timeoutChoices[i];
        minutes << ui("minutesFmt", {{"n", std::to_string(n)}});
        if (n == p.fullSpeedTimeoutMinutes()) minutesIndex = static_cast<int>(i);
    }
    auto* popUp = new ScaledPopUp(minutes, minutesIndex, wz(140),
                                  act(this, &PreferencesWindowController::timeoutMinutesChanged));
    // The minutes pop-up is usable only while the timeout is on, and timeoutToggled keeps the two
    // in step.
    popUp->setEnabled(p.fullSpeedTimeoutOn());
    rows.push_back(settingsRow(ui("fullSpeedTimeout"), stackOf({check, popUp}, wz(6))));
    timeoutCheck_ = check;
    timeoutPopUp_ = popUp;
    // This has to run after timeoutCheck_ is assigned, because updateTimeoutTitle returns early
    // while it is null.
    updateTimeoutTitle();
    return makePageFrame(rows);
}

QWidget* PreferencesWindowController::makeAboutPage() {
    const BundleInfo& bundle = context_.bundle;
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(px(wz(32)), px(wz(32)), px(wz(32)), px(wz(20)));
    v->setSpacing(0);

    auto* icon = new QLabel;
    icon->setFixedSize(px(wz(128)), px(wz(128)));
    // The icon is rendered at a pixel ratio of at least 2, even when the page reports a lower one.
    const QImage image = SymbolIcons::applicationIcon(wz(128), std::max(2.0, page->devicePixelRatioF()));
    if (!image.isNull()) icon->setPixmap(QPixmap::fromImage(image));
    v->addWidget(icon, 0, Qt::AlignHCenter);

    // Centres the label's text inside its own box, in addition to the layout centring the box.
    auto centred = [](QLabel* label) {
        label->setAlignment(Qt::AlignHCenter);
        return label;
    };
    v->addSpacing(px(wz(14)));
    v->addWidget(centred(makeLabel(ui("app.name"), wz(22), QFont::Bold)), 0, Qt::AlignHCenter);
    v->addSpacing(px(wz(6)));
    // A version or build number that is missing shows as "?", and a missing rights notice shows as
    // empty text.
    v->addWidget(centred(makeLabel(ui("aboutVersion", {{"v", bundle.shortVersion.value_or("?")},
                                                       {"b", bundle.buildNumber.value_or("?")}}),
                                   wz(13), QFont::Normal, Palette::secondary)),
                 0, Qt::AlignHCenter);
    v->addSpacing(px(wz(6)));
    v->addWidget(centred(makeLabel(ui("aboutTagline"), wz(13), QFont::Normal, Palette::secondary)), 0, Qt::AlignHCenter);
    v->addSpacing(px(wz(16)));
    // The stretch pushes the rights notice down to the bottom margin.
    v->addStretch(1);
    QLabel* rights = centred(makeLabel(QString::fromStdString(bundle.rightsNotice.value_or("")), wz(12), QFont::Normal,
                                       Palette::secondary));
    rights->setObjectName(QStringLiteral("rightsNotice"));
    v->addWidget(rights, 0, Qt::AlignHCenter);
    return page;
}

void PreferencesWindowController::updateTimeoutTitle() {
    // Returns without doing anything until the preset page has built its checkbox.
    if (!timeoutCheck_) return;
    timeoutCheck_->setTitle(ui("prefFullSpeedAfter", {{"n", std::to_string(prefs().fullSpeedTimeoutMinutes())}}));
}

// Updates only the percentage label, the sample and the note, and stores nothing. Each pointer is
// checked because it is set only once the general page has been built.
void PreferencesWindowController::fontSliderMoved(int percent) {
    if (fontPercentLabel_) fontPercentLabel_->setText(QStringLiteral("%1%").arg(percent));
    if (fontSampleView_) fontSampleView_->setPercent(percent);
    if (fontNoteLabel_) {
        fontNoteLabel_->setText(fontNoteText(percent));
        colourNote(fontNoteLabel_, percent);
    }
}

void PreferencesWindowController::fontSliderCommitted(int percent) {
    // The percent is stored only when it differs from the current value.
    if (percent != UIScale::userPercent()) UIScale::setUserPercent(percent);
}

void PreferencesWindowController::fontResetClicked() {
    // Moves the slider, refreshes the views as a drag would, and then stores the default percent
    // if it differs.
    const int p = UIScale::defaultPercent;
    if (fontSlider_) fontSlider_->setPercent(p);
    fontSliderMoved(p);
    if (p != UIScale::userPercent()) UIScale::setUserPercent(p);
}

void PreferencesWindowController::loginItemToggled(ScaledControlBase& sender) {
    // Without a login item, the box is forced back to unchecked. When setEnabled returns an error,
    // the box is reset to the item's real state and the error is shown.
    auto& box = static_cast<ScaledToggle&>(sender);
    LoginItem* item = context_.loginItem;
    if (!item) {
        box.setState(Qt::Unchecked);
        return;
    }
    if (const auto error = item->setEnabled(box.isOn())) {
        box.setState(item->isEnabled() ? Qt::Checked : Qt::Unchecked);
        alert(L10n::tr("prefLoginItem"), *error);
    }
}

void PreferencesWindowController::languageChanged(ScaledControlBase& sender) {
    // Position 0, or any position outside the list, clears the override so the system language is
    // followed. Any other position picks supported[position - 1]; for example, position 2 picks
    // supported[1]. The notification is posted only when a notification centre is present.
    const int position = static_cast<ScaledPopUp&>(sender).indexOfSelectedItem();
    if (position <= 0 || position > static_cast<int>(AppLanguage::supported.size()))
        AppLanguage::setOverrideCode(std::nullopt);
    else
        AppLanguage::setOverrideCode(std::string(AppLanguage::supported[position - 1]));
    if (context_.notifications) context_.notifications->post(Notifications::languageChanged);
}

void PreferencesWindowController::unitChanged(ScaledControlBase& sender) {
    // Position 1 means Fahrenheit. The change is then broadcast and the live views are refreshed.
    prefs().setUseFahrenheit(static_cast<ScaledSegmented&>(sender).selectedSegment() == 1);
    postDataUpdated();
    refreshLive();
}

void PreferencesWindowController::refreshChanged(ScaledControlBase& sender) {
    // Positions outside the choices are ignored. The engine is used without a null check, so it
    // has to be set.
    const int position = static_cast<ScaledPopUp&>(sender).indexOfSelectedItem();
    if (position < 0 || position >= static_cast<int>(VentiqPrefs::refreshChoices.size())) return;
    prefs().setRefreshSeconds(VentiqPrefs::refreshChoices[position]);
    context_.engine->applyRefreshInterval();
    postDataUpdated();
    refreshLive();
}

void PreferencesWindowController::notificationsToggled(ScaledControlBase& sender) {
    // Only the preference is stored; nothing else updates.
    prefs().setShowNotifications(static_cast<ScaledToggle&>(sender).isOn());
}

// Tag 1 is "keep", so any other tag releases the fans on quit.
void PreferencesWindowController::quitChanged(ScaledControlBase& sender) { prefs().setKeepFansOnQuit(sender.tag() == 1); }

void PreferencesWindowController::helperButtonClicked() {
    FanController& ctrl = *context_.engine;
    // When the helper is ready, the button removes fan control; otherwise it enables it. The alert
    // title follows that choice.
    const bool removing = ctrl.helperReady();
    const std::string title = L10n::tr(removing ? "disableFanControl" : "enableFanControl");
    QPointer<QObject> self(this);
    // The callback may run after this window is gone, and the QPointer then makes it do nothing.
    // An alert appears only on failure with a non-empty message.
    auto done = [this, self, title](bool ok, const std::string& message) {
        if (!self || ok || message.empty()) return;
        alert(title, message);
    };
    if (removing)
        ctrl.disableFanControl(done);
    else
        ctrl.enableFanControl(done);
}

void PreferencesWindowController::menuStyleChanged(ScaledControlBase& sender) {
    // The radio's tag is stored directly as the style index.
    prefs().setMenuBarStyle(sender.tag());
    postDataUpdated();
    refreshLive();
}

void PreferencesWindowController::menuColorChanged(ScaledControlBase& sender) {
    // Tag 1 means monochrome.
    prefs().setMenuBarMono(sender.tag() == 1);
    postDataUpdated();
    refreshLive();
}

void PreferencesWindowController::menuShowTempToggled(ScaledControlBase& sender) {
    const bool on = static_cast<ScaledToggle&>(sender).isOn();
    prefs().setMenuBarShowTemp(on);
    // The source list stands next to the box in the same column.
    if (QWidget* column = sender.parentWidget()) {
        if (auto* source = column->findChild<ScaledPopUp*>(QString(), Qt::FindDirectChildrenOnly)) source->setEnabled(on);
    }
    postDataUpdated();
    refreshLive();
}

void PreferencesWindowController::menuTempSourceChanged(ScaledControlBase& sender) {
    const int position = static_cast<ScaledPopUp&>(sender).indexOfSelectedItem();
    // A position with no matching source falls back to cpuMax.
    prefs().setMenuBarTempSource(SensorSource::fromRawValue(position).value_or(SensorSource::cpuMax));
    postDataUpdated();
    refreshLive();
}

void PreferencesWindowController::updateCurrentClicked() {
    // Saves the current state as My Settings, then refreshes so the value label can show it.
    context_.engine->saveCurrentAsMySettings();
    refreshLive();
}

void PreferencesWindowController::timeoutToggled(ScaledControlBase& sender) {
    const bool on = static_cast<ScaledToggle&>(sender).isOn();
    prefs().setFullSpeedTimeoutOn(on);
    // Turning the timeout off also disables the minutes pop-up.
    if (timeoutPopUp_) timeoutPopUp_->setEnabled(on);
}

void PreferencesWindowController::timeoutMinutesChanged(ScaledControlBase& sender) {
    const int position = static_cast<ScaledPopUp&>(sender).indexOfSelectedItem();
    // Positions outside the choices are ignored. After a valid change, the checkbox title is
    // rewritten with the new minutes.
    if (position < 0 || position >= static_cast<int>(VentiqPrefs::timeoutChoices.size())) return;
    prefs().setFullSpeedTimeoutMinutes(VentiqPrefs::timeoutChoices[position]);
    updateTimeoutTitle();
}

}  // namespace ventiq
