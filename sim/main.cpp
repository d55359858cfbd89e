// ventiq-smcsim: the simulated Apple-silicon machine, or a small client of a
// running one (--show-state, --set-load). With --hwmon it also plays the
// machine's Linux kernel driver and sysfs under a directory, through FUSE.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/PlatformServicesClient.h"
#include "sim/MachineProfile.h"
#include "sim/SimMachine.h"
#include "sim/SimServer.h"
#include "simhwmon/FuseMount.h"
#include "simhwmon/HwmonEmulator.h"
#include "smc/SMCConnection.h"

namespace {

// Prints the command forms and the built-in machine names to the given stream; --help sends this
// to stdout, while an unknown argument sends it to stderr before exit status 2.
void usage(std::ostream& out) {
    out << "usage: ventiq-smcsim [--machine NAME|PROFILE.json] [--smc PATH] [--platform PATH]\n"
           "                     [--time-scale X] [--seed N]\n"
           "                     [--hwmon ROOT [--driver macsmc|applesmc] [--hwmon-number N]\n"
           "                      [--fan-control 0|1]]\n"
           "       ventiq-smcsim --show-state [--platform PATH]\n"
           "       ventiq-smcsim --set-load X [--platform PATH]\n"
           "       ventiq-smcsim --set-ambient C [--platform PATH]\n"
           "       ventiq-smcsim --list-machines\n"
           "Built-in machines:";
    for (const auto& name : ventiq::sim::MachineProfile::builtInNames()) out << ' ' << name;
    out << "\n--hwmon serves the machine's sysfs under ROOT through FUSE, with the kernel\n"
           "driver of --driver (default: the profile's own), as hwmonN (default 3);\n"
           "--fan-control is macsmc_hwmon's module parameter at load (default 0).\n"
           "Sockets default to $VENTIQ_SMC_DEVICE (else /run/ventiq/smc.sock) and\n"
           "$VENTIQ_PLATFORM_SOCKET (else /run/ventiq/platform.sock).\n";
}

// Accepts text only when stod consumes all of it, so "0.5x" and "" give nothing instead of a
// partial number or an exception.
std::optional<double> parseNumber(const std::string& text) {
    try {
        size_t used = 0;
        const double v = std::stod(text, &used);
        if (used != text.size()) return std::nullopt;
        return v;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Sends one request to a running simulator and prints the reply indented; status 1 when no reply
// comes, for example because nothing listens at the path.
int runClient(const std::string& platformPath, const nlohmann::json& request) {
    ventiq::PlatformServicesClient client(platformPath);
    const auto reply = client.request(request);
    if (!reply) {
        std::cerr << "ventiq-smcsim: no answer from " << platformPath << "\n";
        return 1;
    }
    std::cout << reply->dump(2) << std::endl;
    return 0;
}

}  // namespace

// Exit statuses: 0 on success, 2 for bad arguments or option combinations, 1 when the simulator
// fails to start or a client gets no answer.
int main(int argc, char** argv) {
    std::string machine = "m5max";
    // Both socket paths start from the connection classes' defaults and are overridden by --smc
    // and --platform.
    std::string smcPath = ventiq::SMCConnection::defaultDevicePath();
    std::string platformPath = ventiq::PlatformServicesClient::defaultSocketPath();
    double timeScale = 1.0;
    uint64_t seed = 1;
    bool showState = false;
    std::optional<double> setLoad;
    std::optional<double> setAmbient;
    std::string hwmonRoot;
    std::string driverName;
    ventiq::simhwmon::HwmonEmulator::Options hwmonOptions;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as this option's value; an option at the end of the command line
        // exits at once with status 2.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "ventiq-smcsim: " << arg << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--machine") machine = value();
        else if (arg == "--smc") smcPath = value();
        else if (arg == "--platform") platformPath = value();
        else if (arg == "--time-scale") {
            const auto v = parseNumber(value());
            // Written as !(v > 0) so that a NaN parsed from "nan" is refused too, which v <= 0
            // would let through.
            if (!v || !(*v > 0) || *v > 100000) {
                std::cerr << "ventiq-smcsim: --time-scale needs a number above 0 (at most 100000)\n";
                return 2;
            }
            timeScale = *v;
        } else if (arg == "--seed") {
            const std::string text = value();
            try {
                size_t used = 0;
                seed = std::stoull(text, &used);
                // stoull accepts "-1" by wrapping it to a huge value, so a leading minus is
                // refused by hand, as is trailing text.
                if (used != text.size() || text.front() == '-') throw std::invalid_argument(text);
            } catch (const std::exception&) {
                std::cerr << "ventiq-smcsim: --seed needs a non-negative integer\n";
                return 2;
            }
        } else if (arg == "--hwmon") {
            hwmonRoot = value();
            if (hwmonRoot.empty()) {
                std::cerr << "ventiq-smcsim: --hwmon needs a directory\n";
                return 2;
            }
        } else if (arg == "--driver") {
            driverName = value();
            if (!ventiq::simhwmon::driverNamed(driverName)) {
                std::cerr << "ventiq-smcsim: --driver is macsmc or applesmc\n";
                return 2;
            }
        } else if (arg == "--hwmon-number") {
            const auto n = ventiq::simhwmon::parseKernelInteger(value());
            // The range keeps the hwmonN number within three digits.
            if (!n || *n < 0 || *n > 999) {
                std::cerr << "ventiq-smcsim: --hwmon-number needs a number from 0 to 999\n";
                return 2;
            }
            hwmonOptions.hwmonNumber = static_cast<int>(*n);
        } else if (arg == "--fan-control") {
            const std::string v = value();
            if (v != "0" && v != "1") {
                std::cerr << "ventiq-smcsim: --fan-control is 0 or 1\n";
                return 2;
            }
            hwmonOptions.fanControl = v == "1";
        } else if (arg == "--show-state") showState = true;
        else if (arg == "--set-load") {
            setLoad = parseNumber(value());
            // The same range the platform's set op enforces, checked here so a bad value ends with
            // status 2 before any connection is made.
            if (!setLoad || *setLoad < 0 || *setLoad > 1) {
                std::cerr << "ventiq-smcsim: --set-load needs a number from 0 to 1\n";
                return 2;
            }
        } else if (arg == "--set-ambient") {
            setAmbient = parseNumber(value());
            if (!setAmbient || *setAmbient < -40 || *setAmbient > 80) {
                std::cerr << "ventiq-smcsim: --set-ambient needs a room temperature from -40 to 80 (°C)\n";
                return 2;
            }
        } else if (arg == "--list-machines") {
            // Exits at once; options after it are not looked at.
            for (const auto& name : ventiq::sim::MachineProfile::builtInNames()) std::cout << name << "\n";
            return 0;
        } else if (arg == "--help" || arg == "-h") {
            usage(std::cout);
            return 0;
        } else {
            std::cerr << "ventiq-smcsim: unknown argument " << arg << "\n";
            usage(std::cerr);
            return 2;
        }
    }

    // A client that went away must not kill the simulator through a write.
    std::signal(SIGPIPE, SIG_IGN);

    // Client modes take precedence over serving and each sends a single request: with both
    // --set-load and --set-ambient only the load is sent, and --show-state is used only when
    // neither is given.
    if (setLoad) return runClient(platformPath, {{"op", "set"}, {"load", *setLoad}});
    if (setAmbient) return runClient(platformPath, {{"op", "set"}, {"ambient", *setAmbient}});
    if (showState) return runClient(platformPath, {{"op", "state"}});

    // Checked after the client modes, so a stray --driver does not stop them.
    if (hwmonRoot.empty() && !driverName.empty()) {
        std::cerr << "ventiq-smcsim: --driver needs --hwmon ROOT\n";
        return 2;
    }

    try {
        // A profile that fails to load throws and ends with status 1, as does any setup failure
        // below.
        ventiq::sim::SimMachine sim(ventiq::sim::MachineProfile::load(machine), seed);
        std::unique_ptr<ventiq::simhwmon::HwmonEmulator> emulator;
        if (!hwmonRoot.empty()) {
            // Without --driver the profile's own driver is used; a profile naming none, such as
            // m5max, needs one given on the command line.
            if (driverName.empty()) driverName = sim.profile().sysfs.driver;
            if (driverName.empty()) {
                std::cerr << "ventiq-smcsim: machine " << sim.profile().name
                          << " names no kernel driver; give --driver macsmc|applesmc\n";
                return 2;
            }
            hwmonOptions.driver = *ventiq::simhwmon::driverNamed(driverName);
            emulator = std::make_unique<ventiq::simhwmon::HwmonEmulator>(sim, hwmonOptions);
            // Registered before the server is built, as setControlExtension requires.
            sim.setControlExtension(emulator.get());
        }
        // Declared after sim and emulator, so by C++ destruction order it is destroyed before
        // them, and the mount below is destroyed before it.
        ventiq::sim::SimServer server(sim, {smcPath, platformPath, timeScale, 100});
        std::unique_ptr<ventiq::simhwmon::FuseMount> mount;
        if (emulator) mount = std::make_unique<ventiq::simhwmon::FuseMount>(emulator->tree(), hwmonRoot);
        // The callback prints the ready line, which carries the model name; the tests look for
        // that model in it.
        server.run(true, [&] {
            std::cout << "ventiq-smcsim: " << sim.profile().model << " ready smc=" << smcPath
                      << " platform=" << platformPath << " machine=" << sim.profile().name
                      << " time-scale=" << timeScale;
            // The device path reported is the emulator's hwmon class path under ROOT.
            if (emulator)
                std::cout << " hwmon=" << hwmonRoot << " driver=" << driverName << " device=" << hwmonRoot << "/"
                          << emulator->hwmonClassPath();
            std::cout << std::endl;
        });
    } catch (const std::exception& e) {
        std::cerr << "ventiq-smcsim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
