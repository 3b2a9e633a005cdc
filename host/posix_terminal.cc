#include "host/posix_terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace veldrix {

namespace {

// While standard input is a terminal the run keeps its echo off (Quiet), so that keys typed
// during a conversion wait unseen for the next prompt, and the prompt reads keys in raw mode
// (Raw). The modes found at the start come back on every way out and while the process is
// stopped. Shared with the signal handlers, hence plain globals.
enum TerminalMode { kQuiet, kRaw };
struct termios foundModes;
volatile sig_atomic_t terminalManaged = 0;  // standard input is a terminal the run looks after
volatile sig_atomic_t modesApplied = 0;     // the terminal holds the run's modes
volatile sig_atomic_t wantedMode = kQuiet;

// A background job must not change the modes: that would stop it (SIGTTOU) and change them under
// the shell. A terminal that is not the controlling one has no foreground to wait for.
bool inForeground() {
  pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground < 0 || foreground == getpgrp();
}

// Puts the run's modes on the terminal, taking the modes to restore first when the terminal
// does not hold the run's modes yet (at the start, and after a stop).
void applyModes() {
  if (!terminalManaged || !inForeground()) return;
  int savedErrno = errno;
  if (modesApplied || tcgetattr(STDIN_FILENO, &foundModes) == 0) {
    struct termios modes = foundModes;
    modes.c_lflag &= ~(ECHO | ECHONL);
    if (wantedMode == kRaw) {
      modes.c_lflag &= ~(ICANON | ISIG | IEXTEN);
      modes.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT);
      modes.c_cc[VMIN] = 1;
      modes.c_cc[VTIME] = 0;
    }
    if (tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0) modesApplied = 1;
  }
  errno = savedErrno;
}

void restoreModes() {
  int savedErrno = errno;
  if (modesApplied && inForeground()) tcsetattr(STDIN_FILENO, TCSANOW, &foundModes);
  modesApplied = 0;
  errno = savedErrno;
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};

// The signals whose handlers touch the terminal.
sigset_t terminalSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndingSignals) sigaddset(&set, s);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  return set;
}

// Holds those signals back while the run itself changes the terminal.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held = terminalSignals();
    sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

void restoreAndRaise(int signal) {
  restoreModes();
  ::signal(signal, SIG_DFL);
  raise(signal);
}

// One handler at a time: each holds the others back while it runs.
void catchSignal(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  action.sa_mask = terminalSignals();
  sigaction(signal, &action, nullptr);
}

// Ctrl+Z: the terminal gets its own modes back while the process is stopped.
void stopWithModesRestored(int) {
  int savedErrno = errno;
  restoreModes();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // Here once continued, or at once when the stop was not allowed (an orphaned process group).
  catchSignal(SIGTSTP, stopWithModesRestored);
  applyModes();
  errno = savedErrno;
}

void continueWithRunModes(int) {
  applyModes();
}

// Installs `handler` unless the signal was ignored when the program started (a job started in
// the background of a shell without job control, or under nohup, keeps ignoring it).
void catchUnlessIgnored(int signal, void (*handler)(int)) {
  struct sigaction current;
  if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
  catchSignal(signal, handler);
}

}  // namespace

void takeUpTerminal(bool stdinIsTerminal) {
  signal(SIGPIPE, SIG_IGN);
  for (int s : kEndingSignals) catchUnlessIgnored(s, restoreAndRaise);
  if (stdinIsTerminal) {
    SignalsHeld held;
    catchUnlessIgnored(SIGTSTP, stopWithModesRestored);
    catchSignal(SIGCONT, continueWithRunModes);
    terminalManaged = 1;
    wantedMode = kQuiet;
    applyModes();
  }
}

void setKeyInputMode(bool raw) {
  SignalsHeld held;
  wantedMode = raw ? kRaw : kQuiet;
  applyModes();
}

void restoreTerminal() {
  SignalsHeld held;
  restoreModes();
}

void releaseTerminal() {
  SignalsHeld held;
  restoreModes();
  terminalManaged = 0;
}

}  // namespace veldrix
