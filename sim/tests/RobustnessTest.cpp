// The simulator under bad input, many clients, stale and taken socket paths,
// profile files and its small client modes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/PlatformServicesClient.h"
#include "sim/tests/SimTestSupport.h"
#include "smc/FourCC.h"
#include "smc/SMCConnection.h"

namespace ventiq {
namespace {

using testing::SimProcess;
using namespace simtest;
namespace fs = std::filesystem;

// A private scratch directory, removed at the end of the test.
struct ScratchDir {
    // mkdtemp replaces the trailing XXXXXX in place and creates the directory with owner-only
    // access.
    ScratchDir() {
        char name[] = "/tmp/ventiq-simtest-XXXXXX";
        path = ::mkdtemp(name);
    }
    // Removal errors are swallowed through the error_code overload, so the destructor does not
    // throw.
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

// Binding creates the socket file; closing it without listening leaves a path that looks like a
// socket but refuses connections, as a server that died would leave behind.
void makeStaleSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

// Options for the named machine with both socket paths given explicitly, for tests that choose
// where the sockets live.
SimProcess::Options at(const std::string& smc, const std::string& platform, const std::string& name = "m5max") {
    auto o = machine(name);
    o.extraArgs = {"--smc", smc, "--platform", platform};
    return o;
}

// Runs the simulator binary through the shell with stderr merged into the captured output; the
// status is -1 when the process did not exit normally, as on a signal.
std::pair<int, std::string> runTool(const std::string& args) {
    const std::string command = SimProcess::findExecutable() + " " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Two hundred random 80-byte records must each get an 80-byte reply, and an all-0xFF record must
// be answered with badCommand; a connection that sends half a record and closes must not disturb
// later clients.
TEST(BadInput, GarbageOnTheSMCSocketIsAnsweredOrDropped) {
    SimProcess sim(machine("m5max"));
    std::mt19937 rng(11);
    {
        RawSocket socket(sim.smcPath());
        for (int i = 0; i < 200; ++i) {
            uint8_t junk[80];
            for (auto& b : junk) b = static_cast<uint8_t>(rng());
            ASSERT_TRUE(socket.send(junk, sizeof junk));
            uint8_t reply[80];
            ASSERT_TRUE(socket.receive(reply, sizeof reply)) << i;
        }
        const std::string allOnes(80, '\xFF');
        ASSERT_TRUE(socket.send(allOnes));
        SMCKeyDataT out;
        ASSERT_TRUE(socket.receive(&out, sizeof out));
        EXPECT_EQ(out.result, SMCResult::badCommand);
    }
    {
        RawSocket socket(sim.smcPath());
        ASSERT_TRUE(socket.send(std::string(37, 'x')));  // half a record, then gone
    }
    SMCConnection smc(sim.smcPath());
    // Two fans is what the m5max profile reports, showing the simulator still serves after the
    // aborted record.
    EXPECT_EQ(smc.fanCount(), 2);
}

// Every line in the table must draw a JSON object with an error field, and afterwards state must
// still show the starting load 0.1, ambient 25 and no faults, so none of them changed anything.
TEST(BadInput, MalformedPlatformRequestsGetErrorsAndChangeNothing) {
    SimProcess sim(machine("m5max"));
    // "load and bad ambient" checks that a partly valid set is refused whole; the last two rely on
    // there being no control extension, so fan_control alone fails set's load-or-ambient check and
    // reload_driver is an unknown op.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not json", "this is not json"},
        {"array", "[1,2,3]"},
        {"empty object", "{}"},
        {"empty line", ""},
        {"invalid utf8", "{\"op\":\"\xff\xfe\"}"},
        {"op not text", R"({"op":42})"},
        {"unknown op", R"({"op":"reboot"})"},
        {"set nothing", R"({"op":"set"})"},
        {"load text", R"({"op":"set","load":"high"})"},
        {"load above 1", R"({"op":"set","load":2})"},
        {"load and bad ambient", R"({"op":"set","load":0.5,"ambient":1000})"},
        {"fault unknown key", R"({"op":"fault","key":"ZZZZ","mode":"nan"})"},
        {"fault bad mode", R"({"op":"fault","key":"Tm04","mode":"explode"})"},
        {"fault value missing", R"({"op":"fault","key":"Tm04","mode":"value"})"},
        {"fault nan on integer key", R"({"op":"fault","key":"FNum","mode":"nan"})"},
        {"fault no such fan", R"({"op":"fault","fan":9,"mode":"stuck"})"},
        {"fault negative fan", R"({"op":"fault","fan":-1,"mode":"stuck"})"},
        {"fault fan bad mode", R"({"op":"fault","fan":0,"mode":"nan"})"},
        {"fault no target", R"({"op":"fault","mode":"nan"})"},
        {"fault unknown hid", R"({"op":"fault","hid":"Toaster","mode":"missing"})"},
        {"fan_control without a kernel driver", R"({"op":"set","fan_control":true})"},
        {"reload without a kernel driver", R"({"op":"reload_driver"})"},
    };
    RawSocket socket(sim.platformPath());
    for (const auto& [name, line] : cases) {
        ASSERT_TRUE(socket.send(line + "\n")) << name;
        const auto reply = socket.receiveLine();
        ASSERT_TRUE(reply) << name;
        const auto json = nlohmann::json::parse(*reply, nullptr, false);
        ASSERT_TRUE(json.is_object()) << name << ": " << *reply;
        EXPECT_TRUE(json.contains("error")) << name << ": " << *reply;
    }
    // The request ends in a carriage return and newline, so the parsed reply shows that line
    // ending is accepted.
    ASSERT_TRUE(socket.send("{\"op\":\"state\"}\r\n"));
    const auto state = nlohmann::json::parse(*socket.receiveLine());
    EXPECT_NEAR(state["load"].get<double>(), 0.1, 1e-9);
    EXPECT_EQ(state["ambient"], 25.0);
    // An empty faults list shows that none of the refused fault requests took effect.
    EXPECT_TRUE(state["faults"].empty());
}

// A 100 KiB line with no newline must draw an error reply, and sim.state() must still succeed
// afterwards.
TEST(BadInput, OverlongRequestLineIsRefusedAndOthersAreStillServed) {
    SimProcess sim(machine("m5max"));
    RawSocket socket(sim.platformPath());
    socket.send(std::string(100 * 1024, 'a'));
    const auto reply = socket.receiveLine();
    ASSERT_TRUE(reply);
    EXPECT_TRUE(nlohmann::json::parse(*reply).contains("error"));
    EXPECT_TRUE(sim.state());
}

// Holds 100 idle connections, odd ones on the SMC socket and even ones on the platform socket,
// while 16 threads make 50 calls each; all 800 must succeed, and every idle connection must still
// be answered afterwards.
TEST(ManyClients, ParallelConnectionsAreAllServed) {
    SimProcess sim(machine("m5max", 10));
    // Many idle connections held open while others work.
    std::vector<std::unique_ptr<RawSocket>> idle;
    for (int i = 0; i < 100; ++i) idle.push_back(std::make_unique<RawSocket>(i % 2 ? sim.smcPath() : sim.platformPath()));

    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            if (t % 2 == 0) {
                SMCConnection smc(sim.smcPath());
                // An SMC iteration counts only when the fan count is 2 and Tm04 also reads as a
                // float.
                for (int i = 0; i < 50; ++i)
                    if (smc.fanCount() == 2 && smc.readFloat("Tm04")) ++good;
            } else {
                PlatformServicesClient client(sim.platformPath());
                for (int i = 0; i < 50; ++i)
                    if (client.request({{"op", "state"}})) ++good;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(good.load(), 16 * 50);

    // The idle ones still get answers.
    SMCKeyDataT in;
    in.key = fourCC("FNum");
    // A key-info query for FNum, expected to come back with result 0.
    in.data8 = SMCCommand::keyInfo;
    for (size_t i = 0; i < idle.size(); ++i) {
        if (i % 2) {
            const auto out = idle[i]->call(in);
            ASSERT_TRUE(out) << i;
            EXPECT_EQ(out->result, 0) << i;
        } else {
            ASSERT_TRUE(idle[i]->send("{\"op\":\"sysinfo\"}\n"));
            EXPECT_TRUE(idle[i]->receiveLine()) << i;
        }
    }
}

// A leftover socket file at the SMC path must not block startup, missing parent directories of the
// platform path are created, and after termination both socket files are gone.
TEST(SocketPaths, StaleFileIsReplacedParentsAreCreatedAndSIGTERMCleansUp) {
    ScratchDir dir;
    const std::string smcPath = dir.path + "/smc.sock";
    const std::string platformPath = dir.path + "/run/ventiq/nested/platform.sock";
    makeStaleSocket(smcPath);
    SimProcess sim(at(smcPath, platformPath));
    SMCConnection smc(smcPath);
    EXPECT_EQ(smc.fanCount(), 2);
    PlatformServicesClient client(platformPath);
    EXPECT_TRUE(client.request({{"op", "sysinfo"}}));
    EXPECT_TRUE(sim.terminate());
    EXPECT_FALSE(fs::exists(smcPath));
    EXPECT_FALSE(fs::exists(platformPath));
}

// Startup must fail, rather than take over the path, when the SMC path is already served by
// another simulator or is a regular file; the first simulator keeps serving and the file keeps its
// content.
TEST(SocketPaths, PathsInUseOrNotSocketsAreNotTaken) {
    SimProcess first(machine("m5max"));
    ScratchDir dir;
    const std::string plainFile = dir.path + "/plain";
    std::ofstream(plainFile) << "keep me";
    const struct {
        const char* name;
        std::string smc;
    } cases[] = {{"served by another simulator", first.smcPath()}, {"regular file", plainFile}};
    for (const auto& c : cases) {
        // SimProcess throws runtime_error when the simulator does not come up.
        EXPECT_THROW(SimProcess(at(c.smc, dir.path + "/platform.sock")), std::runtime_error) << c.name;
    }
    EXPECT_EQ(SMCConnection(first.smcPath()).fanCount(), 2);
    std::ifstream in(plainFile);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "keep me");
}

// The same SMCConnection object reads nothing while no simulator runs, then reaches a new one
// started at the same path; the onefan profile makes the fan count show which machine answers.
TEST(SocketPaths, ConnectionSurvivesASimulatorRestartOnTheSamePath) {
    ScratchDir dir;
    const std::string smcPath = dir.path + "/smc.sock";
    const std::string platformPath = dir.path + "/platform.sock";
    auto sim = std::make_unique<SimProcess>(at(smcPath, platformPath));
    SMCConnection smc(smcPath);
    ASSERT_EQ(smc.fanCount(), 2);
    sim.reset();
    EXPECT_FALSE(smc.readValue("FNum"));
    sim = std::make_unique<SimProcess>(at(smcPath, platformPath, "onefan"));
    EXPECT_EQ(smc.fanCount(), 1);
}

// A hand-written profile must start and serve its keys; each malformed profile in the list, and an
// unknown machine name, must make startup throw.
TEST(ProfileFiles, LoadsAProfileFileAndRejectsBadOnes) {
    ScratchDir dir;
    const std::string good = dir.path + "/tiny.json";
    std::ofstream(good) << R"({"model": "Mac99,1",
        "perflevels": [{"name": "Performance", "physicalcpu": 2}],
        "nodes": [{"name": "cpu", "kind": "cpu", "idle": 5, "full": 20, "capacity": 10, "conductance": 0.5}],
        "fans": [{"min": 1000, "max": 3000, "modeKey": "Md", "start": 50, "stop": 45, "curve": [[50, 1000], [90, 3000]]}],
        "keys": [{"key": "Tp01", "node": "cpu"}, {"key": "Tz9z", "type": "ui16", "value": 300}],
        "hid": [{"product": "NAND CH0 temp", "node": "cpu", "offset": -10}]})";
    {
        SimProcess sim(machine(good));
        EXPECT_NE(sim.readyLine().find("Mac99,1"), std::string::npos);
        SMCConnection smc(sim.smcPath());
        // The modeKey suffix Md is joined to the fan's index to give F0Md.
        EXPECT_EQ(smc.fanModeKey(0), "F0Md");
        // A ui16 value of 300 is stored big-endian: 300 is 0x012C, so the bytes are 0x01 then
        // 0x2C.
        EXPECT_EQ(smc.readValue("Tz9z")->bytes, (std::vector<uint8_t>{0x01, 0x2C}));
        EXPECT_TRUE(smc.readFloat("Tp01"));
    }

    // Each entry breaks one rule, ranging from bad JSON through keys, fans and raw bytes to sysfs
    // settings and variants.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"not json", "{"},
        {"no model", R"({"nodes": []})"},
        {"no cpu node", R"({"model": "X", "nodes": []})"},
        {"key of three characters",
         R"({"model": "X", "nodes": [{"name": "c", "kind": "cpu", "idle": 1, "full": 2, "capacity": 1, "conductance": 1}],
             "keys": [{"key": "Tp0", "node": "c"}]})"},
        {"key on unknown node",
         R"({"model": "X", "nodes": [{"name": "c", "kind": "cpu", "idle": 1, "full": 2, "capacity": 1, "conductance": 1}],
             "keys": [{"key": "Tp01", "node": "gpu"}]})"},
        {"fan key twice",
         R"({"model": "X", "nodes": [{"name": "c", "kind": "cpu", "idle": 1, "full": 2, "capacity": 1, "conductance": 1}],
             "fans": [{"min": 1, "max": 2, "start": 50, "stop": 40, "curve": [[50, 1]]}],
             "keys": [{"key": "F0Ac", "value": 3}]})"},
        {"raw key longer than a record holds",
         R"({"model": "X", "nodes": [{"name": "c", "kind": "cpu", "idle": 1, "full": 2, "capacity": 1, "conductance": 1}],
             "keys": [{"key": "Kraw", "type": "flt ", "writable": true, "bytes": ")" + std::string(66, '0') + R"("}]})"},
        {"raw key without bytes",
         R"({"model": "X", "nodes": [{"name": "c", "kind": "cpu", "idle": 1, "full": 2, "capacity": 1, "conductance": 1}],
             "keys": [{"key": "Kraw", "type": "flt ", "bytes": ""}]})"},
        {"unknown kernel driver",
         R"({"model": "X", "nodes": [{"name": "c", "kind": "cpu", "idle": 1, "full": 2, "capacity": 1, "conductance": 1}],
             "sysfs": {"driver": "nouveau"}})"},
        {"sysfs sensor of an unknown kind",
         R"({"model": "X", "nodes": [{"name": "c", "kind": "cpu", "idle": 1, "full": 2, "capacity": 1, "conductance": 1}],
             "sysfs": {"sensors": [{"kind": "humidity", "key": "Hu0P"}]}})"},
        {"coretemp on an unknown node",
         R"({"model": "X", "nodes": [{"name": "c", "kind": "cpu", "idle": 1, "full": 2, "capacity": 1, "conductance": 1}],
             "sysfs": {"coretemp": {"node": "die", "cores": [0]}}})"},
        {"dmi file name with a slash",
         R"({"model": "X", "nodes": [{"name": "c", "kind": "cpu", "idle": 1, "full": 2, "capacity": 1, "conductance": 1}],
             "sysfs": {"dmi": {"../product_name": "X"}}})"},
        {"cpu cluster without cores",
         R"({"model": "X", "nodes": [{"name": "c", "kind": "cpu", "idle": 1, "full": 2, "capacity": 1, "conductance": 1}],
             "sysfs": {"cpus": [{"cores": 0}]}})"},
        {"variant of an unknown machine", R"({"inherits": "no-such-machine"})"},
    };
    for (const auto& [name, body] : bad) {
        const std::string path = dir.path + "/bad.json";
        std::ofstream(path) << body;
        // Each bad body overwrites the same file in turn before the simulator is started on it.
        EXPECT_THROW(SimProcess(machine(path)), std::runtime_error) << name;
    }
    EXPECT_THROW(SimProcess(machine("no-such-machine")), std::runtime_error);
}

// The client modes change and read a running simulator and exit 0; an unreachable socket gives 1,
// and out-of-range values or a negative time scale give 2.
TEST(ClientModes, SetLoadAmbientAndShowStateTalkToARunningSimulator) {
    SimProcess sim(machine("m5max"));
    for (const char* set : {"--set-load 0.7", "--set-ambient 38"}) {
        const auto [status, out] = runTool(std::string(set) + " --platform " + sim.platformPath());
        EXPECT_EQ(status, 0) << set << ": " << out;
    }
    const auto [showStatus, showOut] = runTool("--show-state --platform " + sim.platformPath());
    ASSERT_EQ(showStatus, 0) << showOut;
    const auto state = nlohmann::json::parse(showOut);
    EXPECT_EQ(state["load"], 0.7);
    EXPECT_EQ(state["ambient"], 38.0);
    EXPECT_EQ(state["fans"].size(), 2u);

    // Nothing listens at none.sock in the simulator's directory, so the client gets no answer.
    EXPECT_EQ(runTool("--show-state --platform " + sim.directory() + "/none.sock").first, 1);
    EXPECT_EQ(runTool("--set-load 3 --platform " + sim.platformPath()).first, 2);
    EXPECT_EQ(runTool("--set-ambient 200 --platform " + sim.platformPath()).first, 2);
    EXPECT_EQ(runTool("--time-scale -1").first, 2);
}

// Each bad hwmon setup must exit with its own status and a message carrying the program prefix:
// problems found while parsing options give 2, while a tree under a regular file fails only once
// setup runs, giving 1.
TEST(ClientModes, BadHwmonOptionsAreRefusedBeforeAnythingIsServed) {
    ScratchDir dir;
    const std::string sockets = " --smc " + dir.path + "/smc.sock --platform " + dir.path + "/platform.sock";
    std::ofstream(dir.path + "/file") << "not a directory";
    const struct {
        const char* name;
        std::string args;
        int status;
    } cases[] = {
        {"driver without a tree", "--driver macsmc", 2},
        {"unknown driver", "--hwmon " + dir.path + "/sys --driver nouveau", 2},
        {"hwmon number too large", "--hwmon " + dir.path + "/sys --hwmon-number 1000", 2},
        {"fan_control neither 0 nor 1", "--hwmon " + dir.path + "/sys --fan-control yes", 2},
        {"machine that names no driver", "--machine m5max --hwmon " + dir.path + "/sys", 2},
        {"tree below a file", "--machine j314s --hwmon " + dir.path + "/file/sys", 1},
    };
    for (const auto& c : cases) {
        const auto [status, out] = runTool(c.args + sockets);
        EXPECT_EQ(status, c.status) << c.name << ": " << out;
        EXPECT_NE(out.find("ventiq-smcsim: "), std::string::npos) << c.name << ": " << out;
    }
}

}  // namespace
}  // namespace ventiq
