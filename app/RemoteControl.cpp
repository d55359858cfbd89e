/*
 * Exposes the engine on the session bus as an object with properties and slots. Each property
 * getter reads the engine afresh; the constructor snapshots all of them, and each dataUpdated
 * notification schedules announce, which compares against the last snapshot and sends one
 * PropertiesChanged signal holding only the values that changed. Slots turn each call into a
 * HeadlessCommand run against the engine, and a refusal becomes a D-Bus error reply when the call
 * came over the bus. claimName and askRunningToShowPanel let a second instance find the first and
 * hand the request to it.
 */
#include "app/RemoteControl.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>

#include <cmath>
#include <limits>

#include "app/AppSurfaces.h"
#include "engine/FanController.h"
#include "headless/HeadlessCommand.h"
#include "history/HistoryExport.h"
#include "history/HistoryRecorder.h"
#include "headless/StateLine.h"
#include "platform/MainLoop.h"
#include "settings/L10n.h"

namespace ventiq {
namespace {

using Kind = HeadlessCommand::Kind;

// A D-Bus double cannot be absent, so an unknown temperature goes out as NaN.
double orNaN(const std::optional<double>& value) {
    return value ? *value : std::numeric_limits<double>::quiet_NaN();
}

// Property values as last announced against now. An unknown temperature is
// NaN both times, which must not count as a change on every update.
bool same(const QVariant& a, const QVariant& b) {
    // Differing types never match, so a key missing from the last snapshot, which reads as an
    // invalid QVariant, is always announced.
    if (a.metaType() != b.metaType()) return false;
    if (a.metaType() == QMetaType::fromType<double>()) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    // Fan lists are compared element by element through their own ==.
    if (a.metaType() == QMetaType::fromType<RemoteFanList>()) return a.value<RemoteFanList>() == b.value<RemoteFanList>();
    return a == b;
}

// Only the kind is set; the fan, rpm, preset and mode keep their defaults until a caller fills
// them.
HeadlessCommand command(Kind kind) {
    HeadlessCommand c;
    c.kind = kind;
    return c;
}

}  // namespace

RemoteControl::RemoteControl(FanController& engine, AppSurfaces* surfaces, HistoryRecorder* history, MainLoop& loop,
                             NotificationCenter& notifications, QDBusConnection bus)
    : engine_(engine), surfaces_(surfaces), history_(history), loop_(loop), bus_(std::move(bus)) {
    // Registered before registerObject so the Fans property and its elements can be marshalled.
    qDBusRegisterMetaType<RemoteFan>();
    qDBusRegisterMetaType<RemoteFanList>();
    // Seeded from the current state, so the first announcement carries only what changed since
    // construction.
    announced_ = properties();
    dataObserver_ = notifications.addObserver(Notifications::dataUpdated, [this] { announceWork_.schedule(); });
    bus_.registerObject(RemoteInterface::path, this,
                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
}

RemoteControl::~RemoteControl() { bus_.unregisterObject(RemoteInterface::path); }

RemoteControl::NameClaim RemoteControl::claimName(QDBusConnection& bus) {
    QDBusConnectionInterface* names = bus.interface();
    if (!names) return NameClaim::failed;
    // The name is asked for without queueing and without letting another process take it over.
    const auto reply = names->registerService(RemoteInterface::service, QDBusConnectionInterface::DontQueueService,
                                              QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) return NameClaim::owned;
    // When the name was not granted, asking who owns it tells a running instance apart from a bus
    // failure.
    const auto owned = names->isServiceRegistered(RemoteInterface::service);
    return owned.isValid() && owned.value() ? NameClaim::runningElsewhere : NameClaim::failed;
}

bool RemoteControl::askRunningToShowPanel(QDBusConnection& bus) {
    const QDBusMessage call = QDBusMessage::createMethodCall(RemoteInterface::service, RemoteInterface::path,
                                                             RemoteInterface::interface, "ShowPanel");
    // Blocks for up to 5000 ms; an error reply or a timeout gives false.
    return bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

QString RemoteControl::preset() const { return HeadlessCommand::presetName(engine_.preset()); }
bool RemoteControl::controlOn() const { return engine_.isControlOn(); }
QString RemoteControl::controlState() const { return StateLine::kindName(engine_.controlState().kind()); }
QString RemoteControl::controlMessage() const { return QString::fromStdString(engine_.controlState().message()); }

RemoteFanList RemoteControl::fans() const {
    RemoteFanList out;
    // A fan whose actual speed is not ready reports -1, and an unknown forced state reports false.
    for (const FanInfo& fan : engine_.fans())
        out.push_back({fan.index, fan.actualReady ? fan.actual : -1, fan.target, fan.minRPM, fan.maxRPM,
                       fan.forced.value_or(false)});
    return out;
}

double RemoteControl::cpuPeak() const { return orNaN(engine_.temps().cpuMax); }
double RemoteControl::cpuAverage() const { return orNaN(engine_.temps().cpuAvg); }
double RemoteControl::ssd() const { return orNaN(engine_.temps().ssd); }
double RemoteControl::battery() const { return orNaN(engine_.temps().battery); }
int RemoteControl::ladderTier() const { return engine_.ladderTier(); }
bool RemoteControl::protectionActive() const { return engine_.protectionActive(); }
bool RemoteControl::helperReady() const { return engine_.helperReady(); }
// An empty string means Custom is offered; otherwise it carries the translated reason.
QString RemoteControl::customRefusal() const {
    return engine_.customOffered() ? QString() : QString::fromStdString(L10n::tr("customNoCpu"));
}

QVariantMap RemoteControl::properties() const {
    return {
        {"Preset", preset()},
        {"ControlOn", controlOn()},
        {"ControlState", controlState()},
        {"ControlMessage", controlMessage()},
        {"Fans", QVariant::fromValue(fans())},
        {"CpuPeak", cpuPeak()},
        {"CpuAverage", cpuAverage()},
        {"Ssd", ssd()},
        {"Battery", battery()},
        {"LadderTier", ladderTier()},
        {"ProtectionActive", protectionActive()},
        {"HelperReady", helperReady()},
        {"CustomRefusal", customRefusal()},
    };
}

void RemoteControl::announce() {
    const QVariantMap now = properties();
    QVariantMap changed;
    for (auto it = now.begin(); it != now.end(); ++it) {
        if (!same(it.value(), announced_.value(it.key()))) changed.insert(it.key(), it.value());
    }
    // The snapshot is replaced even when nothing changed, so the next comparison starts from now.
    announced_ = now;
    if (changed.isEmpty()) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(RemoteInterface::path, "org.freedesktop.DBus.Properties", "PropertiesChanged");
    // The standard PropertiesChanged arguments: the interface name, the changed values and an
    // empty list of invalidated properties.
    signal << QString(RemoteInterface::interface) << changed << QStringList();
    bus_.send(signal);
}

void RemoteControl::refuse(const char* errorName, const std::string& message) {
    // A call made directly from C++ rather than over the bus gets no error, only the command's
    // silence.
    if (calledFromDBus()) sendErrorReply(errorName, QString::fromStdString(message));
}

void RemoteControl::run(const HeadlessCommand& c) {
    if (auto refusal = c.run(engine_)) {
        using RefusalKind = HeadlessCommand::Refusal::Kind;
        // Any refusal kind other than noSuchFan and notOffered is reported as invalidArgument.
        const char* name = refusal->kind == RefusalKind::noSuchFan    ? RemoteInterface::noSuchFan
                           : refusal->kind == RefusalKind::notOffered ? RemoteInterface::notOffered
                                                                      : RemoteInterface::invalidArgument;
        refuse(name, refusal->message);
    }
}

void RemoteControl::SetPreset(const QString& name) {
    HeadlessCommand c = command(Kind::preset);
    c.preset = HeadlessCommand::presetNamed(name.toStdString());
    // An unknown preset name is refused before the engine is touched.
    if (!c.preset)
        return refuse(RemoteInterface::invalidArgument,
                      "unknown preset \"" + name.toStdString() + "\"; expected auto, custom or full");
    run(c);
}

void RemoteControl::SetControlOn(bool on) { run(command(on ? Kind::controlOn : Kind::controlOff)); }

void RemoteControl::SetFanRpm(int fan, int rpm) {
    HeadlessCommand c = command(Kind::rpm);
    c.fan = fan;
    c.rpm = rpm;
    run(c);
}

void RemoteControl::SetFanMode(int fan, const QString& mode) {
    HeadlessCommand c = command(Kind::mode);
    c.fan = fan;
    c.mode = HeadlessCommand::modeNamed(mode.toStdString());
    if (!c.mode)
        return refuse(RemoteInterface::invalidArgument,
                      "unknown mode \"" + mode.toStdString() + "\"; expected auto, constant or sensor");
    run(c);
}

void RemoteControl::RetryApply() { run(command(Kind::retry)); }

void RemoteControl::ShowPanel() {
    // Without surfaces the call does nothing and still replies normally.
    if (surfaces_) surfaces_->showPanel();
}

void RemoteControl::ShowMainWindow() {
    if (surfaces_) surfaces_->showMainWindow();
}

void RemoteControl::ShowSettings() {
    if (surfaces_) surfaces_->showSettings();
}

void RemoteControl::Quit() { run(command(Kind::quit)); }

// Checks the span, the format and the recorder in that order; the first failure refuses and
// returns an empty string. The format must match exactly, so "JSON" is refused.
QString RemoteControl::History(const QString& since, const QString& format) {
    const auto span = HistoryExport::parseSpan(since.toStdString());
    if (!span) {
        refuse(RemoteInterface::invalidArgument,
               "unknown span \"" + since.toStdString() + "\"; expected 10m, 1h or 24h");
        return {};
    }
    if (format != "json" && format != "csv") {
        refuse(RemoteInterface::invalidArgument, "unknown format \"" + format.toStdString() + "\"; expected json or csv");
        return {};
    }
    if (!history_) {
        refuse(RemoteInterface::invalidArgument, "no history is recorded");
        return {};
    }
    const HistoryStore& store = history_->store();
    // The span ends at the recorder's clock's now, not the system's.
    const int64_t now = history_->clock().nowMs();
    return QString::fromStdString(format == "json" ? HistoryExport::json(store, *span, now)
                                                   : HistoryExport::csv(store, *span, now));
}

}  // namespace ventiq
