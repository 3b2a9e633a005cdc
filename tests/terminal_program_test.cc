// The built program on a pseudo-terminal: keys typed into its line editor, and what it shows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>
#include <wchar.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>

#include "tests/shift_jis.h"
#include "tests/temp_directory.h"
#include "tests/utf8_locale.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Keys as a terminal sends them.
const std::string kLeft = "\x1b[D", kRight = "\x1b[C", kHome = "\x1b[H", kEnd = "\x1b[F";
const std::string kHomeTilde = "\x1b[1~", kDelete = "\x1b[3~", kEndTilde = "\x1b[4~";
const std::string kBackspace = "\x7f", kEscape = "\x1b", kEnter = "\r", kCtrlC = "\x03";

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

// The program with a pseudo-terminal as its standard input and output. Every wait has a
// generous deadline; a program that never gets there fails the test instead of hanging it.
class TerminalRun {
 public:
  struct Options {
    std::vector<std::string> args;
    std::vector<std::string> env;  // added to USER, PATH, TERM and LC_ALL
    // Runs the program as a shell runs a job: in a process group of its own, the terminal's
    // foreground group, below a parent in the same session (so that Ctrl+Z can stop it).
    bool asJob = false;
    std::string locale = "C";  // the value of LC_ALL
  };

  TerminalRun(const fs::path& directory, const std::vector<std::string>& args)
      : TerminalRun(Options{args, {}, false}, directory) {}

  TerminalRun(const Options& options, const fs::path& directory) {
    winsize size{24, 80, 0, 0};
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
      ADD_FAILURE() << "openpty";
      return;
    }
    tcgetattr(slave_, &before_);
    std::vector<std::string> strings{VELDRIX_BINARY};
    strings.insert(strings.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> env{"USER=tester", "PATH=/usr/bin:/bin", "TERM=xterm",
                                 "LC_ALL=" + options.locale};
    env.insert(env.end(), options.env.begin(), options.env.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int pidPipe[2];
    if (pipe(pidPipe) != 0) {
      ADD_FAILURE() << "pipe";
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      close(pidPipe[0]);
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      if (login_tty(slave_) != 0 || chdir(directory.c_str()) != 0) _exit(126);
      if (options.asJob) runAsJob(argv.data(), envp.data(), pidPipe[1]);
      pid_t self = getpid();
      if (write(pidPipe[1], &self, sizeof self) != sizeof self) _exit(126);
      close(pidPipe[1]);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(pidPipe[1]);
    if (read(pidPipe[0], &program_, sizeof program_) != sizeof program_) program_ = -1;
    close(pidPipe[0]);
  }

  ~TerminalRun() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  const std::string& output() const { return output_; }

  void send(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Waits until the output holds `text` `count` times.
  bool waitForText(const std::string& text, int count = 1) {
    return waitUntil([&] { return occurrences(text) >= count; });
  }

  // Waits for the line editor: the prompt shown `count` times and the terminal in raw mode.
  bool waitForEditor(int count = 1) {
    return waitUntil([&] {
      termios now;
      return occurrences("bmp-name:") >= count && tcgetattr(slave_, &now) == 0 &&
             !(now.c_lflag & ICANON);
    });
  }

  // Waits for the closing prompt of a failure or a break, then presses a key until the program
  // takes one (keys that come before it empties the keyboard buffer are dropped).
  bool answerClosingPrompt() {
    if (!waitForText("Hit any key to return to system")) return false;
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!exited_ && Clock::now() < deadline) {
      termios now;
      if (tcgetattr(slave_, &now) == 0 && !(now.c_lflag & ICANON)) send("k");
      pump(100);
    }
    return exited_;
  }

  // The exit status, once the program has ended; -1 after the deadline or a signal.
  int waitForExit() {
    waitUntil([&] { return exited_; });
    // What the program wrote before its end may still be on its way through the terminal.
    for (size_t before = std::string::npos; before != output_.size();) {
      before = output_.size();
      pump(100);
    }
    return exited_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  bool modesRestored() {
    termios after;
    return tcgetattr(slave_, &after) == 0 && sameModes(before_, after);
  }

  // The terminal as the program keeps it outside the prompt: lines as usual, echo off.
  bool isQuiet() {
    termios now;
    return tcgetattr(slave_, &now) == 0 && (now.c_lflag & ICANON) && !(now.c_lflag & ECHO) &&
           (now.c_lflag & ISIG);
  }
  bool waitForQuiet() {
    return waitUntil([&] { return isQuiet(); });
  }

  // The program's own process (below the stand-in shell for a job).
  pid_t programPid() const { return program_; }

  bool waitForStop() {
    return waitUntil([&] { return processState() == 'T'; });
  }

  // Lets the program's output arrive for a while.
  void pumpFor(int milliseconds) {
    auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < end) pump(20);
  }

  // Waits until the output so far satisfies `done`.
  bool waitForOutput(const std::function<bool(const std::string&)>& done) {
    return waitUntil([&] { return done(output_); });
  }

  // The signal that ended the program, 0 when it exited.
  int endingSignal() {
    waitUntil([&] { return exited_; });
    return exited_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
  }

 private:
  int occurrences(const std::string& text) const {
    int n = 0;
    for (size_t at = output_.find(text); at != std::string::npos; at = output_.find(text, at + 1)) {
      ++n;
    }
    return n;
  }

  bool waitUntil(const std::function<bool()>& done) {
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (Clock::now() > deadline) return false;
      pump(20);
    }
    return true;
  }

  // Reads what the program wrote and notices its end.
  void pump(int milliseconds) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, milliseconds) > 0 && (p.revents & POLLIN)) {
      char buffer[4096];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) output_.append(buffer, static_cast<size_t>(n));
    }
    if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
  }

  // In the child: the stand-in shell makes a process group for the program, gives it the
  // terminal, lets it start, and ends with its exit status.
  [[noreturn]] static void runAsJob(char** argv, char** envp, int pidPipe) {
    int go[2];
    if (pipe(go) != 0) _exit(126);
    pid_t job = fork();
    if (job == 0) {
      close(go[1]);
      setpgid(0, 0);
      char ready;
      if (read(go[0], &ready, 1) != 1) _exit(126);
      execve(argv[0], argv, envp);
      _exit(127);
    }
    close(go[0]);
    // Not exec'd, the stand-in shell would keep the test's descriptors (and their locks) open.
    for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) {
      if (fd != pidPipe && fd != go[1]) close(fd);
    }
    setpgid(job, job);
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(STDIN_FILENO, job);
    if (write(pidPipe, &job, sizeof job) != sizeof job || write(go[1], "g", 1) != 1) _exit(126);
    int status = 0;
    while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }

  char processState() const {
    std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t end = text.rfind(')');
    return end != std::string::npos && end + 2 < text.size() ? text[end + 2] : '?';
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  pid_t program_ = -1;
  bool exited_ = false;
  int status_ = 0;
  termios before_{};
  std::string output_;
};

void writeBitmap(const fs::path& directory) {
  std::ofstream(directory / "PIC.BMP", std::ios::binary) << bmpBytes(pictureImage(32, 8, 2));
}

TEST(TerminalEditor, EditingBuildsTheName) {
  struct Case {
    const char* what;
    std::string keys;
  };
  const Case cases[] = {
      {"typed", "pic"},
      {"Home and insert", "ic" + kHome + "p"},
      {"Home as ESC [ 1 ~, End as ESC [ 4 ~",
       "c" + kHomeTilde + "p" + kEndTilde + ".bmp" + kLeft + kLeft + kLeft + kLeft + kLeft + "i"},
      {"Left and insert", "pc" + kLeft + "i"},
      {"Right and End", "pcx" + kHome + kRight + "i" + kEnd + kBackspace},
      {"Backspace in the middle", "pxc" + kLeft + kBackspace + "i"},
      {"Delete", "xpic" + kHome + kDelete},
      {"Escape clears the line", "junk" + kLeft + kEscape + "pic"},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    writeBitmap(dir.path());
    TerminalRun run(dir.path(), {});
    ASSERT_TRUE(run.waitForEditor()) << c.what << run.output();
    run.send(c.keys + kEnter);
    // A converted image shows that the answer was "pic"; then the prompt comes again.
    EXPECT_TRUE(run.waitForText("  make mag")) << c.what << run.output();
    ASSERT_TRUE(run.waitForEditor(2)) << c.what << run.output();
    run.send(kEnter);
    EXPECT_EQ(run.waitForExit(), 0) << c.what << run.output();
    EXPECT_TRUE(fs::exists(dir.path() / "PIC.MAG")) << c.what;
    EXPECT_EQ(run.output().find("Bad file name"), std::string::npos) << c.what;
    EXPECT_TRUE(run.modesRestored()) << c.what;
  }
}

TEST(TerminalEditor, EightBytesAreANameNineAreNot) {
  struct Case {
    std::string keys;
    bool badName;
  };
  const Case cases[] = {
      {"abcdefghi" + kBackspace, false},
      {"abcdefgh" + kLeft + "i" + kDelete, false},
      {"abcdefghi", true},
      {"abcdefgh" + kHome + "i", true},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    TerminalRun run(dir.path(), {});
    ASSERT_TRUE(run.waitForEditor()) << run.output();
    run.send(c.keys + kEnter);
    if (c.badName) {
      EXPECT_TRUE(run.waitForText("Bad file name in module VELDRIX  at address ")) << run.output();
      EXPECT_TRUE(run.answerClosingPrompt()) << run.output();
      EXPECT_EQ(run.waitForExit(), 255) << run.output();
    } else {
      // The bitmap does not exist: skipped without a word, and the prompt comes again.
      ASSERT_TRUE(run.waitForEditor(2)) << run.output();
      run.send(kEnter);
      EXPECT_EQ(run.waitForExit(), 0) << run.output();
      EXPECT_EQ(run.output().find("Bad file name"), std::string::npos) << run.output();
    }
    EXPECT_TRUE(run.modesRestored());
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

TEST(TerminalEditor, BellWhenTheLineIsFull) {
  TempDirectory dir;
  TerminalRun run(dir.path(), {});
  ASSERT_TRUE(run.waitForEditor()) << run.output();
  run.send(std::string(256, 'a'));
  EXPECT_TRUE(run.waitForText("\a")) << run.output();
  // Deleting makes room for one more; the cleared line is the empty answer.
  run.send(kBackspace + "b" + kEscape + kEnter);
  EXPECT_EQ(run.waitForExit(), 0) << run.output();
  EXPECT_EQ(std::count(run.output().begin(), run.output().end(), '\a'), 1);
  EXPECT_EQ(run.output().find("Bad file name"), std::string::npos);
  EXPECT_TRUE(run.modesRestored());
}

TEST(TerminalEditor, ControlCBreaksOff) {
  TempDirectory dir;
  TerminalRun run(dir.path(), {});
  ASSERT_TRUE(run.waitForEditor()) << run.output();
  run.send("pic" + kHome + kCtrlC);
  EXPECT_TRUE(run.waitForText("*Break*")) << run.output();
  EXPECT_TRUE(run.answerClosingPrompt()) << run.output();
  EXPECT_EQ(run.waitForExit(), 0) << run.output();
  const std::string& out = run.output();
  size_t broken = out.find("*Break*");
  size_t prompt = out.find("Hit any key to return to system");
  EXPECT_LT(broken, prompt);
  EXPECT_TRUE(run.modesRestored());
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(TerminalEditor, CommandLineConversionOnTheTerminal) {
  TempDirectory dir;
  writeBitmap(dir.path());
  TerminalRun run(dir.path(), {"pic"});
  EXPECT_EQ(run.waitForExit(), 0) << run.output();
  EXPECT_NE(run.output().find("bmp-name:PIC"), std::string::npos) << run.output();
  EXPECT_NE(run.output().find("  end ("), std::string::npos) << run.output();
  const std::string& out = run.output();
  EXPECT_EQ(out.find("bmp-name:", out.find("bmp-name:") + 1), std::string::npos);  // no prompt
  EXPECT_TRUE(fs::exists(dir.path() / "PIC.MAG"));
  EXPECT_TRUE(run.modesRestored());
}

// Holds the lock of a work directory as a run converting in it would: a run that comes to make
// its work files there waits, in the middle of its conversion, until the lock is released.
class HeldWorkDirectory {
 public:
  explicit HeldWorkDirectory(const fs::path& directory)
      : fd_(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_EQ(flock(fd_, LOCK_EX), 0);
  }
  ~HeldWorkDirectory() { release(); }
  void release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A conversion that waits for its work directory, with the terminal as the program keeps it
// then; all the program wrote so far has arrived.
struct WaitingConversion {
  TempDirectory dir;
  std::unique_ptr<HeldWorkDirectory> held;
  std::unique_ptr<TerminalRun> run;

  explicit WaitingConversion(TerminalRun::Options options) {
    writeBitmap(dir.path());
    fs::create_directory(dir.path() / "work");
    held = std::make_unique<HeldWorkDirectory>(dir.path() / "work");
    options.env.push_back("TMP=work");
    run = std::make_unique<TerminalRun>(options, dir.path());
  }
  bool waiting() {
    if (!run->waitForText("bmp-name:") || !run->waitForQuiet()) return false;
    run->pumpFor(300);
    return run->isQuiet() && run->output().find("make flag pic") == std::string::npos;
  }
};

TEST(TerminalEcho, KeysTypedDuringAConversionAreNotShownAndWaitForThePrompt) {
  WaitingConversion c(TerminalRun::Options{});
  TerminalRun& run = *c.run;
  ASSERT_TRUE(run.waitForEditor()) << run.output();
  run.send("pic" + kEnter);
  ASSERT_TRUE(c.waiting()) << run.output();
  const size_t typedAt = run.output().size();
  run.send("pic" + kEnter);
  run.pumpFor(300);
  EXPECT_EQ(run.output().substr(typedAt), "") << "echoed while converting";
  c.held->release();
  // The keys typed ahead are the answer at the next prompt: the picture is converted again.
  ASSERT_TRUE(run.waitForEditor(2)) << run.output();
  EXPECT_TRUE(run.waitForText("  make mag", 2)) << run.output();
  ASSERT_TRUE(run.waitForEditor(3)) << run.output();
  run.send(kEnter);
  EXPECT_EQ(run.waitForExit(), 0) << run.output();
  EXPECT_TRUE(run.modesRestored());
}

TEST(TerminalEcho, AKeyTypedDuringTheClosingPauseIsNotShown) {
  TempDirectory dir;
  writeBitmap(dir.path());
  TerminalRun run(TerminalRun::Options{{"pic"}, {"TMP=missing"}, false}, dir.path());
  const std::string prompt = "Hit any key to return to system";
  ASSERT_TRUE(run.waitForText(prompt)) << run.output();
  run.send("x");  // during the pause before the key is awaited
  EXPECT_TRUE(run.answerClosingPrompt()) << run.output();
  EXPECT_EQ(run.waitForExit(), 255);
  const std::string& out = run.output();
  // Nothing after the prompt but its line end (CR LF, the terminal adding a CR of its own).
  EXPECT_EQ(out.substr(out.find(prompt) + prompt.size()), "\r\r\n");
  EXPECT_TRUE(run.modesRestored());
}

// Every way out of a conversion gives the terminal back as it was.
TEST(TerminalEcho, ModesAreRestoredWhenASignalEndsTheRun) {
  struct Case {
    const char* label;
    int signal;
    bool typed;  // typed on the keyboard rather than sent by another process
  };
  const Case cases[] = {{"Ctrl+C", SIGINT, true},
                        {"SIGTERM", SIGTERM, false},
                        {"SIGHUP", SIGHUP, false},
                        {"SIGQUIT", SIGQUIT, false},
                        {"SIGINT", SIGINT, false}};
  for (const Case& k : cases) {
    WaitingConversion c(TerminalRun::Options{{"pic"}, {}, false});
    TerminalRun& run = *c.run;
    ASSERT_TRUE(c.waiting()) << k.label << run.output();
    if (k.typed) {
      run.send(kCtrlC);
    } else {
      kill(run.programPid(), k.signal);
    }
    EXPECT_EQ(run.endingSignal(), k.signal) << k.label;
    EXPECT_TRUE(run.modesRestored()) << k.label;
    EXPECT_EQ(run.output().find("^C"), std::string::npos) << k.label;
  }
}

// Ctrl+Z: while the job is stopped the terminal has its own modes; once it continues, echo is
// off again, until the run ends.
TEST(TerminalEcho, StopAndContinue) {
  WaitingConversion c(TerminalRun::Options{{"pic"}, {}, true});
  TerminalRun& run = *c.run;
  ASSERT_TRUE(c.waiting()) << run.output();
  run.send("\x1a");
  ASSERT_TRUE(run.waitForStop()) << run.output();
  EXPECT_TRUE(run.modesRestored());
  kill(run.programPid(), SIGCONT);
  EXPECT_TRUE(run.waitForQuiet());
  c.held->release();
  EXPECT_EQ(run.waitForExit(), 0) << run.output();
  EXPECT_NE(run.output().find("  end ("), std::string::npos) << run.output();
  EXPECT_TRUE(run.modesRestored());
}

// A process group that no shell looks after cannot be stopped: Ctrl+Z then changes nothing.
TEST(TerminalEcho, CtrlZWhereNoStopIsAllowed) {
  WaitingConversion c(TerminalRun::Options{{"pic"}, {}, false});
  TerminalRun& run = *c.run;
  ASSERT_TRUE(c.waiting()) << run.output();
  run.send("\x1a");
  run.pumpFor(300);
  EXPECT_TRUE(run.isQuiet());
  c.held->release();
  EXPECT_EQ(run.waitForExit(), 0) << run.output();
  EXPECT_TRUE(run.modesRestored());
}

// --- On a UTF-8 terminal ---

// Text as test data: UTF-8, and the Shift-JIS the program works in.
const std::string kGazo = "\xE7\x94\xBB\xE5\x83\x8F", kGazoSjis = "\x89\xE6\x91\x9C";  // 画像
const std::string kE = "\xE7\xB5\xB5", kESjis = "\x8A\x47";                            // 絵
const std::string kSharpS = "\xC3\x9F";                                                // ß
const std::string kArrow = "\xE2\x86\x92";                                             // →

// What a UTF-8 terminal shows after the program's output: each character in the columns
// wcwidth gives it (a byte that is no character as one column), and where the cursor is.
// Knows CR, LF, the bell, ESC [ n A, ESC [ n C and ESC [ J, all that the line editor writes.
// Needs a UTF-8 LC_CTYPE.
class Utf8Screen {
 public:
  explicit Utf8Screen(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      unsigned char c = bytes[i];
      if (c == 0x1B) {
        i = escape(bytes, i + 1);
        continue;
      }
      if (c == '\r') {
        column = 0;
      } else if (c == '\n') {
        ++row;
      } else if (c >= 0x20) {
        mbstate_t state{};
        wchar_t wide = 0;
        size_t length = mbrtowc(&wide, bytes.data() + i, bytes.size() - i, &state);
        if (length == 0 || length > 4) {
          put(bytes.substr(i, 1), 1);
          ++i;
          continue;
        }
        put(bytes.substr(i, length), std::max(wcwidth(wide), 0));
        i += length;
        continue;
      }
      ++i;
    }
  }

  // The characters of a row, left to right, without trailing blanks.
  std::string text(int r) const {
    auto found = rows_.find(r);
    if (found == rows_.end()) return "";
    std::string out;
    for (const std::string& cell : found->second) out += cell;
    return out.substr(0, out.find_last_not_of(' ') + 1);
  }

  int row = 0;
  int column = 0;

 private:
  size_t escape(const std::string& bytes, size_t i) {
    if (i >= bytes.size() || bytes[i] != '[') return i;
    int n = 0;
    bool given = false;
    for (++i; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
      n = n * 10 + (bytes[i] - '0');
      given = true;
    }
    if (i >= bytes.size()) return i;
    if (!given) n = 1;
    switch (bytes[i]) {
      case 'A': row = std::max(row - n, 0); break;
      case 'C': column += n; break;
      case 'J':
        if (rows_.count(row) && rows_[row].size() > static_cast<size_t>(column)) {
          rows_[row].resize(static_cast<size_t>(column));
        }
        rows_.erase(rows_.upper_bound(row), rows_.end());
        break;
    }
    return i + 1;
  }

  // A wide character takes its column and an empty cell after it; a character of no width
  // joins the one before it.
  void put(const std::string& character, int width) {
    std::vector<std::string>& cells = rows_[row];
    if (width == 0) {
      if (column > 0 && static_cast<size_t>(column) <= cells.size()) cells[column - 1] += character;
      return;
    }
    if (cells.size() < static_cast<size_t>(column + width)) cells.resize(column + width, " ");
    cells[column] = character;
    if (width == 2) cells[column + 1] = "";
    column += width;
  }

  std::map<int, std::vector<std::string>> rows_;
};

TEST(TerminalUtf8, TheLineEditorTakesAJapaneseCharacterAsOneUnit) {
  Utf8Locale locale;
  if (!locale.ok()) GTEST_SKIP() << "this system has no C.UTF-8 locale";
  struct Case {
    const char* label;
    std::string keys;
    std::string shown;  // the answer as the terminal shows it
    int column;         // the cursor's column (the prompt takes 9)
  };
  const Case cases[] = {
      {"typed", kE, kE, 11},
      {"Left", kE + kLeft, kE, 9},
      {"Left and Right", kE + kLeft + kRight, kE, 11},
      {"Backspace", "a" + kE + "b" + kLeft + kBackspace, "ab", 10},
      {"Delete", "a" + kE + "b" + kHome + kRight + kDelete, "ab", 10},
      {"inserted before it", "a" + kE + "b" + kLeft + kLeft + "x", "ax" + kE + "b", 11},
      {"End after it", kE + kE + kHome + kEnd, kE + kE, 13},
      // Carried in a user-defined code, ß is one double-byte unit that the terminal shows in
      // one column.
      {"narrow on the terminal", kSharpS + "a" + kLeft, kSharpS + "a", 10},
      {"narrow, deleted", kSharpS + "a" + kHome + kDelete, "a", 9},
      {"narrow, backspace", kE + kSharpS + kBackspace, kE, 11},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    TerminalRun::Options options;
    options.locale = "C.UTF-8";
    TerminalRun run(options, dir.path());
    ASSERT_TRUE(run.waitForEditor()) << c.label << run.output();
    run.send(c.keys);
    const std::string expected = "bmp-name:" + c.shown;
    bool shown = run.waitForOutput([&](const std::string& out) {
      Utf8Screen screen(out);
      return screen.text(0) == expected && screen.row == 0 && screen.column == c.column;
    });
    Utf8Screen screen(run.output());
    EXPECT_TRUE(shown) << c.label << ": \"" << screen.text(0) << "\", cursor at row " << screen.row
                       << " column " << screen.column;
    run.send(kEscape + kEnter);  // the empty answer ends the run
    EXPECT_EQ(run.waitForExit(), 0) << c.label << run.output();
    EXPECT_TRUE(fs::is_empty(dir.path())) << c.label;
  }
}

// Types 画像x/絵, then deletes the x: a Japanese name typed and edited on the terminal.
const std::string kTypedUtf8 = kGazo + "x/" + kE + kLeft + kLeft + kBackspace + kEnd;
const std::string kTypedSjis = kGazoSjis + "x/" + kESjis + kLeft + kLeft + kBackspace + kEnd;

struct TypedRun {
  int status = -1;
  std::string output;
};

TypedRun typeJapaneseName(const fs::path& directory, const std::string& locale,
                          const std::string& keys) {
  TerminalRun::Options options;
  options.locale = locale;
  TerminalRun run(options, directory);
  TypedRun result;
  if (!run.waitForEditor()) return result;
  run.send(keys + kEnter);
  if (!run.waitForText("  make mag") || !run.waitForEditor(2)) return {-1, run.output()};
  run.send(kEnter);
  result.status = run.waitForExit();
  result.output = run.output();
  EXPECT_TRUE(run.modesRestored());
  return result;
}

std::string maskedTimes(const std::string& output) {
  return std::regex_replace(output, std::regex("\\d\\d:\\d\\d:\\d\\d"), "hh:mm:ss");
}

TEST(TerminalUtf8, AJapaneseNameTypedOnTheTerminalConverts) {
  Utf8Locale locale;
  if (!locale.ok()) GTEST_SKIP() << "this system has no C.UTF-8 locale";
  const std::string bitmap = bmpBytes(pictureImage(32, 8, 2));
  TempDirectory utf8;
  fs::create_directory(utf8.path() / kGazo);
  writeFile(utf8.path() / kGazo / (kE + ".bmp"), bitmap);
  TypedRun typed = typeJapaneseName(utf8.path(), "C.UTF-8", kTypedUtf8);
  EXPECT_EQ(typed.status, 0) << typed.output;
  // The MAG file's name on disk is UTF-8, like its directory's.
  EXPECT_EQ(utf8.entries(kGazo), (std::set<std::string>{kE + ".bmp", kE + ".MAG"}));
  EXPECT_NE(typed.output.find(" " + kArrow + " "), std::string::npos) << typed.output;

  // The same in the C locale, with Shift-JIS names on disk: what the terminal was sent is the
  // same, converted.
  TempDirectory sjis;
  fs::create_directory(sjis.path() / kGazoSjis);
  writeFile(sjis.path() / kGazoSjis / (kESjis + ".bmp"), bitmap);
  TypedRun asToday = typeJapaneseName(sjis.path(), "C", kTypedSjis);
  EXPECT_EQ(asToday.status, 0) << asToday.output;
  EXPECT_EQ(sjis.entries(kGazoSjis), (std::set<std::string>{kESjis + ".bmp", kESjis + ".MAG"}));
  EXPECT_NE(asToday.output.find(" \x81\xA8 "), std::string::npos) << asToday.output;
  EXPECT_EQ(maskedTimes(typed.output), shiftJisToUtf8(maskedTimes(asToday.output)));
}

// The bytes of a character that the terminal did not finish become keys of their own.
TEST(TerminalUtf8, BytesOfAnUnfinishedCharacterAreKeysOfTheirOwn) {
  TempDirectory dir;
  TerminalRun::Options options;
  options.locale = "C.UTF-8";
  TerminalRun run(options, dir.path());
  ASSERT_TRUE(run.waitForEditor()) << run.output();
  run.send("\xE7");  // the first of the three bytes of 絵, and nothing more
  // The line shows the byte as it came, one column wide, the cursor after it.
  EXPECT_TRUE(run.waitForText("\x1b[J\xE7\r\x1b[10C")) << run.output();
  run.send(kBackspace);
  EXPECT_TRUE(run.waitForText("\x1b[J\r\x1b[9C")) << run.output();
  run.send(kEnter);
  EXPECT_EQ(run.waitForExit(), 0) << run.output();
  EXPECT_TRUE(run.modesRestored());
}

}  // namespace
}  // namespace veldrix
