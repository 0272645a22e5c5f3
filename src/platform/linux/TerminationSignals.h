#pragma once

namespace ox {

// SIGTERM (the desktop session ends, a service manager stops the game), SIGINT (Ctrl+C in a
// terminal) and SIGHUP (its terminal closed) ask the game to close, as the window manager's close
// button does. The handler only
// records the request; the main loop takes it and closes through the window events, so the game
// gets its close event and the engine tears down in its usual order. Signals that arrive before
// the game was given its close, and the same signal again within a second (one signal delivered
// twice, to the process and to its group), are that same request; any other signal while the
// first is being answered, or after the game was given a close another way (its close button),
// ends the process at once, by that signal's default action: a game that ignores its close can
// still be stopped.
namespace TerminationSignals {

// Installs the handler for the three signals; once per process is enough, again does no harm.
void install();
// The game was given a close other than by a signal: from now on a signal ends the process.
// Main thread.
void noteCloseGiven();
// True once when a close was asked for since the last call; main thread.
bool takeCloseRequest();
// Forgets every request and close: a forked child starts as a new process does.
void reset();

} // namespace TerminationSignals

} // namespace ox
