#include "menubar/TrayMenu.h"

#include <QActionGroup>
#include <QMenu>
#include <QPalette>

#include "engine/FanController.h"
#include "settings/AppLanguage.h"
#include "settings/L10n.h"
#include "settings/TempFormat.h"
#include "viewkit/Palette.h"
#include "viewkit/QtColor.h"

namespace ventiq {

namespace {

QString l10n(const char* key) { return QString::fromStdString(L10n::tr(key)); }

constexpr std::array<FanPreset::Case, 3> menuPresets{FanPreset::auto_, FanPreset::mySettings, FanPreset::fullSpeed};

// Hosts that speak the D-Bus menu draw the menu in their own look; an XEmbed
// tray leaves it to us, and there it would otherwise come out in the
// desktop's light theme beside the dark panel.
QPalette darkMenuPalette() {
    QPalette p;
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, qcolor(Palette::cardBg));
        p.setColor(group, QPalette::Base, qcolor(Palette::cardBg));
        p.setColor(group, QPalette::WindowText, qcolor(Palette::text));
        p.setColor(group, QPalette::Text, qcolor(Palette::text));
        p.setColor(group, QPalette::ButtonText, qcolor(Palette::text));
        p.setColor(group, QPalette::Button, qcolor(Palette::segmentBg));
        p.setColor(group, QPalette::Highlight, qcolor(Palette::accent));
        p.setColor(group, QPalette::HighlightedText, qcolor(Palette::text));
    }
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, qcolor(Palette::secondary));
    p.setColor(QPalette::Disabled, QPalette::Window, qcolor(Palette::cardBg));
    p.setColor(QPalette::Disabled, QPalette::Base, qcolor(Palette::cardBg));
    // The etched shadow of disabled text is drawn in Light: on a dark menu it
    // would double the speeds line in white.
    p.setColor(QPalette::Disabled, QPalette::Light, qcolor(Palette::cardBg));
    return p;
}

}  // namespace

TrayMenu::TrayMenu(FanController& ctrl, std::function<void()> openPanel, std::vector<Entry> windows,
                   std::function<void()> quit)
    : ctrl_(ctrl), menu_(std::make_unique<QMenu>()) {
    menu_->setPalette(darkMenuPalette());
    speeds_ = menu_->addAction(QString());
    // A line to read, not to pick.
    speeds_->setEnabled(false);
    menu_->addSeparator();
    openPanel_ = menu_->addAction(QString());
    QObject::connect(openPanel_, &QAction::triggered, menu_.get(), [openPanel = std::move(openPanel)] { openPanel(); });
    menu_->addSeparator();

    auto* group = new QActionGroup(menu_.get());
    group->setExclusive(true);
    for (size_t i = 0; i < menuPresets.size(); ++i) {
        QAction* action = menu_->addAction(QString());
        action->setCheckable(true);
        group->addAction(action);
        const FanPreset preset = menuPresets[i];
        QObject::connect(action, &QAction::triggered, menu_.get(), [this, preset] {
            ctrl_.setPreset(preset);
            update();
        });
        presets_[i] = action;
    }
    menu_->addSeparator();

    for (Entry& entry : windows) {
        QAction* action = menu_->addAction(QString());
        QObject::connect(action, &QAction::triggered, menu_.get(), [open = std::move(entry.open)] { open(); });
        windows_.emplace_back(action, entry.textKey);
    }
    menu_->addSeparator();
    quit_ = menu_->addAction(QString());
    // Queued: the host is still waiting for the answer to its click when
    // the program starts to end.
    QObject::connect(quit_, &QAction::triggered, menu_.get(), [quit = std::move(quit)] { quit(); },
                     Qt::QueuedConnection);
    retranslate();
}

TrayMenu::~TrayMenu() = default;

QString TrayMenu::speedsLine(const FanController& ctrl, bool withTemperature) {
    const auto speed = [](std::optional<int> v) {
        return v ? QString::number(*v) + " rpm" : QString::fromUtf8("\u2013");
    };
    QString line = "L " + speed(ctrl.currentLeftRPM()) + QString::fromUtf8(" · R ") + speed(ctrl.currentRightRPM());
    const VentiqPrefs& prefs = ctrl.prefs();
    if (withTemperature) {
        const std::optional<double> temp = ctrl.temperature(prefs.menuBarTempSource());
        line += QString::fromUtf8(" · ") +
                (temp ? QString::fromStdString(TempFormat::string(*temp, prefs.useFahrenheit()))
                      : QString::fromUtf8("\u2014"));
    }
    return line;
}

void TrayMenu::update() {
    // QAction passes on only real changes, which is what keeps the host
    // from fetching the whole menu again on every refresh.
    speeds_->setText(speedsLine(ctrl_, ctrl_.prefs().menuBarShowTemp()));
    for (size_t i = 0; i < menuPresets.size(); ++i) {
        presets_[i]->setChecked(ctrl_.preset() == menuPresets[i]);
        // Custom is not offered on a machine without CPU temperature.
        presets_[i]->setEnabled(menuPresets[i] != FanPreset::mySettings || ctrl_.customOffered());
    }
}

void TrayMenu::retranslate() {
    menu_->setLayoutDirection(AppLanguage::isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    openPanel_->setText(l10n("trayOpenPanel"));
    for (size_t i = 0; i < menuPresets.size(); ++i)
        presets_[i]->setText(QString::fromStdString(FanPreset(menuPresets[i]).title()));
    for (auto& [action, key] : windows_) action->setText(l10n(key));
    quit_->setText(l10n("quitApp"));
    update();
}

}  // namespace ventiq
