/*
 * Parses the command line and dispatches to one mode: help, an error exit with code 2, the
 * self-test, the machine probe, the snapshot renderer, or the fan application. The application
 * runs either headless or as a tray surface. runApplication creates the Qt application, claims the
 * session, installs the signal handling and builds the services and delegate. Launch completes on
 * the first turn of the event loop. After exec returns, the delegate terminates and the remote
 * session stops.
 */
#include "app/VentiqMain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/MainWindowSetup.h"
#include "app/RemoteSession.h"
#include "app/Snapshot.h"
#include "app/TerminationSignals.h"
#include "app/TraySurface.h"
#include "engine/FanController.h"
#include "headless/HeadlessSession.h"
#include "platform/Environment.h"
#include "machine/MachineProbe.h"
#include "selftest/SelfTest.h"
#include "viewkit/ContentDirectionStyle.h"

namespace ventiq {
namespace {

// Which window --show-main or --show-settings asks for.
enum class ShownWindow { none, main, settings };

struct Options {
    bool selftest = false;
    bool probe = false;
    bool headless = false;
    bool json = false;
    bool help = false;
    // Everything after --snapshot, which are the snapshot's own arguments.
    std::optional<std::vector<std::string>> snapshot;
    ShownWindow show = ShownWindow::none;
    // Used when the option gives no number or an invalid one.
    int showSeconds = 10;
    // Holds only the first error, because later errors are recorded only while this is still
    // empty.
    std::string error;
};

// A whole number of seconds from 1 to one hour.
std::optional<int> parseSeconds(const std::string& text) {
    // Allowing at most four digits keeps std::stoi from throwing or overflowing. "0042" gives 42,
    // while "5000" passes this check and fails the range check below.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return {};
    const int s = std::stoi(text);
    if (s < 1 || s > 3600) return {};
    return s;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--snapshot") {
            // Everything after --snapshot belongs to the snapshot, so parsing stops here.
            o.snapshot = std::vector<std::string>(argv + i + 1, argv + argc);
            break;
        }
        if (arg == "--show-main" || arg == "--show-settings") {
            o.show = arg == "--show-main" ? ShownWindow::main : ShownWindow::settings;
            // The next argument counts as seconds unless it starts with "--". So "--show-main 30"
            // gives 30, and "--show-main --json" leaves 10 and parses --json next.
            if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) {
                const auto seconds = parseSeconds(argv[++i]);
                // An invalid number records an error and leaves showSeconds unchanged.
                if (!seconds && o.error.empty()) o.error = arg + " takes a number of seconds from 1 to 3600";
                o.showSeconds = seconds.value_or(o.showSeconds);
            }
        } else if (arg == "--selftest") {
            o.selftest = true;
        } else if (arg == "--probe") {
            o.probe = true;
        } else if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--json") {
            // --json implies --headless. With --probe, the probe branch in main runs before
            // headless is looked at.
            o.json = o.headless = true;
        } else if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (o.error.empty()) {
            o.error = "unknown argument " + arg;
        }
    }
    return o;
}

const char* usage =
    "usage: Ventiq [--headless [--json] | --selftest | --show-main [SECONDS] | --show-settings [SECONDS]]\n"
    "       Ventiq --probe [--json]\n"
    "       Ventiq --snapshot DIR [--lang CODE|all] [--scale 80..150|all] [--ratio 1|2]\n"
    "  (no argument)  the menu-bar application; headless when there is no display\n"
    "  --headless     no views: print the fan state on every update, read commands from standard input\n"
    "  --json         with --headless: one JSON object per line\n"
    "  --selftest     check the control logic and the fan service on a built-in machine\n"
    "  --probe        print what this machine offers (driver, fans, temperatures, model, CPU temperature),\n"
    "                 reading only; with --json as one JSON object\n"
    "  --show-main, --show-settings\n"
    "                 open the main or the settings window for SECONDS (default 10), then quit\n"
    "  --snapshot     draw every view over a built-in machine to PNG files in DIR, with index.json;\n"
    "                 every language (zh-Hans zh-Hant en ja ko ar) at 100, 125 and 150 % unless narrowed\n";

// Any of the three variables, set and non-empty, counts as a display. A value such as
// QT_QPA_PLATFORM=offscreen therefore also selects the GUI mode.
bool displayAvailable(const Environment& env) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const auto value = env.get(name);
        if (value && !value->empty()) return true;
    }
    return false;
}

int runApplication(int argc, char** argv, bool headless, bool json, ShownWindow show, int showSeconds) {
    // Declared first, so the objects built after it in this function are destroyed before the
    // application object.
    std::unique_ptr<QCoreApplication> app;
    if (headless) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        auto gui = std::make_unique<QApplication>(argc, argv);
        // A menu-bar utility keeps running with every window closed.
        gui->setQuitOnLastWindowClosed(false);
        QApplication::setStyle(new ContentDirectionStyle);
        app = std::move(gui);
    }
    // A second start in the same session leaves the fans to the first.
    RemoteSession remote;
    // Leaves without running the event loop, so nothing further is built.
    if (!remote.claim()) return 0;
    // Installed only after the claim, so a second start that returns early keeps the default
    // signal actions.
    TerminationSignals terminationSignals;
    AppServices services(Environment::process());

    AppDelegate::SurfaceFactory surfaces;
    if (headless) {
        // The delegate calls this factory with its engine. services is captured by reference and
        // is declared before the delegate, so it outlives the delegate.
        surfaces = [&services, json](FanController& engine) -> std::unique_ptr<AppSurfaces> {
            return std::make_unique<HeadlessSession>(engine, services.loop(), services.notifications(), json);
        };
    } else {
        surfaces = [&services](FanController& engine) -> std::unique_ptr<AppSurfaces> {
            return std::make_unique<TraySurface>(engine, services.loop(), services.notifications(),
                                                 trayWindows(services, Environment::process()),
                                                 [] { QCoreApplication::quit(); });
        };
    }
    AppDelegate delegate(services, std::move(surfaces));
    // Terminates the delegate while the event loop can still deliver events. It is called again
    // after exec returns.
    QObject::connect(app.get(), &QCoreApplication::aboutToQuit, [&delegate] { delegate.applicationWillTerminate(); });
    // Launch finishes once the event loop runs, as the platform reports it.
    QTimer::singleShot(0, app.get(), [&] {
        delegate.applicationDidFinishLaunching();
        remote.start(services.engine(), delegate.surfaces(), services.history(), services.loop(),
                     services.notifications());
        if (show == ShownWindow::none) return;
        // Without surfaces, no window is shown, but the quit timer below is still armed.
        if (AppSurfaces* shown = delegate.surfaces()) {
            if (show == ShownWindow::main) shown->showMainWindow();
            if (show == ShownWindow::settings) shown->showSettings();
        }
        // Quitting the ordinary way hands the fans back as any quit does.
        QTimer::singleShot(std::chrono::seconds(showSeconds), qApp, &QCoreApplication::quit);
    });
    // Returns the exit code passed to quit, which is zero for QCoreApplication::quit.
    const int status = app->exec();
    delegate.applicationWillTerminate();
    remote.stop();
    return status;
}

}  // namespace

int VentiqMain::main(int argc, char** argv) {
    // The options are checked in a fixed order of precedence: help first, then errors, self-test,
    // probe, snapshot, and finally the application.
    const Options options = parse(argc, argv);
    // Help wins even when parsing also recorded an error.
    if (options.help) {
        std::cout << usage;
        return 0;
    }
    if (!options.error.empty()) {
        std::cerr << "Ventiq: " << options.error << '\n' << usage;
        return 2;
    }
    if (options.selftest) return SelfTest::run(std::cout);
    if (options.probe) {
        const auto report = MachineProbe::run(Environment::process());
        // The JSON is indented by two spaces, keeps non-ASCII characters as they are, and replaces
        // invalid UTF-8 instead of throwing.
        std::cout << (options.json ? report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n"
                                   : MachineProbe::text(report));
        return 0;
    }
    if (options.snapshot) {
        std::string error;
        const auto snapshot = Snapshot::parse(*options.snapshot, error);
        if (!snapshot) {
            std::cerr << "Ventiq: " << error << '\n' << usage;
            return 2;
        }
        // The views are drawn without a screen, the same on every machine.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Kept alive on the stack for as long as Snapshot::run draws.
        QApplication app(argc, argv);
        return Snapshot::run(*snapshot, std::cout, std::cerr);
    }

    bool headless = options.headless;
    // A window request fails with --headless or --json, and also when no display is available.
    if (options.show != ShownWindow::none && (headless || !displayAvailable(Environment::process()))) {
        std::cerr << "Ventiq: --show-main and --show-settings need a display\n";
        return 2;
    }
    // Without a display, the plain application falls back to headless mode instead of failing.
    if (!headless && !displayAvailable(Environment::process())) {
        std::cerr << "Ventiq: no display; running headless" << std::endl;
        headless = true;
    }
    return runApplication(argc, argv, headless, options.json, options.show, options.showSeconds);
}

}  // namespace ventiq
