// The built program on a pseudo-terminal: keys typed into its line editor, and what it shows.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/temp_directory.h"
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
  TerminalRun(const fs::path& directory, const std::vector<std::string>& args) {
    winsize size{24, 80, 0, 0};
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
      ADD_FAILURE() << "openpty";
      return;
    }
    tcgetattr(slave_, &before_);
    std::vector<std::string> strings{VELDRIX_BINARY};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::string user = "USER=tester", path = "PATH=/usr/bin:/bin", term = "TERM=xterm";
    char* envp[] = {user.data(), path.data(), term.data(), nullptr};
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      if (login_tty(slave_) != 0 || chdir(directory.c_str()) != 0) _exit(126);
      execve(argv[0], argv.data(), envp);
      _exit(127);
    }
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

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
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

}  // namespace
}  // namespace veldrix
