// File slots over the in-memory host, for the tests of FileSlots: the current directory C:\WORK
// holds DATA.BIN ("0123456789") and OTHER.BIN ("abc"). `TestHost` is FaultyHost or a host
// derived from it with more powers.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "fileslots/file_slots.h"
#include "tests/faulty_host.h"
#include "tests/report_message.h"

namespace veldrix {

inline constexpr char kData[] = "C:\\WORK\\DATA.BIN";    // "0123456789"
inline constexpr char kOther[] = "C:\\WORK\\OTHER.BIN";  // "abc"

template <typename TestHost>
class SlotsFixture : public ::testing::Test {
 protected:
  SlotsFixture() {
    host.addDirectory("C:\\WORK");
    host.currentDirectory = {"WORK"};
    host.addFile(kData, "0123456789");
    host.addFile(kOther, "abc");
  }

  // Runs `action`, which has to end the program through the failure report. Checks the shape of
  // the report (the closing prompt may follow it), the exit status and that every slot was
  // closed; returns the report's message.
  std::string failureOf(const std::function<void()>& action) {
    host.output.clear();
    try {
      action();
    } catch (const ProcessExit& exit) {
      EXPECT_EQ(exit.status, 255);
      expectAllClosed();
      EXPECT_FALSE(host.keyInputActive);
      const size_t lineEnd = host.output.find("\r\n", 2);
      const std::string report =
          host.output.substr(0, lineEnd == std::string::npos ? lineEnd : lineEnd + 2);
      std::optional<std::string> message = reportMessage(report);
      if (!message) ADD_FAILURE() << "not a failure report: " << host.output;
      return message.value_or(host.output);
    }
    ADD_FAILURE() << "the program went on";
    return "(no failure)";
  }

  // Runs `action`, which must not end the program.
  void succeeds(const std::function<void()>& action) {
    try {
      action();
    } catch (const ProcessExit& exit) {
      ADD_FAILURE() << "ended with " << exit.status << ":" << host.output;
    }
  }

  void expectAllClosed() {
    for (int slot = 1; slot <= FileSlots::kLastSlot; ++slot) EXPECT_FALSE(slots.isOpen(slot));
    EXPECT_EQ(host.openHandles(), 0u);
  }

  std::string readBack(int slot, int32_t position, size_t count) {
    std::string buffer(count, '\xFF');
    slots.readAt(slot, position, buffer);
    return buffer;
  }

  TestHost host;
  FileSlots slots{host};
};

}  // namespace veldrix
