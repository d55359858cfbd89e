/*
 * Turns the property map read from the application's bus interface into either one human-readable
 * status line or a compact JSON object. Both entry points read the same keys through small
 * helpers: a missing temperature becomes a dash in text and null in JSON, the fan list is unpacked
 * whether it arrives as a raw bus argument or already converted, and a negative actual speed
 * counts as unknown. The JSON form derives whether Custom is offered from the absence of a refusal
 * text.
 */
#include "ctl/CtlState.h"

#include <QDBusArgument>

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "app/RemoteInterface.h"

namespace ventiq::ctl::CtlState {
namespace {

// A GetAll reply can leave the fan list as an undecoded QDBusArgument, which qdbus_cast unpacks
// with the registered RemoteFan types; a value already converted is taken as is.
RemoteFanList fansOf(const QVariantMap& p) {
    const QVariant value = p.value("Fans");
    if (value.canConvert<QDBusArgument>()) return qdbus_cast<RemoteFanList>(value.value<QDBusArgument>());
    return value.value<RemoteFanList>();
}

std::string str(const QVariantMap& p, const char* key) { return p.value(key).toString().toStdString(); }

nlohmann::json number(const QVariantMap& p, const char* key) {
    // A missing key falls back to NaN, so an absent reading becomes JSON null instead of 0.
    const double value = p.value(key, std::nan("")).toDouble();
    return std::isnan(value) ? nlohmann::json(nullptr) : nlohmann::json(value);
}

std::string degrees(const QVariantMap& p, const char* key) {
    const double value = p.value(key, std::nan("")).toDouble();
    // An absent reading shows as an em dash; a reading of 71.26 prints as "71.3 °C".
    if (std::isnan(value)) return "\u2014";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f °C", value);
    return buf;
}

std::string fanText(const RemoteFan& fan) {
    // Indexes 0 and 1 are named left and right, any other by number: index 2 turning at 1800 reads
    // "fan 2 1800 rpm", and a forced fan adds the target it is held at.
    std::string out = fan.index == 0 ? "left " : fan.index == 1 ? "right " : "fan " + std::to_string(fan.index) + " ";
    out += fan.actual < 0 ? std::string("\u2014") : std::to_string(fan.actual);
    out += " rpm";
    if (fan.forced) out += " (held at " + std::to_string(fan.target) + ")";
    return out;
}

}  // namespace

std::string text(const QVariantMap& p) {
    constexpr const char* sep = " · ";
    std::string line = "preset " + str(p, "Preset") + sep + str(p, "ControlState");
    // The control message is added in parentheses only when there is one.
    if (!str(p, "ControlMessage").empty()) line += " (" + str(p, "ControlMessage") + ")";
    for (const RemoteFan& fan : fansOf(p)) line += sep + fanText(fan);
    line += sep + std::string("CPU peak ") + degrees(p, "CpuPeak");
    line += sep + std::string("step ") + std::to_string(p.value("LadderTier").toInt());
    if (p.value("ProtectionActive").toBool()) line += sep + std::string("overheat protection");
    // Only problems are listed: the helper shows up only when it is not ready, and the Custom
    // refusal only when there is one.
    if (!p.value("HelperReady").toBool()) line += sep + std::string("helper not ready");
    if (!str(p, "CustomRefusal").empty()) line += sep + str(p, "CustomRefusal");
    return line;
}

std::string json(const QVariantMap& p) {
    nlohmann::json fans = nlohmann::json::array();
    for (const RemoteFan& fan : fansOf(p)) {
        fans.push_back({{"index", fan.index},
                        {"actual", fan.actual < 0 ? nlohmann::json(nullptr) : nlohmann::json(fan.actual)},
                        {"target", fan.target},
                        {"min", fan.min},
                        {"max", fan.max},
                        {"forced", fan.forced}});
    }
    // customOffered is true exactly when the refusal text is empty, and customRefusal is then null
    // rather than an empty string.
    const nlohmann::json out = {
        {"preset", str(p, "Preset")},
        {"controlOn", p.value("ControlOn").toBool()},
        {"controlState", str(p, "ControlState")},
        {"controlMessage", str(p, "ControlMessage")},
        {"fans", std::move(fans)},
        {"cpuPeak", number(p, "CpuPeak")},
        {"cpuAverage", number(p, "CpuAverage")},
        {"ssd", number(p, "Ssd")},
        {"battery", number(p, "Battery")},
        {"ladderTier", p.value("LadderTier").toInt()},
        {"protectionActive", p.value("ProtectionActive").toBool()},
        {"helperReady", p.value("HelperReady").toBool()},
        {"customOffered", str(p, "CustomRefusal").empty()},
        {"customRefusal", str(p, "CustomRefusal").empty() ? nlohmann::json(nullptr) : nlohmann::json(str(p, "CustomRefusal"))},
    };
    // Indent -1 gives a single line, ensure_ascii false keeps the degree and dash characters as
    // UTF-8, and invalid UTF-8 from the bus is replaced instead of throwing.
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace ventiq::ctl::CtlState
