// The terminal on standard input, as the POSIX host looks after it for the run, and the signals
// that must leave it as it was found.
//
// While standard input is a terminal the run keeps its echo off, so that keys typed during a
// conversion wait unseen for the next prompt, and the prompt reads keys in raw mode. The modes
// found at the start come back on every way out (normal end, failure, Ctrl+C, SIGTERM, SIGHUP,
// SIGQUIT) and while the process is stopped (Ctrl+Z); a job in the background leaves them alone.
#pragma once

namespace veldrix {

// At the start of the run: SIGPIPE is ignored, every ending signal restores the terminal before
// it ends the process, and when `stdinIsTerminal`, the terminal's echo goes off and a stop
// restores the modes until the run continues. Signals ignored at the start stay ignored.
void takeUpTerminal(bool stdinIsTerminal);
// Raw mode while keys are read one by one (true), echo off only (false).
void setKeyInputMode(bool raw);
// Puts back the modes found at the start (before the process ends).
void restoreTerminal();
// The same, and the terminal is no longer looked after (the host is gone).
void releaseTerminal();

}  // namespace veldrix
