/*
 * Parses the arguments after --snapshot into options, then renders: three warmed-up preview
 * machines, a fourth that records an hour of history, then every view at every chosen language and
 * scale, saved as PNGs with an index.json. Before any view is drawn, the global preference,
 * language and scale hooks are pointed at one preview machine. The first failure ends the run with
 * 1; success prints a summary and returns 0.
 */
#include "app/Snapshot.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <ostream>

#include <QString>

#include "app/PreviewMachine.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "history/WallClock.h"
#include "engine/FanPreset.h"
#include "platform/Environment.h"
#include "platform/PreferenceStore.h"
#include "settings/AppLanguage.h"
#include "settings/PrefKeys.h"
#include "settings/UIScale.h"

namespace ventiq::Snapshot {
namespace {

// Tall enough that no surface is fitted down to the screen.
constexpr double previewScreenHeight = 2000;
// Long enough for the fans to settle on their speeds and the readback to
// confirm them.
constexpr double warmUpSeconds = 90;
// The recorded hour starts at 2026-12-13 05:00 UTC, so every run draws the same times.
constexpr int64_t historyStartMs = 1'797'138'000'000;

// Used when no --scale is given.
const std::vector<int> defaultScales{100, 125, 150};

// Every percent from the range's lower bound up to and including its upper bound, one step apart.
std::vector<int> everyScale() {
    std::vector<int> scales;
    for (int p = UIScale::percentRange.lowerBound; p <= UIScale::percentRange.upperBound; p += UIScale::percentStep)
        scales.push_back(p);
    return scales;
}

std::optional<int> parseScale(const std::string& text) {
    // Only one to three plain digits reach stoi, so it cannot throw or overflow; "-5", "+100" and
    // "1000" are refused here.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return {};
    const int p = std::stoi(text);
    // A value inside the range but off the step grid is refused, because normalizing it would
    // change it.
    if (!UIScale::percentRange.contains(p) || UIScale::normalized(p) != p) return {};
    return p;
}

// Custom fixed speeds, as a user who set up fan control would have them.
void customSpeeds(PreferenceStore& s) {
    s.setFlag(PrefKeys::realControlV1, true);
    s.setInteger(PrefKeys::preset, FanPreset(FanPreset::mySettings).rawValue());
    s.setInteger(PrefKeys::myLeftRPM, 2400);
    s.setInteger(PrefKeys::myRightRPM, 2600);
}

// Full speed, the one held preset a machine without CPU temperature offers.
void fullSpeed(PreferenceStore& s) {
    s.setFlag(PrefKeys::realControlV1, true);
    s.setInteger(PrefKeys::preset, FanPreset(FanPreset::fullSpeed).rawValue());
}

// For example "panel", "en" and 125 give "panel_en_125.png".
std::string fileName(const std::string& view, const std::string& language, int scale) {
    return view + "_" + language + "_" + std::to_string(scale) + ".png";
}

}  // namespace

std::optional<Options> parse(const std::vector<std::string>& args, std::string& error) {
    Options o;
    o.languages.assign(AppLanguage::supported.begin(), AppLanguage::supported.end());
    o.scales = defaultScales;
    // The directory must come first and must not look like a flag, so "--snapshot --lang en" is
    // refused.
    if (args.empty() || args.front().empty() || args.front().rfind("--", 0) == 0) {
        error = "--snapshot needs a directory";
        return {};
    }
    o.directory = args.front();
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Every later argument must be one of the three flags with a value after it; a flag at the
        // very end is refused.
        if ((arg != "--lang" && arg != "--scale" && arg != "--ratio") || i + 1 >= args.size()) {
            error = "--snapshot: unexpected " + arg + " (use --lang CODE|all, --scale 80..150|all, --ratio 1|2)";
            return {};
        }
        // Consumes the value so the loop resumes at the next flag.
        const std::string& value = args[++i];
        if (arg == "--ratio") {
            if (value != "1" && value != "2") {
                error = "--snapshot: ratio " + value + " is not 1 or 2";
                return {};
            }
            o.pixelRatio = std::stod(value);
        } else if (arg == "--lang") {
            // Keeps the current list, which starts as every supported language.
            if (value == "all") continue;
            if (!AppLanguage::isSupported(value)) {
                error = "--snapshot: unknown language " + value + " (zh-Hans, zh-Hant, en, ja, ko, ar or all)";
                return {};
            }
            // A later --lang replaces an earlier one; only one language can be named.
            o.languages = {value};
        } else if (value == "all") {
            o.scales = everyScale();
        } else if (const auto p = parseScale(value)) {
            o.scales = {*p};
        } else {
            error = "--snapshot: scale " + value + " is not one of 80, 85, … 150";
            return {};
        }
    }
    return o;
}

int run(const Options& options, std::ostream& out, std::ostream& err) {
    const auto started = std::chrono::steady_clock::now();
    namespace fs = std::filesystem;
    std::error_code ec;
    // Succeeds on an existing directory; is_directory also catches a path that exists as a file.
    fs::create_directories(options.directory, ec);
    if (ec || !fs::is_directory(options.directory)) {
        err << "Ventiq: --snapshot: cannot create " << options.directory << ": " << ec.message() << '\n';
        return 1;
    }

    // The languages and scales come from the options only: neither the
    // environment nor the user's own settings may change what is drawn.
    const MapEnvironment noEnvironment;
    PreviewMachine running(PreviewMachine::HelperState::ready, customSpeeds);
    PreviewMachine withoutHelper(PreviewMachine::HelperState::notInstalled, customSpeeds);
    PreviewMachine withoutCPU(PreviewMachine::HelperState::ready, fullSpeed, PreviewMachine::CPUTemperature::none);
    // From here on, language and scale changes land in this machine's settings, never the user's.
    PreferenceStore::setStandard(&running.settings());
    AppLanguage::setStore(&running.settings());
    AppLanguage::setEnvironment(&noEnvironment);
    UIScale::setStore(&running.settings());
    UIScale::setNotificationCenter(&running.notifications());
    // Each machine runs 90 simulated seconds before anything is drawn.
    running.run(warmUpSeconds);
    withoutHelper.run(warmUpSeconds);
    withoutCPU.run(warmUpSeconds);

    // A separate machine, so recording an hour does not move the three scenes.
    PreviewMachine recorded(PreviewMachine::HelperState::ready, customSpeeds);
    HistoryStore history;
    // Maps the recorded machine's loop clock onto wall time starting at historyStartMs.
    const SteadyWallClock historyClock(recorded.loop().clock(), historyStartMs);
    {
        // The recorder lives only in this block, so recording stops before rendering; the store
        // and clock outlive it.
        HistoryRecorder recorder(recorded.engine(), history, historyClock, recorded.notifications());
        // The episode ends seven minutes before the hour does, so that the
        // last ten minutes show it end and the machine cool down.
        recorded.run(38 * 60);
        recorded.setLoad(1.0);
        recorded.setAmbient(38);
        recorded.run(15 * 60);
        recorded.setLoad(0.3);
        recorded.setAmbient(25);
        recorded.run(7 * 60);
    }

    // The scene holds references, so every machine, the store and the clock must outlive the loops
    // below.
    const Scene scene{running, withoutHelper, withoutCPU, options.pixelRatio, previewScreenHeight, history, historyClock};
    nlohmann::json files = nlohmann::json::array();
    for (const std::string& language : options.languages) {
        AppLanguage::setOverrideCode(language);
        for (const int scale : options.scales) {
            // The panel and window scales are refreshed after each percent change, before any view
            // of that scale is drawn.
            UIScale::setUserPercent(scale);
            UIScale::refreshPanel(previewScreenHeight);
            UIScale::refreshWindow(previewScreenHeight);
            for (const View& view : views()) {
                const std::string where = view.name + " (" + language + ", " + std::to_string(scale) + " %)";
                Rendered rendered;
                try {
                    // A thrown reason ends the run; files already saved stay, but no index.json is
                    // written.
                    rendered = view.render(scene);
                } catch (const std::exception& e) {
                    err << "Ventiq: --snapshot: the view " << where << " failed: " << e.what() << '\n';
                    return 1;
                }
                // Written as !(x > 0) so a NaN size is refused too.
                if (rendered.image.isNull() || !(rendered.width > 0) || !(rendered.height > 0)) {
                    err << "Ventiq: --snapshot: the view " << where << " drew nothing\n";
                    return 1;
                }
                const std::string name = fileName(view.name, language, scale);
                const fs::path path = fs::path(options.directory) / name;
                if (!rendered.image.save(QString::fromStdString(path.string()), "PNG")) {
                    err << "Ventiq: --snapshot: cannot write " << path.string() << " for the view " << where << '\n';
                    return 1;
                }
                // Sizes are in points, not pixels; the pixel ratio is written once at the top of
                // the index.
                files.push_back({{"file", name},
                                 {"view", view.name},
                                 {"language", language},
                                 {"scale", scale},
                                 {"width", rendered.width},
                                 {"height", rendered.height}});
            }
        }
    }

    const nlohmann::json index{{"pixelRatio", options.pixelRatio}, {"files", files}};
    const fs::path indexPath = fs::path(options.directory) / "index.json";
    std::ofstream indexFile(indexPath);
    indexFile << index.dump(2) << '\n';
    // Closing before the check makes a failed final flush show up as a stream error.
    indexFile.close();
    if (!indexFile) {
        err << "Ventiq: --snapshot: cannot write " << indexPath.string() << '\n';
        return 1;
    }
    // Includes the warm-up and the recorded hour, not just the rendering.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    out << "Ventiq: wrote " << files.size() << " images and index.json to " << options.directory << " in "
        << seconds << " s\n";
    return 0;
}

}  // namespace ventiq::Snapshot
