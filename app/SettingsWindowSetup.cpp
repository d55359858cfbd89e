#include "app/SettingsWindowSetup.h"

#include <QCoreApplication>
#include <memory>

#include "app/AppServices.h"
#include "platform/LoginItem.h"
#include "windows/settings/PreferencesWindowController.h"

namespace ventiq {

// Hands the settings window its context: the engine, the notifications and, when the environment
// yields a default entry path, a login item pointing at this executable. showSettingsWindow then
// opens it through the controller.
void installSettingsWindow(AppServices& services, const Environment& environment) {
    // Lives as long as the process, like the window that uses it.
    static std::unique_ptr<LoginItem> loginItem;
    // Without an entry path no login item is made, and the context gets whatever the static holds,
    // null on a first call.
    if (const auto entry = LoginItem::defaultEntryPath(environment))
        loginItem = std::make_unique<LoginItem>(*entry, QCoreApplication::applicationFilePath().toStdString());

    PreferencesWindowContext context;
    context.engine = &services.engine();
    context.notifications = &services.notifications();
    context.loginItem = loginItem.get();
    PreferencesWindowController::setContext(context);
}

void showSettingsWindow() { PreferencesWindowController::show(); }

}  // namespace ventiq
