// Slots that hold their writes: when the held bytes reach the file, that every read and length
// sees them through any slot, and that a failure while handing them over keeps exactly the bytes
// the disk accepted and ends the run with the right report.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "fileslots/file_slots.h"
#include "tests/faulty_host.h"
#include "tests/slots_fixture.h"
#include "tests/table_rows.h"

namespace veldrix {
namespace {

using Op = FaultyHost::Op;

// The memory host with failures, noting what the files held when the program first printed
// something, and the handle and size of every write.
class WatchingHost : public FaultyHost {
 public:
  std::map<Bytes, Bytes> filesAtFirstOutput;
  bool printed = false;
  std::vector<std::pair<int, int32_t>> transfers;

  DosResult<int32_t> writeFile(int handle, const char* bytes, int32_t count) override {
    transfers.emplace_back(handle, count);
    return FaultyHost::writeFile(handle, bytes, count);
  }

  void writeOutput(const Bytes& bytes) override {
    if (!printed) {
      for (const auto& [name, file] : files) filesAtFirstOutput[name] = file.data;
      printed = true;
    }
    FaultyHost::writeOutput(bytes);
  }
};

class HeldWrites : public SlotsFixture<WatchingHost> {
 protected:
  void openHeld(int slot, const Bytes& name) {
    slots.open(slot, name, OpenMode::ByteAccess);
    slots.holdWrites(slot);
  }

  // The host as the fixture made it, every slot closed, for the same steps again.
  void startAgain() {
    slots.closeAll();
    host = WatchingHost();
    host.addDirectory("C:\\WORK");
    host.currentDirectory = {"WORK"};
    host.addFile(kData, "0123456789");
    host.addFile(kOther, "abc");
  }
};

TEST_F(HeldWrites, SmallWritesGoToTheDiskTogether) {
  openHeld(1, "DATA.BIN");
  for (int i = 0; i < 1000; ++i) slots.append(1, std::string_view(&"abcdefg"[i % 7], 1));
  EXPECT_EQ(host.fileData(kData), "0123456789");
  EXPECT_EQ(host.writes, 0);
  EXPECT_EQ(slots.currentPosition(1), 1001);
  slots.flushAll();
  ASSERT_EQ(host.fileData(kData).size(), 1000u);
  EXPECT_EQ(host.fileData(kData).substr(0, 8), "abcdefga");
  EXPECT_EQ(host.writes, 1);
  EXPECT_EQ(host.seeks, 0);  // the file already stood at its start
}

// A run of held writes is handed over whenever it is full, in transfers of kHeldBytes.
TEST_F(HeldWrites, FullRunsGoOutAtOnce) {
  openHeld(1, "DATA.BIN");
  Bytes expected;
  for (int i = 0; expected.size() < 200000; ++i) {
    Bytes piece(static_cast<size_t>(1 + i % 37), static_cast<char>('A' + i % 26));
    slots.append(1, piece);
    expected += piece;
  }
  EXPECT_EQ(host.writes, static_cast<int>(expected.size() / FileSlots::kHeldBytes));
  EXPECT_EQ(host.fileData(kData).size(), expected.size() / FileSlots::kHeldBytes * 65536);
  slots.close(1);
  EXPECT_EQ(host.fileData(kData), expected);
  EXPECT_EQ(host.writes, static_cast<int>(expected.size() / FileSlots::kHeldBytes) + 1);
}

// What makes the held bytes go to the file, and what the file holds then.
struct TriggerCase {
  const char* label;
  std::function<void(FileSlots&)> trigger;
  Bytes data;  // DATA.BIN right after the trigger
};

class HeldWritesTrigger : public HeldWrites, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(HeldWritesTrigger, HandsTheHeldBytesOver) {
  const TriggerCase& c = GetParam();
  openHeld(1, "DATA.BIN");
  slots.open(2, "DATA.BIN", OpenMode::ByteAccess);
  openHeld(3, "OTHER.BIN");
  slots.writeAt(1, 3, std::string_view("AB"));
  slots.append(1, std::string_view("CD"));
  ASSERT_EQ(host.fileData(kData), "0123456789");
  try {
    c.trigger(slots);
  } catch (const ProcessExit&) {
    EXPECT_EQ(host.openHandles(), 0u);  // the failure report closed everything
  }
  EXPECT_EQ(host.fileData(kData), c.data);
}

INSTANTIATE_TEST_SUITE_P(
    HeldWrites, HeldWritesTrigger,
    ::testing::Values(
        TriggerCase{"flush_all", [](FileSlots& s) { s.flushAll(); }, "01ABCD6789"},
        TriggerCase{"close", [](FileSlots& s) { s.close(1); }, "01ABCD6789"},
        TriggerCase{"close_all", [](FileSlots& s) { s.closeAll(); }, "01ABCD6789"},
        TriggerCase{"length", [](FileSlots& s) { EXPECT_EQ(s.length(1), 10); }, "01ABCD6789"},
        TriggerCase{"read_same_slot",
                    [](FileSlots& s) {
                      char b[2];
                      s.readAt(1, 9, b);
                    },
                    "01ABCD6789"},
        TriggerCase{"read_other_slot",
                    [](FileSlots& s) {
                      char b[1];
                      s.readAt(2, 1, b);
                    },
                    "01ABCD6789"},
        TriggerCase{"write_other_slot",
                    [](FileSlots& s) { s.writeAt(2, 10, std::string_view("Z")); }, "01ABCD678Z"},
        // A write that does not continue the held run sends the run and starts its own.
        TriggerCase{"write_elsewhere", [](FileSlots& s) { s.writeAt(1, 9, std::string_view("Y")); },
                    "01ABCD6789"},
        TriggerCase{"write_before", [](FileSlots& s) { s.writeAt(1, 1, std::string_view("Y")); },
                    "01ABCD6789"},
        // Writes inside the run or right after it join it.
        TriggerCase{"write_inside", [](FileSlots& s) { s.writeAt(1, 4, std::string_view("xyz")); },
                    "0123456789"},
        // Transfers on another file leave the run alone.
        TriggerCase{"other_file",
                    [](FileSlots& s) {
                      char b[3];
                      s.readAt(3, 1, b);
                      s.append(3, std::string_view("d"));
                      s.length(3);
                    },
                    "0123456789"},
        TriggerCase{"empty_transfers",
                    [](FileSlots& s) {
                      s.readAt(1, 1, std::span<char>());
                      s.readAt(2, 1, std::span<char>());
                      s.writeAt(2, 1, std::string_view());
                    },
                    "0123456789"},
        TriggerCase{"failure_report", [](FileSlots& s) { s.fail(kIllegalFunctionCall); },
                    "01ABCD6789"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(HeldWrites, FailureReportComesAfterTheHeldBytesAreOnDisk) {
  openHeld(1, "DATA.BIN");
  openHeld(2, "OTHER.BIN");
  slots.append(1, std::string_view("held"));
  slots.writeAt(2, 4, std::string_view("def"));
  EXPECT_EQ(failureOf([&] { slots.fail(kIllegalFunctionCall); }), "Illegal function call");
  EXPECT_EQ(host.filesAtFirstOutput[kData], "held456789");
  EXPECT_EQ(host.filesAtFirstOutput[kOther], "abcdef");
}

// --- Reads see what was written ---

struct ReadBackCase {
  const char* label;
  int writer, reader;      // slot 1 holds its writes, slot 2 (same file) too, slot 3 does not
  int32_t position;        // of the read
  size_t size;             // of the read
  Bytes bytes;             // read
  int32_t readerPosition;  // afterwards: the bytes that exist count
};

class HeldWritesReadBack : public HeldWrites, public ::testing::WithParamInterface<ReadBackCase> {};

TEST_P(HeldWritesReadBack, SeesTheNewBytes) {
  const ReadBackCase& c = GetParam();
  openHeld(1, "DATA.BIN");
  openHeld(2, "data.bin");
  slots.open(3, "DATA.BIN", OpenMode::ByteAccess);
  slots.writeAt(c.writer, 9, std::string_view("WXYZ"));  // over the end: the file grows
  slots.append(c.writer, std::string_view("!"));
  EXPECT_EQ(readBack(c.reader, c.position, c.size), c.bytes);
  EXPECT_EQ(slots.currentPosition(c.reader), c.readerPosition);
  EXPECT_EQ(slots.length(c.reader), 13);
}

INSTANTIATE_TEST_SUITE_P(
    HeldWrites, HeldWritesReadBack,
    ::testing::Values(
        ReadBackCase{"same_slot", 1, 1, 8, 4, "7WXY", 12},
        ReadBackCase{"same_slot_past_the_end", 1, 1, 12, 4, std::string("Z!\0\0", 4), 14},
        ReadBackCase{"other_holding_slot", 1, 2, 1, 13, "01234567WXYZ!", 14},
        ReadBackCase{"slot_that_does_not_hold", 1, 3, 10, 2, "XY", 12},
        ReadBackCase{"from_an_unheld_writer", 3, 1, 9, 6, std::string("WXYZ!\0", 6), 14}),
    [](const auto& info) { return std::string(info.param.label); });

// Two slots writing the same place: the later write wins, as if nothing were held.
TEST_F(HeldWrites, LaterWriteThroughAnotherSlotWins) {
  openHeld(1, "DATA.BIN");
  openHeld(2, "DATA.BIN");
  slots.writeAt(1, 1, std::string_view("aaaa"));
  slots.writeAt(2, 3, std::string_view("bbbb"));
  slots.writeAt(1, 6, std::string_view("c"));
  slots.writeAt(2, 7, std::string_view("d"));
  slots.closeAll();
  EXPECT_EQ(host.fileData(kData), "aabbbcd789");
}

// --- Failures while handing the bytes over ---

// A full disk during the hand-over keeps exactly the bytes the disk accepted, closes the slot
// and ends the run with "Disk full", whatever makes the held bytes go out.
TEST_F(HeldWrites, DiskFullKeepsExactlyTheAcceptedBytes) {
  const std::vector<std::pair<const char*, std::function<void(FileSlots&)>>> triggers = {
      {"flush_all", [](FileSlots& s) { s.flushAll(); }},
      {"close", [](FileSlots& s) { s.close(1); }},
      {"read", [](FileSlots& s) {
         char b[1];
         s.readAt(1, 1, b);
       }}};
  Bytes written;
  for (int i = 0; i < 300; ++i) written += static_cast<char>('a' + i % 26);
  for (const auto& [label, triggerOf] : triggers) {
    const auto& trigger = triggerOf;  // a lambda cannot take a structured binding in Clang 14
    for (int64_t free : {0, 1, 2, 150, 298, 299}) {
      SCOPED_TRACE(std::string(label) + ", disk free " + std::to_string(free));
      host.addFile(kData, "0123456789");
      host.diskFree = free;
      EXPECT_EQ(failureOf([&] {
                  openHeld(1, "DATA.BIN");
                  for (size_t at = 0; at < written.size(); at += 3) {
                    slots.append(1, std::string_view(written).substr(at, 3));
                  }
                  trigger(slots);
                }),
                "Disk full");
      EXPECT_EQ(host.fileData(kData), written.substr(0, static_cast<size_t>(free)) +
                                          (free < 10 ? Bytes("0123456789").substr(free) : ""));
      EXPECT_FALSE(slots.isOpen(1));
    }
  }
}

// A held write that fills the run is handed over inside that write, which then fails.
TEST_F(HeldWrites, DiskFullInTheWriteThatFillsTheRun) {
  host.addFile(kData, "");
  host.diskFree = 70000;
  const Bytes full(FileSlots::kHeldBytes, 'x');
  const std::string_view run(full);
  EXPECT_EQ(failureOf([&] {
              openHeld(1, "DATA.BIN");
              slots.append(1, run.substr(0, 1000));
              slots.append(1, run);                   // the first run goes out and fits
              slots.append(1, run.substr(0, 1000));   // the second one is not full yet
              slots.append(1, run.substr(0, 63536));  // now it is, and does not fit
              ADD_FAILURE() << "the second run fitted";
            }),
            "Disk full");
  EXPECT_EQ(host.fileData(kData), Bytes(70000, 'x'));
}

TEST_F(HeldWrites, CriticalConditionWhileHandingOverKeepsTheOtherFiles) {
  host.faults.push_back({Op::Write, kData, DosStatus::critical(dos::kWriteFault)});
  openHeld(1, "DATA.BIN");
  openHeld(2, "OTHER.BIN");
  slots.append(1, std::string_view("lost"));
  slots.append(2, std::string_view("kept"));
  EXPECT_EQ(failureOf([&] { slots.flushAll(); }), "Device fault");
  EXPECT_EQ(host.fileData(kData), "0123456789");
  EXPECT_EQ(host.fileData(kOther), "kept");
}

// --- Appends written in place (reserveHeld, commitHeld) ---

// Appends of these sizes to two files in turn, after `start` bytes appended to the first; each
// in place in room of the size and `extraRoom` more, starting at a multiple of `alignment`.
struct InPlaceCase {
  const char* label;
  int32_t start;
  std::vector<int32_t> sizes;
  int repeat;
  int32_t extraRoom;
  size_t alignment = 1;
};

class HeldWritesInPlace : public HeldWrites, public ::testing::WithParamInterface<InPlaceCase> {
 protected:
  // The bytes of the nth append.
  static char byteOf(int n) { return static_cast<char>('A' + n % 26); }

  void appendAll(bool inPlace) {
    const InPlaceCase& c = GetParam();
    openHeld(1, "DATA.BIN");
    openHeld(3, "OTHER.BIN");
    slots.append(1, Bytes(static_cast<size_t>(c.start), '.'));
    int n = 0;
    for (int round = 0; round < c.repeat; ++round) {
      for (int32_t size : c.sizes) {
        for (int slot : {1, 3}) {
          const Bytes piece(static_cast<size_t>(size), byteOf(n++));
          if (!inPlace) {
            slots.append(slot, piece);
            continue;
          }
          std::span<char> room = slots.reserveHeld(slot, size + c.extraRoom, c.alignment);
          ASSERT_EQ(room.size(), static_cast<size_t>(size + c.extraRoom));
          EXPECT_EQ(reinterpret_cast<uintptr_t>(room.data()) % c.alignment, 0u);
          std::memset(room.data(), '#', room.size());  // all of it may be written
          std::memcpy(room.data(), piece.data(), piece.size());
          slots.commitHeld(slot, size);
        }
      }
    }
  }
};

TEST_P(HeldWritesInPlace, GivesTheTransfersOfAppend) {
  appendAll(false);
  const auto transfers = host.transfers;
  const int32_t position1 = slots.currentPosition(1), position3 = slots.currentPosition(3);
  slots.closeAll();
  const Bytes data = host.fileData(kData), other = host.fileData(kOther);
  const std::vector<Op> calls = host.fileCalls;

  startAgain();
  appendAll(true);
  EXPECT_EQ(host.transfers, transfers);  // none before the same append, none of another size
  EXPECT_EQ(slots.currentPosition(1), position1);
  EXPECT_EQ(slots.currentPosition(3), position3);
  slots.closeAll();
  EXPECT_EQ(host.fileCalls, calls);
  EXPECT_EQ(host.fileData(kData), data);
  EXPECT_EQ(host.fileData(kOther), other);
}

INSTANTIATE_TEST_SUITE_P(
    HeldWrites, HeldWritesInPlace,
    ::testing::Values(InPlaceCase{"small_pieces", 0, {1, 7, 30, 37, 2}, 1500, 0},
                      InPlaceCase{"rows_with_spare_room", 3, {4097, 100, 0, 16384}, 12, 4000},
                      InPlaceCase{"whole_runs", 0, {65536}, 3, 0},
                      InPlaceCase{"runs_across_runs", 1000, {65536}, 4, 0},
                      // Room past what the held memory takes: it is memory of its own.
                      InPlaceCase{"runs_near_the_end_of_a_run", 65500, {65536}, 3, 0},
                      InPlaceCase{"more_than_a_run", 10, {100000, 70000}, 2, 0},
                      InPlaceCase{"aligned_room", 0, {3, 6, 1}, 3000, 1, 2}),
    [](const auto& info) { return std::string(info.param.label); });

// Writes at given positions, each after a read of the same file when `readFirst`: once by
// writeAt, once in place by reserveHeldAt.
struct InPlaceAtCase {
  const char* label;
  std::vector<std::pair<int32_t, int32_t>> writes;  // position and size
  bool readFirst;
};

class HeldWritesInPlaceAt : public HeldWrites, public ::testing::WithParamInterface<InPlaceAtCase> {
 protected:
  void writeAll(bool inPlace) {
    openHeld(1, "DATA.BIN");
    int n = 0;
    for (const auto& [position, size] : GetParam().writes) {
      if (GetParam().readFirst) readBack(1, position, 4);
      const Bytes piece(static_cast<size_t>(size), static_cast<char>('A' + n++ % 26));
      if (!inPlace) {
        slots.writeAt(1, position, piece);
        continue;
      }
      std::span<char> room = slots.reserveHeldAt(1, position, size);
      std::memcpy(room.data(), piece.data(), piece.size());
      slots.commitHeld(1, size);
    }
    slots.close(1);
  }
};

TEST_P(HeldWritesInPlaceAt, GivesTheTransfersOfWriteAt) {
  writeAll(false);
  const auto transfers = host.transfers;
  const Bytes data = host.fileData(kData);
  const std::vector<Op> calls = host.fileCalls;
  startAgain();
  writeAll(true);
  EXPECT_EQ(host.transfers, transfers);
  EXPECT_EQ(host.fileCalls, calls);
  EXPECT_EQ(host.fileData(kData), data);
}

INSTANTIATE_TEST_SUITE_P(
    HeldWrites, HeldWritesInPlaceAt,
    ::testing::Values(
        // From the bottom of a file up, as the flag difference pass rewrites its rows.
        InPlaceAtCase{"upwards_after_reads", {{200001, 65536}, {100001, 65536}, {3, 99998}}, true},
        InPlaceAtCase{"upwards", {{5000, 300}, {4000, 1000}, {1, 3999}}, false},
        InPlaceAtCase{"onwards", {{3, 40000}, {40003, 40000}, {80003, 5}}, false},
        // Inside the held run: the room is memory of its own.
        InPlaceAtCase{"inside_the_run", {{1, 100}, {50, 100}, {2, 10}}, false}),
    [](const auto& info) { return std::string(info.param.label); });

// Reads of another file between the reservation and the commit, as a copy from file to file
// makes them: the read goes to the room.
TEST_F(HeldWrites, InPlaceRoomTakesAReadOfAnotherFile) {
  openHeld(1, "DATA.BIN");
  slots.open(2, "OTHER.BIN", OpenMode::ByteAccess);
  slots.append(1, std::string_view("x"));
  for (int i = 0; i < 30000; ++i) {
    std::span<char> room = slots.reserveHeld(1, 3);
    slots.readAt(2, 1, room);
    slots.commitHeld(1, 3);
  }
  EXPECT_EQ(host.writes, 1);  // the first run, full
  slots.close(1);
  Bytes expected = "x";
  for (int i = 0; i < 30000; ++i) expected += "abc";
  EXPECT_EQ(host.fileData(kData), expected);
  EXPECT_EQ(host.writes, 2);
}

// The commit that fills a run hands it over, and a full disk ends the run there, keeping what
// the disk took.
TEST_F(HeldWrites, DiskFullInTheCommitThatFillsTheRun) {
  host.addFile(kData, "");
  host.diskFree = 70000;
  auto inPlace = [&](int32_t count) {
    std::memset(slots.reserveHeld(1, count).data(), 'x', static_cast<size_t>(count));
    slots.commitHeld(1, count);
  };
  EXPECT_EQ(failureOf([&] {
              openHeld(1, "DATA.BIN");
              inPlace(1000);
              inPlace(FileSlots::kHeldBytes);  // the first run goes out and fits
              inPlace(1000);                   // the second one is not full yet
              EXPECT_EQ(host.writes, 1);
              inPlace(63536);  // now it is, and does not fit
              ADD_FAILURE() << "the second run fitted";
            }),
            "Disk full");
  EXPECT_EQ(host.fileData(kData), Bytes(70000, 'x'));
}

// A slot that cannot take an append fails at the commit as append fails.
TEST_F(HeldWrites, InPlaceAppendFailsAsAppendDoes) {
  const std::vector<std::pair<const char*, std::function<void(FileSlots&)>>> cases = {
      {"output_slot", [](FileSlots& s) { s.open(1, "DATA.BIN", OpenMode::Output); }},
      {"closed_slot", [](FileSlots& s) {
         s.open(1, "DATA.BIN", OpenMode::ByteAccess);
         s.holdWrites(1);
       }}};
  for (const auto& [label, openOf] : cases) {
    const auto& open = openOf;  // a lambda cannot take a structured binding in Clang 14
    const bool closing = std::string_view(label) == "closed_slot";
    SCOPED_TRACE(label);
    host.addFile(kData, "0123456789");
    const std::string byAppend = failureOf([&] {
      open(slots);
      if (closing) slots.close(1);
      slots.append(1, std::string_view("ab"));
    });
    const Bytes dataByAppend = host.fileData(kData);
    host.addFile(kData, "0123456789");
    const std::string inPlace = failureOf([&] {
      open(slots);
      std::span<char> room = slots.reserveHeld(1, 2);
      std::memcpy(room.data(), "ab", 2);
      if (closing) slots.close(1);
      slots.commitHeld(1, 2);
    });
    EXPECT_EQ(inPlace, byAppend);
    EXPECT_EQ(host.fileData(kData), dataByAppend);
  }
}

}  // namespace
}  // namespace veldrix
