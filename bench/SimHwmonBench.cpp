// Cost of reading the emulated sysfs of the 14-inch Apple-silicon machine
// through FUSE: one fan speed, and every attribute of the driver's hwmon
// directory (what a full sensor sweep reads).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/MachineProfile.h"
#include "sim/SimMachine.h"
#include "simhwmon/FuseMount.h"
#include "simhwmon/HwmonEmulator.h"

namespace {

using namespace ventiq;

// A mount of the emulated j314s tree, made once on first use and shared by both benchmarks. When
// FUSE is unavailable, error() holds the reason and nothing else is set up.
class Tree {
public:
    static Tree& shared() {
        static Tree tree;
        return tree;
    }
    const std::string& error() const { return error_; }
    const std::string& hwmon() const { return hwmon_; }
    const std::vector<std::string>& attributes() const { return attributes_; }

private:
    Tree() {
        error_ = simhwmon::FuseMount::unavailableReason();
        if (!error_.empty()) return;
        // mkdtemp overwrites the X's in place, which is why the template is a writable array and
        // not a string literal.
        char dir[] = "/tmp/ventiq-bench-XXXXXX";
        dir_ = ::mkdtemp(dir);
        machine_ = std::make_unique<sim::SimMachine>(sim::MachineProfile::load("j314s"), 1);
        emulator_ = std::make_unique<simhwmon::HwmonEmulator>(*machine_, simhwmon::HwmonEmulator::Options{});
        mount_ = std::make_unique<simhwmon::FuseMount>(emulator_->tree(), dir_ + "/sys");
        hwmon_ = dir_ + "/sys/" + emulator_->hwmonClassPath();
        // The directory is listed once, at construction, so every iteration reads the same fixed
        // set of regular files.
        for (const auto& entry : std::filesystem::directory_iterator(hwmon_))
            if (entry.is_regular_file()) attributes_.push_back(entry.path());
    }
    // The mount is dropped before the directory is removed, so remove_all does not walk into the
    // emulated tree.
    ~Tree() {
        mount_.reset();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    std::string error_;
    std::string dir_;
    std::string hwmon_;
    std::vector<std::string> attributes_;
    // Declared in the order they depend on each other; members are destroyed in reverse, so the
    // emulator goes after the mount that serves it and the machine after the emulator.
    std::unique_ptr<sim::SimMachine> machine_;
    std::unique_ptr<simhwmon::HwmonEmulator> emulator_;
    std::unique_ptr<simhwmon::FuseMount> mount_;
};

// One open, one read of up to 64 bytes, and a close. Returns the number of bytes read, or 0 when
// the open fails, the read fails or the file is empty.
size_t readFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

void BM_ReadFanSpeed(benchmark::State& state) {
    Tree& tree = Tree::shared();
    if (!tree.error().empty()) {
        state.SkipWithError(tree.error().c_str());
        return;
    }
    const std::string path = tree.hwmon() + "/fan1_input";
    for (auto _ : state) benchmark::DoNotOptimize(readFile(path));
}
BENCHMARK(BM_ReadFanSpeed);

void BM_ReadEveryHwmonAttribute(benchmark::State& state) {
    Tree& tree = Tree::shared();
    if (!tree.error().empty()) {
        state.SkipWithError(tree.error().c_str());
        return;
    }
    for (auto _ : state)
        for (const auto& path : tree.attributes()) benchmark::DoNotOptimize(readFile(path));
    // Recorded so the per-iteration time can be divided by the number of files read.
    state.counters["files"] = static_cast<double>(tree.attributes().size());
}
BENCHMARK(BM_ReadEveryHwmonAttribute)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
