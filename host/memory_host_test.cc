// The memory drive's answers to the file services, where they are its own: the rest of its
// behaviour is what every test of the program on the memory host relies on.
#include "host/memory_host.h"

#include <gtest/gtest.h>

#include <cstring>

namespace veldrix {
namespace {

struct Refusal {
  const char* label;
  // A plain function pointer, so a row's lambda can capture nothing and works on the host it is
  // handed.
  DosStatus (*call)(MemoryHost& host);
  DosStatus expected;
};

// Drops the status and hands on the handle. A refused open would give -1, and the read and write
// rows would then see invalid handle instead of the access denied they expect.
int openedFile(MemoryHost& host, Access access) {
  return host.openFile("C:\\DIR\\FILE.DAT", access, LinkRule::Follow).value;
}

// Each row makes one refused call on a newly filled drive, then checks both status codes and that
// the two files still hold their data.
TEST(MemoryHost, RefusesWhatMsDosRefuses) {
  const Refusal refusals[] = {
      {"open in a missing directory",
       [](MemoryHost& h) { return h.openFile("C:\\NONE\\A", Access::ReadOnly, {}).status; },
       DosStatus::failure(dos::kPathNotFound)},
      {"open a missing file",
       [](MemoryHost& h) { return h.openFile("C:\\DIR\\NONE", Access::ReadOnly, {}).status; },
       DosStatus::failure(dos::kFileNotFound)},
      {"open a directory",
       [](MemoryHost& h) { return h.openFile("C:\\DIR", Access::ReadOnly, {}).status; },
       DosStatus::failure(dos::kAccessDenied)},
      {"open a read-only file for writing",
       [](MemoryHost& h) { return h.openFile("C:\\DIR\\LOCKED", Access::ReadWrite, {}).status; },
       DosStatus::failure(dos::kAccessDenied)},
      {"create in a missing directory",
       [](MemoryHost& h) { return h.createFile("C:\\NONE\\A", {}); },
       DosStatus::failure(dos::kPathNotFound)},
      {"name another drive", [](MemoryHost& h) { return h.fullName("D:A").status; },
       DosStatus::failure(dos::kInvalidDrive)},
      {"read from a file open for writing",
       [](MemoryHost& h) {
         // Left unset, as a refused read puts nothing in it.
         char byte;
         return h.readFile(openedFile(h, Access::WriteOnly), &byte, 1).status;
       },
       DosStatus::failure(dos::kAccessDenied)},
      {"write to a file open for reading",
       [](MemoryHost& h) { return h.writeFile(openedFile(h, Access::ReadOnly), "x", 1).status; },
       DosStatus::failure(dos::kAccessDenied)},
      {"seek before the start",
       [](MemoryHost& h) {
         // The base is 0 from the start, so -1 lands below zero, the one range that seekFile
         // refuses.
         return h.seekFile(openedFile(h, Access::ReadOnly), -1, SeekFrom::Start).status;
       },
       DosStatus::failure(dos::kInvalidFunction)},
      {"read through a closed handle",
       [](MemoryHost& h) {
         int handle = openedFile(h, Access::ReadOnly);
         h.closeFile(handle);
         char byte;
         return h.readFile(handle, &byte, 1).status;
       },
       DosStatus::failure(dos::kInvalidHandle)},
      {"write through a closed handle",
       [](MemoryHost& h) {
         int handle = openedFile(h, Access::ReadWrite);
         h.closeFile(handle);
         return h.writeFile(handle, "x", 1).status;
       },
       DosStatus::failure(dos::kInvalidHandle)},
      {"seek through a closed handle",
       [](MemoryHost& h) {
         int handle = openedFile(h, Access::ReadOnly);
         h.closeFile(handle);
         // A seek from the end needs the file's size, so the handle has to be looked up before the
         // base is worked out.
         return h.seekFile(handle, 0, SeekFrom::End).status;
       },
       DosStatus::failure(dos::kInvalidHandle)},
      {"close twice",
       [](MemoryHost& h) {
         int handle = openedFile(h, Access::ReadOnly);
         h.closeFile(handle);
         // The second close is the one under test; the first has already taken the handle out of
         // the map.
         return h.closeFile(handle);
       },
       DosStatus::failure(dos::kInvalidHandle)},
      {"delete an open file",
       [](MemoryHost& h) {
         // The handle is left open on purpose. Read access is enough to block the deletion, which
         // compares names and not access.
         openedFile(h, Access::ReadOnly);
         return h.deleteFile("C:\\DIR\\FILE.DAT");
       },
       DosStatus{dos::kAccessDenied, dos::kSharingViolation}},
      {"delete a read-only file", [](MemoryHost& h) { return h.deleteFile("C:\\DIR\\LOCKED"); },
       DosStatus::failure(dos::kAccessDenied)},
      {"find a missing file", [](MemoryHost& h) { return h.findFile("C:\\DIR\\NONE"); },
       DosStatus::failure(dos::kNoMoreFiles)},
  };
  for (const Refusal& r : refusals) {
    // A new host for each row, so that a handle left open by one row cannot change the answer of
    // the next.
    MemoryHost host;
    host.addDirectory("C:\\DIR");
    host.addFile("C:\\DIR\\FILE.DAT", "data");
    host.addFile("C:\\DIR\\LOCKED", "kept", true);
    // A copy, not a reference, so that a change made by the call shows up in the comparison below.
    const MemoryHost::File file = host.files.at("C:\\DIR\\FILE.DAT");
    DosStatus got = r.call(host);
    EXPECT_EQ(got.code, r.expected.code) << r.label;
    // The extended code is compared as well, because the open-file row pairs access denied with a
    // sharing violation.
    EXPECT_EQ(got.extended, r.expected.extended) << r.label;
    EXPECT_EQ(host.fileData("C:\\DIR\\FILE.DAT"), file.data) << r.label;
    EXPECT_EQ(host.fileData("C:\\DIR\\LOCKED"), "kept") << r.label;
  }
}

// One handle runs through all the steps, and each step starts from the pointer the last one left,
// so their order matters.
TEST(MemoryHost, WritesReadsAndCutsAtThePointer) {
  MemoryHost host;
  host.addFile("C:\\F", "");
  int handle = host.openFile("C:\\F", Access::ReadWrite, LinkRule::Follow).value;
  EXPECT_EQ(host.writeFile(handle, "abcdef", 6).value, 6);
  EXPECT_EQ(host.seekFile(handle, 2, SeekFrom::Start).value, 2);
  char got[4] = {};
  // The write left the pointer at 6 and the seek took it back to 2, so exactly four bytes remain.
  EXPECT_EQ(host.readFile(handle, got, 4).value, 4);
  EXPECT_EQ(Bytes(got, 4), "cdef");
  // At the end of the file a read gives 0 bytes; that is how a caller learns there are no more.
  EXPECT_EQ(host.readFile(handle, got, 4).value, 0);
  // Six bytes less three puts the pointer at 3, where the next write cuts.
  EXPECT_EQ(host.seekFile(handle, -3, SeekFrom::End).value, 3);
  EXPECT_EQ(host.writeFile(handle, "", 0).value, 0);  // a write of no bytes cuts the file
  EXPECT_EQ(host.fileData("C:\\F"), "abc");
  // The cut left the pointer at 3, so two further on is 5, beyond the three bytes now held.
  EXPECT_EQ(host.seekFile(handle, 2, SeekFrom::Current).value, 5);
  EXPECT_EQ(host.writeFile(handle, "z", 1).value, 1);  // beyond the end: filled with zeros
  // The length is given because the text holds zeros: bytes 3 and 4 fill the gap and z lies at 5.
  EXPECT_EQ(host.fileData("C:\\F"), Bytes("abc\0\0z", 6));
  EXPECT_TRUE(host.closeFile(handle).ok());
  EXPECT_EQ(host.openHandles(), 0u);
}

struct PlacedWrite {
  const char* label;
  int64_t position;
  const char* bytes;
  // A Bytes rather than a C string, since the row beyond the end expects zeros in the middle.
  Bytes expected;
};

// The rows place a write against the end of a six-byte file: before it, across it, at it, past it,
// and over the whole file and on.
TEST(MemoryHost, AWriteReplacesWhatItCoversAndLengthensTheFile) {
  const PlacedWrite writes[] = {
      {"inside", 1, "XY", "aXYdef"},
      {"over the end", 4, "XYZ", "abcdXYZ"},
      {"at the end", 6, "XY", "abcdefXY"},
      {"beyond the end", 8, "XY", Bytes("abcdef\0\0XY", 10)},
      {"from the start past the end", 0, "ABCDEFGH", "ABCDEFGH"},
  };
  for (const PlacedWrite& w : writes) {
    MemoryHost host;
    host.addFile("C:\\F", "abcdef");
    int handle = host.openFile("C:\\F", Access::ReadWrite, LinkRule::Follow).value;
    EXPECT_EQ(host.seekFile(handle, w.position, SeekFrom::Start).value, w.position) << w.label;
    // strlen will do here, as none of the bytes written is a zero.
    auto count = static_cast<int32_t>(std::strlen(w.bytes));
    EXPECT_EQ(host.writeFile(handle, w.bytes, count).value, count) << w.label;
    // A seek of 0 from the current place reads the pointer without moving it. It must have
    // advanced by the bytes written: from 8 to 10 in the row beyond the end.
    EXPECT_EQ(host.seekFile(handle, 0, SeekFrom::Current).value, w.position + count) << w.label;
    EXPECT_EQ(host.fileData("C:\\F"), w.expected) << w.label;
  }
}

TEST(MemoryHost, TheClockIsSetOrAsked) {
  MemoryHost host;
  host.time = {1, 2, 3, 4};
  EXPECT_EQ(host.timeOfDay().second, 3);
  // Once set, the clock wins, though `time` still holds the earlier value.
  host.clock = [] { return TimeOfDay{23, 59, 58, 99}; };
  EXPECT_EQ(host.timeOfDay().hour, 23);
  EXPECT_EQ(host.timeOfDay().hundredths, 99);
}

TEST(MemoryHost, ExitThrowsTheStatusWithoutAHook) {
  MemoryHost host;
  // Key input is begun first, so that finding it inactive at the end shows that exitProcess ended
  // it.
  host.beginKeyInput();
  // With no hook set, exitProcess throws out of the lambda, and runToExit turns the exception back
  // into its status.
  EXPECT_EQ(runToExit(host, [](Host& h) { h.exitProcess(3); }), 3);
  EXPECT_EQ(host.exitStatus, 3);
  EXPECT_FALSE(host.keyInputActive);
}

}  // namespace
}  // namespace veldrix
