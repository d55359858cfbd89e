/*
 * Helpers built on ChildProcess. runProgram runs a tool to completion for its output. waitFor
 * polls a condition every 100 ms. openBusConfig writes a dbus-daemon configuration, and
 * busHasOwner asks a bus about a name through dbus-send.
 */
#include "testing/SessionTools.h"

#include <thread>

#include "testing/ChildProcess.h"

namespace ventiq::testing {

using namespace std::chrono_literals;

std::optional<std::string> runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    ChildProcess child(ChildProcess::Options{argv, env, true, {}});
    // Input is closed at once, so a tool that reads standard input sees its end instead of
    // waiting.
    child.closeInput();
    std::string out;
    while (auto line = child.readLine(5s)) out += *line + "\n";
    const auto status = child.wait(5s);
    // A tool still running after 5 s counts as failed, and the ChildProcess destructor then kills
    // it.
    if (!status || *status != 0) return std::nullopt;
    return out;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout, ChildProcess* mustRun) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // done is checked before the process, so a condition met just as mustRun ends still
        // counts.
        if (done()) return true;
        if (mustRun && !mustRun->running()) return false;
        std::this_thread::sleep_for(100ms);
    }
    // One last check after the deadline; with a zero time-out the loop never runs and this is the
    // only check.
    return done();
}

std::string openBusConfig(const std::string& type, const std::string& socket) {
    // A system bus denies by default what a session bus allows; the rules
    // are spelled out for both.
    return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>)" + type + R"(</type>
  <listen>unix:path=)" + socket + R"(</listen>
  <auth>EXTERNAL</auth>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    <allow receive_sender="*"/>
    <allow send_type="*"/>
    <allow receive_type="*"/>
  </policy>
</busconfig>
)";
}

bool busHasOwner(const std::string& address, const std::string& name) {
    const auto reply = runProgram({findProgram("dbus-send"), "--bus=" + address, "--print-reply",
                                   "--dest=org.freedesktop.DBus", "/", "org.freedesktop.DBus.NameHasOwner",
                                   "string:" + name},
                                  {});
    // dbus-send prints the reply as text; a failed call or "boolean false" gives false.
    return reply && reply->find("boolean true") != std::string::npos;
}

}  // namespace ventiq::testing
