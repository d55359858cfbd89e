/*
 * Turns SIGINT, SIGTERM and SIGHUP into a call to QCoreApplication::quit through a pipe. The
 * signal handler writes one byte, and a QSocketNotifier on the read end wakes the event loop,
 * which drains the pipe and quits. The handler, the notifier's slot and the destructor all share
 * the file-scope pipe descriptors.
 */
#include "app/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace ventiq {
namespace {

// Read end at index 0, write end at index 1; -1 while no pipe is open.
int pipeFds[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &byte, 1);
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // If the pipe cannot be made, neither the notifier nor the handlers are installed, so the
    // three signals keep their default actions. O_NONBLOCK keeps the handler's write from blocking
    // on a full pipe and ends the drain loop once the pipe is empty.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [] {
        char buf[16];
        // Reads until read fails on the empty non-blocking pipe, so several signals that arrive
        // together cause a single quit.
        while (::read(pipeFds[0], buf, sizeof buf) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART restarts system calls that a signal interrupts instead of making them fail with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    // Restore the defaults before closing the pipe the handler writes to.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
    delete notifier_;
    notifier_ = nullptr;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

}  // namespace ventiq
