#pragma once
// What the private desktops of the real-window tests share: running a tool
// for its output, waiting for a condition while a program must stay up, and
// buses of their own.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ventiq::testing {

class ChildProcess;

// The tool's standard output, or absent when it failed or hung.
std::optional<std::string> runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env);

// Polls done() until it holds; gives up early when mustRun has ended.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout, ChildProcess* mustRun = nullptr);

// The configuration of a bus (type "session" or "system") listening on
// socket, open to every user: the desktops run as a test user or as root,
// the programs under test as root.
std::string openBusConfig(const std::string& type, const std::string& socket);

// Whether a name has an owner on the bus at address.
bool busHasOwner(const std::string& address, const std::string& name);

}  // namespace ventiq::testing
