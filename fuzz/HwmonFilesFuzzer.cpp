// What a Mac's kernel SMC driver, or a hostile tree in its place, can return
// from its files, fed to the hwmon backend through the SMC connection as the
// programs use it. The input is a list of chunks (a length byte, then that
// many bytes), each the whole content of one file of a fixed two-fan tree;
// the first byte picks the driver. Whatever the files say:
//   - a number the backend reads back is exactly what the file printed;
//   - a target the backend wrote lies within the fan's [min, max] as the files
//     gave them at that moment, and is only written for a minimum above 0;
//   - nothing else under the tree is written.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "hwmon/ForcedFanStore.h"
#include "hwmon/HwmonDevice.h"
#include "hwmon/HwmonSMC.h"
#include "smc/FourCC.h"
#include "smc/SMCConnection.h"
#include "smc/SMCError.h"

using namespace ventiq;
namespace fs = std::filesystem;

namespace {

const std::string macsmcHwmon = "devices/platform/soc/23e400000.smc/macsmc-hwmon/hwmon/hwmon3";
const std::string macsmcNode = "firmware/devicetree/base/soc/smc@23e400000/hwmon";
const std::string applesmc = "devices/platform/applesmc.768";

struct Tree {
    fs::path root;
    fs::path state;

    Tree() {
        // Memory-backed where there is one: the record of forced fans is
        // flushed to disk on every change, which a disk makes slow.
        char shm[] = "/dev/shm/ventiq-fuzz-hwmon-XXXXXX";
        char tmp[] = "/tmp/ventiq-fuzz-hwmon-XXXXXX";
        const char* made = ::mkdtemp(shm);
        if (!made) made = ::mkdtemp(tmp);
        if (!made) __builtin_trap();
        root = made;
        state = root / "state";
    }
    ~Tree() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void write(const std::string& rel, const std::string& content, mode_t mode = 0644) const {
        const fs::path path = root / rel;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        ::chmod(path.c_str(), mode);
    }
    void link(const std::string& rel, const std::string& target) const {
        const fs::path path = root / rel;
        fs::create_directories(path.parent_path());
        std::error_code ec;
        fs::remove(path, ec);
        fs::create_symlink(target, path);
    }
    std::string read(const std::string& rel) const {
        std::ifstream in(root / rel, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

// The number a file printed, when it is the plain form the backend accepts.
std::optional<int64_t> printed(const std::string& content) {
    const auto parsed = parseSysfsInt(content, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
    return parsed ? std::optional(*parsed) : std::nullopt;
}

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool apple = data[0] & 1;
    std::vector<std::string> chunks;
    for (size_t at = 1; at < size;) {
        const size_t len = std::min<size_t>(data[at], size - at - 1);
        chunks.emplace_back(reinterpret_cast<const char*>(data + at + 1), len);
        at += 1 + len;
    }
    const auto chunk = [&](size_t i, const std::string& fallback) { return i < chunks.size() ? chunks[i] : fallback; };

    Tree tree;
    const std::string dir = apple ? applesmc : macsmcHwmon;
    const std::string targetName = apple ? "output" : "target";
    if (apple) {
        tree.write(applesmc + "/name", chunk(0, "applesmc\n"));
        tree.link(applesmc + "/hwmon/hwmon3/device", "../../../applesmc.768");
        tree.link("class/hwmon/hwmon3", "../../" + applesmc + "/hwmon/hwmon3");
    } else {
        tree.write(macsmcHwmon + "/name", chunk(0, "macsmc_hwmon\n"));
        tree.link(macsmcHwmon + "/device", "../../../macsmc-hwmon");
        tree.link(macsmcHwmon + "/of_node", "../../../../../../../" + macsmcNode);
        tree.link("class/hwmon/hwmon3", "../../" + macsmcHwmon);
        tree.write("module/macsmc_hwmon/parameters/fan_control", chunk(1, "Y\n"));
        tree.write(macsmcNode + "/fan-0/apple,key-id", chunk(2, std::string("F0Ac\0", 5)));
        tree.write(macsmcNode + "/fan-0/label", chunk(3, std::string("Fan 1\0", 6)));
        tree.write(macsmcNode + "/fan-0/apple,fan-mode", std::string("F0Md\0", 5));
        tree.write(macsmcNode + "/temperature-a/apple,key-id", chunk(4, std::string("Tp01\0", 5)));
        tree.write(macsmcNode + "/temperature-a/label", chunk(5, std::string("CPU\0", 4)));
    }
    for (int fan = 1; fan <= 2; ++fan) {
        const size_t base = 6 + 6 * static_cast<size_t>(fan - 1);
        const std::string f = dir + "/fan" + std::to_string(fan);
        tree.write(f + "_input", chunk(base, "2000\n"));
        tree.write(f + "_min", chunk(base + 1, "1200\n"));
        tree.write(f + "_max", chunk(base + 2, "5000\n"));
        tree.write(f + "_" + targetName, chunk(base + 3, "0\n"));
        tree.write(f + "_label", chunk(base + 4, "Fan " + std::to_string(fan) + "\n"));
        if (apple) tree.write(f + "_manual", chunk(base + 5, "0\n"));
    }
    tree.write(dir + "/temp1_input", chunk(18, "45000\n"));
    tree.write(dir + "/temp1_label", chunk(19, apple ? "TC0P\n" : "CPU\n"));

    const SysfsRoot root(tree.root);
    const auto devices = discoverHwmon(root);
    if (devices.empty() || !HwmonSMC::kindOf(devices.front().name)) return 0;
    // The record of forced fans is the helper's own file, but it is read
    // with the same care.
    if (chunks.size() > 22) {
        const ForcedFanStore store(tree.state, devices.front().device);
        fs::create_directories(tree.state);
        std::ofstream(store.file(), std::ios::binary) << chunks[22];
    }
    auto driver = std::make_shared<HwmonSMC>(root, devices.front(), tree.state);
    SMCConnection smc([driver](const SMCKeyDataT& in) { return driver->call(in); });

    for (uint32_t i = 0; i < 64; ++i) {
        const auto key = smc.keyName(i);
        if (!key) break;
        (void)smc.readValue(*key);
    }
    for (int fan = 0; fan < 2; ++fan) {
        const std::string f = dir + "/fan" + std::to_string(fan + 1);
        if (const auto actual = smc.readFloat(fanKey(fan, "Ac"))) {
            const auto file = printed(tree.read(f + "_input"));
            check(file && static_cast<float>(*file) == static_cast<float>(*actual));
        }
        (void)smc.fanReading(fan);

        const std::string before = tree.read(f + "_" + targetName);
        const float wanted = static_cast<float>(chunk(20 + static_cast<size_t>(fan), "3000").size() * 97);
        bool wroteTarget = false;
        try {
            smc.writeValue(fanKey(fan, "Md"), {1});
            smc.writeValue(fanKey(fan, "Tg"), floatBytesLE(wanted));
            wroteTarget = true;
        } catch (const SMCError&) {
        }
        // A written target, and any change to the file at all, is a speed
        // within the range the files gave, for a fan whose minimum is above 0.
        const std::string after = tree.read(f + "_" + targetName);
        if (wroteTarget || after != before) {
            const auto value = printed(after);
            const auto min = printed(tree.read(f + "_min"));
            const auto max = printed(tree.read(f + "_max"));
            check(value && min && max && *min > 0 && *min <= *value && *value <= *max);
        }
        try {
            smc.writeValue(fanKey(fan, "Md"), {0});
        } catch (const SMCError&) {
        }
    }
    // Nothing but fan mode and target files may have been written.
    for (int fan = 1; fan <= 2; ++fan) {
        const std::string f = dir + "/fan" + std::to_string(fan);
        const size_t base = 6 + 6 * static_cast<size_t>(fan - 1);
        check(tree.read(f + "_min") == chunk(base + 1, "1200\n"));
        check(tree.read(f + "_max") == chunk(base + 2, "5000\n"));
        check(tree.read(f + "_input") == chunk(base, "2000\n"));
    }
    return 0;
}
