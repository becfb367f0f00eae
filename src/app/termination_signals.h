#pragma once
// SIGTERM and SIGHUP (the session manager ending the session, a `kill` from a shell) become a
// call on the main thread: the signal handler only writes the signal's number into a pipe, and
// a socket notifier on the main loop reads it and calls the installed action. Nothing of Qt or
// of the application runs inside the signal handler.
#include <functional>

namespace vesk::TerminationSignals {

// Installs the handlers (once; a later call only replaces the action). The action gets the
// signal's number. Needs a running (or later started) event loop.
void install(std::function<void(int signal)> action);

} // namespace vesk::TerminationSignals
