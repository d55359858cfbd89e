/*
 * Moves the simulated machine through time: each node's temperature follows a balance between its
 * load-scaled power and its losses to ambient air, and each fan's speed lags toward a target taken
 * from its curve against the hottest CPU node, or from the written target in manual mode. advance
 * cuts time into short substeps under the lock, and each step updates the nodes before the fans,
 * so the fans react to that step's temperatures.
 */
#include <algorithm>
#include <cmath>

#include "sim/SimMachine.h"

namespace ventiq::sim {

namespace {

// Substep of the physics: short against the fans' lag and every node's time constant.
constexpr double maxStep = 0.05;
// A stopping fan coasts down; below this it reads as standing still.
constexpr double stoppedRPM = 30;

// Piecewise-linear lookup, held flat beyond both ends; with points (50,1000) and (90,3000), x=70
// gives 1000+2000*20/40 = 2000, and two points at the same x yield the later point's y instead of
// dividing by zero.
double interpolate(const std::vector<std::pair<double, double>>& curve, double x) {
    if (x <= curve.front().first) return curve.front().second;
    if (x >= curve.back().first) return curve.back().second;
    for (size_t i = 1; i < curve.size(); ++i) {
        const auto& [x1, y1] = curve[i];
        const auto& [x0, y0] = curve[i - 1];
        if (x <= x1) return x1 == x0 ? y1 : y0 + (y1 - y0) * (x - x0) / (x1 - x0);
    }
    return curve.back().second;
}

}  // namespace

void SimMachine::settle() {
    // Start settled at the initial load with the fans still, as a machine that has idled for a while.
    for (const auto& node : profile_.nodes) {
        const double power = node.idlePower + load_ * (node.loadPower - node.idlePower);
        // Steady state with no airflow, where power equals conductance times the rise: ambient 25,
        // power 6.5 and conductance 0.5 give 38.
        nodeTemps_.push_back(ambient_ + power / node.conductance);
    }
    fans_.resize(profile_.fans.size());
    const double cpu = hottestCPU();
    for (size_t i = 0; i < fans_.size(); ++i) {
        const auto& def = profile_.fans[i];
        fans_[i].minRPM = def.minRPM;
        fans_[i].running = cpu >= def.startTemp;
        if (fans_[i].running) fans_[i].actual = std::clamp(interpolate(def.curve, cpu), def.minRPM, def.maxRPM);
    }
}

double SimMachine::noise(double amplitude) {
    // Zero amplitude draws nothing, so the generator's sequence is left untouched.
    if (amplitude <= 0) return 0;
    return std::uniform_real_distribution<double>(-amplitude, amplitude)(rng_);
}

double SimMachine::noisyReading(const NodeReading& reading) {
    const auto node = std::find_if(profile_.nodes.begin(), profile_.nodes.end(),
                                   [&](const ThermalNode& n) { return n.name == reading.node; });
    if (node == profile_.nodes.end()) return std::nan("");
    return nodeTemps_[static_cast<size_t>(node - profile_.nodes.begin())] + reading.offset +
           noise(profile_.temperatureNoise);
}

double SimMachine::hottestCPU() const {
    double hottest = -1e9;
    for (size_t i = 0; i < profile_.nodes.size(); ++i)
        if (profile_.nodes[i].isCPU) hottest = std::max(hottest, nodeTemps_[i]);
    return hottest;
}

void SimMachine::advance(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return;
    std::lock_guard guard(mutex_);
    while (seconds > 0) {
        // Substeps of at most maxStep, so 0.12 s runs as 0.05, 0.05 and the remaining 0.02.
        const double h = std::min(seconds, maxStep);
        step(h);
        seconds -= h;
    }
}

void SimMachine::step(double h) {
    double airflow = 0;
    for (size_t i = 0; i < fans_.size(); ++i) airflow += fans_[i].actual / profile_.fans[i].maxRPM;
    // Mean fraction of full speed over all fans, clamped to 0..1; it stays 0 when there are no
    // fans.
    if (!fans_.empty()) airflow = std::clamp(airflow / static_cast<double>(fans_.size()), 0.0, 1.0);

    for (size_t i = 0; i < nodeTemps_.size(); ++i) {
        const auto& node = profile_.nodes[i];
        const double power = node.idlePower + load_ * (node.loadPower - node.idlePower);
        const double loss = (node.conductance + node.fanConductance * airflow) * (nodeTemps_[i] - ambient_);
        nodeTemps_[i] += h * (power - loss) / node.capacity;
    }

    const double cpu = hottestCPU();
    // Exact decay factor of a first-order lag over h; with h 0.05 s and a 2 s time constant each
    // substep closes about 2.5% of the gap to the target.
    const double lag = 1.0 - std::exp(-h / profile_.fanTimeConstant);
    for (size_t i = 0; i < fans_.size(); ++i) {
        auto& fan = fans_[i];
        const auto& def = profile_.fans[i];
        // Hysteresis, so that a fan near its start temperature does not flap on and off.
        if (!fan.running && cpu >= def.startTemp) fan.running = true;
        if (fan.running && cpu < def.stopTemp) fan.running = false;
        // A minimum moved above the maximum would invert clamp's bounds; capping it at max keeps
        // low at or below max.
        const double low = std::min(fan.minRPM, def.maxRPM);
        double target = fan.running ? std::clamp(interpolate(def.curve, cpu), low, def.maxRPM) : 0.0;
        if (fan.mode != 0 && !fan.ignoreTarget) {
            const double requested = std::isfinite(fan.target) ? fan.target : low;
            target = std::clamp(requested, low, def.maxRPM);
        }
        // A stuck fan keeps its speed, though its running flag above still follows the
        // temperature.
        if (fan.stuck) continue;
        fan.actual += (target - fan.actual) * lag;
        // A coasting fan only nears zero asymptotically, so below stoppedRPM it snaps to a
        // standstill.
        if (target == 0 && fan.actual < stoppedRPM) fan.actual = 0;
    }
    time_ += h;
}

}  // namespace ventiq::sim
