// The contract of host.h's file services, stated once for every host: the memory host (the fault
// sweep and the web page run on it), the POSIX host and the Win32 host each instantiate it
// (host/memory_host_contract_test.cc, host/posix_host_contract_test.cc,
// host/win32_host_contract_test.cc). What only one host does (links, long paths, the listing of
// a directory, device names, a full disk) stays in that host's own tests.
//
// Each host comes with a place of its own, a class that the suite is instantiated with:
//
//   struct Place {
//     Place();                 // a fresh host over an empty directory, its current directory
//     Host& host();
//     Bytes nameOf(const Bytes& component);     // the absolute MS-DOS name of an entry in it
//     void makeDirectory(const Bytes& component);  // a directory in it (an upper-case name)
//     void makeReadOnly(const Bytes& component);   // its file made read-only (upper case)
//     char missingDrive();     // a drive letter that names no drive
//   };
//
// Everything else is made through the host itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "dos/dos_names.h"
#include "host/host.h"

namespace veldrix {

template <typename Place>
class HostContract : public ::testing::Test {
 public:
  HostContract() : place_(std::make_unique<Place>()) {}

  // A fresh place instead of the one the test started with.
  void restart() {
    place_.reset();
    place_ = std::make_unique<Place>();
  }
  Place& place() { return *place_; }
  Host& host() { return place_->host(); }

  // The full name of an entry of the directory, as the host forms it.
  FullName name(const Bytes& component) {
    DosResult<FullName> full = host().fullName(place_->nameOf(component));
    EXPECT_TRUE(full.ok()) << component;
    return full.value;
  }
  // A handle of the entry opened with `access`, or -1.
  int open(const Bytes& component, Access access) {
    DosResult<int> opened = host().openFile(name(component), access, LinkRule::Follow);
    EXPECT_TRUE(opened.ok()) << component << ": " << opened.status.code;
    return opened.ok() ? opened.value : -1;
  }
  // A file of the directory that holds `bytes`, made through the host.
  void makeFile(const Bytes& component, const Bytes& bytes) {
    EXPECT_TRUE(host().createFile(name(component), LinkRule::Follow).ok()) << component;
    int handle = open(component, Access::ReadWrite);
    const auto count = static_cast<int32_t>(bytes.size());
    if (count > 0) {
      EXPECT_EQ(host().writeFile(handle, bytes.data(), count).value, count) << component;
    }
    EXPECT_TRUE(host().closeFile(handle).ok()) << component;
  }
  // What the file holds, read through the host; "(none)" when it does not open.
  Bytes contentsOf(const Bytes& component) {
    DosResult<int> opened = host().openFile(name(component), Access::ReadOnly, LinkRule::Follow);
    if (!opened.ok()) return "(none)";
    char buffer[256];
    DosResult<int32_t> got = host().readFile(opened.value, buffer, sizeof buffer);
    host().closeFile(opened.value);
    return Bytes(buffer, static_cast<size_t>(got.value));
  }
  int64_t pointerOf(int handle) { return host().seekFile(handle, 0, SeekFrom::Current).value; }
  int64_t lengthOf(int handle) {
    const int64_t here = pointerOf(handle);
    const int64_t end = host().seekFile(handle, 0, SeekFrom::End).value;
    host().seekFile(handle, here, SeekFrom::Start);
    return end;
  }

 private:
  std::unique_ptr<Place> place_;
};

TYPED_TEST_SUITE_P(HostContract);

inline void expectStatus(const DosStatus& got, const DosStatus& expected, const char* label) {
  EXPECT_EQ(got.code, expected.code) << label;
  EXPECT_EQ(got.extended, expected.extended) << label;
}

// --- Names ---

TYPED_TEST_P(HostContract, FullNamesAreFormedFromTheCurrentDirectoryWithoutTheDisk) {
  Host& host = this->host();
  const DosResult<FullName> absolute = host.fullName(this->place().nameOf("Data.Bin"));
  ASSERT_TRUE(absolute.ok());
  EXPECT_EQ(absolute.value.text, upperCaseName(this->place().nameOf("DATA.BIN")));
  EXPECT_EQ(absolute.value.text.substr(1, 2), ":\\");
  // The spelling as given travels beside the upper-case text.
  EXPECT_EQ(absolute.value.given.back(), "Data.Bin");
  for (const Bytes relative :
       {"data.bin", ".\\DATA.BIN", "NONE\\..\\Data.Bin", "NONE/../DATA.BIN"}) {
    const DosResult<FullName> full = host.fullName(relative);
    EXPECT_TRUE(full.ok()) << relative;
    EXPECT_EQ(full.value.text, absolute.value.text) << relative;
  }
  // A directory that is not there is named all the same; only the file services look.
  EXPECT_EQ(host.fullName("NONE\\X.BIN").value.text,
            upperCaseName(this->place().nameOf("NONE\\X.BIN")));
}

TYPED_TEST_P(HostContract, ADriveThatDoesNotExistIsAnInvalidDrive) {
  const char drive = this->place().missingDrive();
  for (const Bytes tail : {":X.BIN", ":\\X.BIN"}) {
    expectStatus(this->host().fullName(Bytes(1, drive) + tail).status,
                 DosStatus::failure(dos::kInvalidDrive), tail.c_str());
  }
}

TYPED_TEST_P(HostContract, NamesAreFoundWithoutRegardToCase) {
  Host& host = this->host();
  ASSERT_TRUE(host.createFile(this->name("new.dat"), LinkRule::Follow).ok());
  EXPECT_TRUE(host.findFile(this->name("NEW.DAT")).ok());
  int handle = this->open("New.Dat", Access::ReadWrite);
  EXPECT_EQ(host.writeFile(handle, "abc", 3).value, 3);
  EXPECT_TRUE(host.closeFile(handle).ok());
  EXPECT_EQ(this->contentsOf("nEW.dAT"), "abc");
  EXPECT_TRUE(host.deleteFile(this->name("NeW.dat")).ok());
  EXPECT_EQ(this->contentsOf("NEW.DAT"), "(none)");
}

// --- Creating, opening, closing ---

TYPED_TEST_P(HostContract, ACreatedFileIsEmptyAndNotLeftOpen) {
  Host& host = this->host();
  ASSERT_TRUE(host.createFile(this->name("NEW.DAT"), LinkRule::Follow).ok());
  EXPECT_TRUE(host.findFile(this->name("NEW.DAT")).ok());
  EXPECT_EQ(this->contentsOf("NEW.DAT"), "");
  // No handle of it is held: it can be removed at once.
  EXPECT_TRUE(host.deleteFile(this->name("NEW.DAT")).ok());
}

TYPED_TEST_P(HostContract, CreatingAFileThatIsThereLeavesItAsItIs) {
  this->makeFile("OLD.DAT", "kept");
  EXPECT_TRUE(this->host().createFile(this->name("OLD.DAT"), LinkRule::Follow).ok());
  EXPECT_EQ(this->contentsOf("OLD.DAT"), "kept");
}

// Hosts differ in what the creation answers (MS-DOS refuses it; a host that leaves the decision
// to the open that follows accepts it); all of them leave the directory as it is.
TYPED_TEST_P(HostContract, CreatingTheNameOfADirectoryMakesNoFile) {
  this->place().makeDirectory("SUB");
  const DosStatus created = this->host().createFile(this->name("SUB"), LinkRule::Follow);
  EXPECT_TRUE(created.ok() || created.code == dos::kAccessDenied) << created.code;
  expectStatus(this->host().findFile(this->name("SUB")), DosStatus::failure(dos::kNoMoreFiles),
               "find");
  expectStatus(this->host().openFile(this->name("SUB"), Access::ReadOnly, LinkRule::Follow).status,
               DosStatus::failure(dos::kAccessDenied), "open");
}

TYPED_TEST_P(HostContract, OpeningNeitherCutsNorMovesAnythingAndEachHandleHasItsOwnPointer) {
  Host& host = this->host();
  this->makeFile("DATA.BIN", "abcdef");
  int writer = this->open("DATA.BIN", Access::WriteOnly);
  int reader = this->open("DATA.BIN", Access::ReadOnly);
  EXPECT_NE(writer, reader);
  EXPECT_EQ(this->pointerOf(writer), 0);
  EXPECT_EQ(this->lengthOf(writer), 6);
  EXPECT_EQ(host.writeFile(writer, "XY", 2).value, 2);
  // The other handle sees the write at once, from its own pointer.
  char got[8] = {};
  EXPECT_EQ(host.readFile(reader, got, 3).value, 3);
  EXPECT_EQ(Bytes(got, 3), "XYc");
  EXPECT_EQ(this->pointerOf(writer), 2);
  EXPECT_EQ(this->pointerOf(reader), 3);
  EXPECT_TRUE(host.closeFile(writer).ok());
  EXPECT_TRUE(host.closeFile(reader).ok());
  EXPECT_EQ(this->contentsOf("DATA.BIN"), "XYcdef");
}

TYPED_TEST_P(HostContract, AReadOnlyFileIsReadAndFoundButNeitherWrittenNorRemoved) {
  this->makeFile("LOCKED", "kept");
  this->place().makeReadOnly("LOCKED");
  EXPECT_EQ(this->contentsOf("LOCKED"), "kept");
  EXPECT_TRUE(this->host().findFile(this->name("LOCKED")).ok());
  // The refusals are in the table of RefusesWhatMsDosRefuses.
}

// --- Reading and writing at the pointer ---

TYPED_TEST_P(HostContract, WritesAndReadsAtThePointer) {
  Host& host = this->host();
  this->makeFile("DATA.BIN", "");
  int handle = this->open("DATA.BIN", Access::ReadWrite);
  EXPECT_EQ(host.writeFile(handle, "abcdef", 6).value, 6);
  EXPECT_EQ(this->pointerOf(handle), 6);
  EXPECT_EQ(host.seekFile(handle, 2, SeekFrom::Start).value, 2);
  char got[8] = {};
  EXPECT_EQ(host.readFile(handle, got, 3).value, 3);
  EXPECT_EQ(Bytes(got, 3), "cde");
  // Fewer bytes than asked at the end, then none: neither is an error.
  DosResult<int32_t> last = host.readFile(handle, got, 8);
  EXPECT_TRUE(last.ok());
  EXPECT_EQ(last.value, 1);
  EXPECT_EQ(got[0], 'f');
  DosResult<int32_t> none = host.readFile(handle, got, 8);
  EXPECT_TRUE(none.ok());
  EXPECT_EQ(none.value, 0);
  EXPECT_EQ(this->pointerOf(handle), 6);
  EXPECT_TRUE(host.closeFile(handle).ok());
  // What was written is there for the next open.
  EXPECT_EQ(this->contentsOf("DATA.BIN"), "abcdef");
}

struct PlacedWrite {
  const char* label;
  int64_t position;
  Bytes bytes;  // empty: a write of nothing, which cuts the file at the pointer
  Bytes expected;
};

TYPED_TEST_P(HostContract, AWriteReplacesWhatItCoversAndAWriteOfNothingCutsAtThePointer) {
  const PlacedWrite writes[] = {
      {"inside", 1, "XY", "aXYdef"},
      {"over the end", 4, "XYZ", "abcdXYZ"},
      {"at the end", 6, "XY", "abcdefXY"},
      {"beyond the end, after zeros", 8, "XY", Bytes("abcdef\0\0XY", 10)},
      {"from the start past the end", 0, "ABCDEFGH", "ABCDEFGH"},
      {"nothing, at the start", 0, "", ""},
      {"nothing, inside", 4, "", "abcd"},
      {"nothing, at the end", 6, "", "abcdef"},
      {"nothing, beyond the end: lengthened with zeros", 8, "", Bytes("abcdef\0\0", 8)},
  };
  for (const PlacedWrite& w : writes) {
    this->restart();
    Host& host = this->host();
    this->makeFile("DATA.BIN", "abcdef");
    int handle = this->open("DATA.BIN", Access::ReadWrite);
    EXPECT_EQ(host.seekFile(handle, w.position, SeekFrom::Start).value, w.position) << w.label;
    const auto count = static_cast<int32_t>(w.bytes.size());
    DosResult<int32_t> written =
        host.writeFile(handle, count > 0 ? w.bytes.data() : nullptr, count);
    EXPECT_TRUE(written.ok()) << w.label;
    EXPECT_EQ(written.value, count) << w.label;
    EXPECT_EQ(this->pointerOf(handle), w.position + count) << w.label;
    EXPECT_EQ(this->lengthOf(handle), static_cast<int64_t>(w.expected.size())) << w.label;
    EXPECT_TRUE(host.closeFile(handle).ok()) << w.label;
    EXPECT_EQ(this->contentsOf("DATA.BIN"), w.expected) << w.label;
  }
}

struct Transfer {
  const char* label;
  Access access;
  int32_t (*call)(Host& host, int handle);  // the transfer, which must fail: the bytes it moved
};

// A transfer that the handle's access does not allow fails, moves no byte and leaves the file
// and the pointer as they were. MS-DOS's reason is kAccessDenied; a host may give the reason
// its system gives (the POSIX host: kInvalidHandle, kInvalidFunction for the cut). FileSlots
// reports every reason of a failed transfer alike, but a critical one.
TYPED_TEST_P(HostContract, ATransferTheAccessDoesNotAllowMovesNothing) {
  const Transfer transfers[] = {
      {"read from a file open for writing", Access::WriteOnly,
       [](Host& host, int handle) {
         char got[4] = {};
         DosResult<int32_t> read = host.readFile(handle, got, 4);
         EXPECT_FALSE(read.ok());
         EXPECT_NE(read.status.code, dos::kFailedOnCritical);
         return read.value;
       }},
      {"write to a file open for reading", Access::ReadOnly,
       [](Host& host, int handle) {
         DosResult<int32_t> written = host.writeFile(handle, "xy", 2);
         EXPECT_FALSE(written.ok());
         EXPECT_NE(written.status.code, dos::kFailedOnCritical);
         return written.value;
       }},
      {"cut a file open for reading", Access::ReadOnly,
       [](Host& host, int handle) {
         DosResult<int32_t> cut = host.writeFile(handle, nullptr, 0);
         EXPECT_FALSE(cut.ok());
         EXPECT_NE(cut.status.code, dos::kFailedOnCritical);
         return cut.value;
       }},
  };
  for (const Transfer& t : transfers) {
    this->restart();
    this->makeFile("DATA.BIN", "abcdef");
    int handle = this->open("DATA.BIN", t.access);
    ASSERT_EQ(this->host().seekFile(handle, 2, SeekFrom::Start).value, 2) << t.label;
    EXPECT_EQ(t.call(this->host(), handle), 0) << t.label;
    EXPECT_EQ(this->pointerOf(handle), 2) << t.label;
    EXPECT_TRUE(this->host().closeFile(handle).ok()) << t.label;
    EXPECT_EQ(this->contentsOf("DATA.BIN"), "abcdef") << t.label;
  }
}

// --- Moving the pointer ---

struct Seek {
  const char* label;
  int64_t offset;
  SeekFrom from;
  int64_t expected;  // the new pointer, from the pointer 4 of a file of 10 bytes
};

TYPED_TEST_P(HostContract, SeeksFromEachOriginAndBeyondTheEnd) {
  const Seek seeks[] = {
      {"from the start", 7, SeekFrom::Start, 7},
      {"to the start", 0, SeekFrom::Start, 0},
      {"forward from the pointer", 3, SeekFrom::Current, 7},
      {"back from the pointer", -4, SeekFrom::Current, 0},
      {"where the pointer is", 0, SeekFrom::Current, 4},
      {"to the end: the length", 0, SeekFrom::End, 10},
      {"back from the end", -3, SeekFrom::End, 7},
      {"beyond the end", 6, SeekFrom::End, 16},
      {"beyond the end from the start", 100, SeekFrom::Start, 100},
  };
  Host& host = this->host();
  this->makeFile("DATA.BIN", "0123456789");
  int handle = this->open("DATA.BIN", Access::ReadOnly);
  for (const Seek& s : seeks) {
    ASSERT_EQ(host.seekFile(handle, 4, SeekFrom::Start).value, 4);
    DosResult<int64_t> moved = host.seekFile(handle, s.offset, s.from);
    EXPECT_TRUE(moved.ok()) << s.label;
    EXPECT_EQ(moved.value, s.expected) << s.label;
    EXPECT_EQ(this->pointerOf(handle), s.expected) << s.label;
  }
  // A pointer beyond the end lengthens nothing, and reads nothing.
  char got[4];
  EXPECT_EQ(host.readFile(handle, got, 4).value, 0);
  EXPECT_EQ(host.seekFile(handle, 0, SeekFrom::End).value, 10);
  // Before the start is refused, and the pointer stays where it was.
  for (const Seek& s : {Seek{"before the start", -1, SeekFrom::Start, 4},
                        Seek{"back past the start", -5, SeekFrom::Current, 4},
                        Seek{"back from the end past the start", -11, SeekFrom::End, 4}}) {
    ASSERT_EQ(host.seekFile(handle, 4, SeekFrom::Start).value, 4);
    expectStatus(host.seekFile(handle, s.offset, s.from).status,
                 DosStatus::failure(dos::kInvalidFunction), s.label);
    EXPECT_EQ(this->pointerOf(handle), s.expected) << s.label;
  }
  EXPECT_TRUE(host.closeFile(handle).ok());
}

// --- Removing and looking for files ---

TYPED_TEST_P(HostContract, ARemovedFileIsGoneAndItsNameFree) {
  Host& host = this->host();
  this->makeFile("DATA.BIN", "old");
  ASSERT_TRUE(host.deleteFile(this->name("DATA.BIN")).ok());
  const DosStatus found = host.findFile(this->name("DATA.BIN"));
  EXPECT_FALSE(found.ok());
  expectStatus(host.openFile(this->name("DATA.BIN"), Access::ReadOnly, LinkRule::Follow).status,
               DosStatus::failure(dos::kFileNotFound), "open");
  expectStatus(host.deleteFile(this->name("DATA.BIN")), DosStatus::failure(dos::kFileNotFound),
               "delete again");
  ASSERT_TRUE(host.createFile(this->name("DATA.BIN"), LinkRule::Follow).ok());
  EXPECT_EQ(this->contentsOf("DATA.BIN"), "");
}

// A name with no file is reported missing by one of the two reasons MS-DOS gives a search that
// finds nothing; FileSlots gives both the same failure ("File not found").
TYPED_TEST_P(HostContract, AMissingFileIsNotFound) {
  this->makeFile("OTHER.BIN", "");
  const DosStatus found = this->host().findFile(this->name("NONE.BIN"));
  EXPECT_TRUE(found.code == dos::kFileNotFound || found.code == dos::kNoMoreFiles) << found.code;
  EXPECT_EQ(found.extended, found.code);
}

TYPED_TEST_P(HostContract, OnlyAFileOpenOnceByItsNameHasNoOtherName) {
  Host& host = this->host();
  this->makeFile("DATA.BIN", "data");
  int first = this->open("DATA.BIN", Access::WriteOnly);
  EXPECT_TRUE(host.hasNoOtherName(first));
  int second = this->open("DATA.BIN", Access::ReadOnly);
  EXPECT_FALSE(host.hasNoOtherName(first));
  EXPECT_FALSE(host.hasNoOtherName(second));
  EXPECT_TRUE(host.closeFile(second).ok());
  EXPECT_TRUE(host.hasNoOtherName(first));
  EXPECT_TRUE(host.closeFile(first).ok());
  EXPECT_FALSE(host.hasNoOtherName(first));  // a closed handle names nothing
}

// --- Refusals ---

TYPED_TEST_P(HostContract, RefusesWhatMsDosRefuses) {
  using Test = TestFixture;
  struct Refusal {
    const char* label;
    DosStatus (*call)(Test& t);
    DosStatus expected;
  };
  const DosStatus kNotFound = DosStatus::failure(dos::kFileNotFound);
  const DosStatus kNoPath = DosStatus::failure(dos::kPathNotFound);
  const DosStatus kDenied = DosStatus::failure(dos::kAccessDenied);
  const DosStatus kBadHandle = DosStatus::failure(dos::kInvalidHandle);
  const Refusal refusals[] = {
      {"open a missing file",
       [](Test& t) {
         return t.host().openFile(t.name("NONE.BIN"), Access::ReadOnly, LinkRule::Follow).status;
       },
       kNotFound},
      {"open in a missing directory",
       [](Test& t) {
         return t.host().openFile(t.name("NONE\\A.BIN"), Access::ReadOnly, LinkRule::Follow).status;
       },
       kNoPath},
      {"open a directory",
       [](Test& t) {
         return t.host().openFile(t.name("SUB"), Access::ReadOnly, LinkRule::Follow).status;
       },
       kDenied},
      {"open a directory for writing",
       [](Test& t) {
         return t.host().openFile(t.name("SUB"), Access::ReadWrite, LinkRule::Follow).status;
       },
       kDenied},
      {"open a read-only file for reading and writing",
       [](Test& t) {
         return t.host().openFile(t.name("LOCKED"), Access::ReadWrite, LinkRule::Follow).status;
       },
       kDenied},
      {"open a read-only file for writing",
       [](Test& t) {
         return t.host().openFile(t.name("LOCKED"), Access::WriteOnly, LinkRule::Follow).status;
       },
       kDenied},
      {"create in a missing directory",
       [](Test& t) { return t.host().createFile(t.name("NONE\\A.BIN"), LinkRule::Follow); },
       kNoPath},
      {"read through a closed handle",
       [](Test& t) {
         int handle = t.open("FILE.DAT", Access::ReadOnly);
         t.host().closeFile(handle);
         char byte;
         return t.host().readFile(handle, &byte, 1).status;
       },
       kBadHandle},
      {"write through a closed handle",
       [](Test& t) {
         int handle = t.open("FILE.DAT", Access::ReadWrite);
         t.host().closeFile(handle);
         return t.host().writeFile(handle, "x", 1).status;
       },
       kBadHandle},
      {"seek through a closed handle",
       [](Test& t) {
         int handle = t.open("FILE.DAT", Access::ReadOnly);
         t.host().closeFile(handle);
         return t.host().seekFile(handle, 0, SeekFrom::End).status;
       },
       kBadHandle},
      {"close twice",
       [](Test& t) {
         int handle = t.open("FILE.DAT", Access::ReadOnly);
         t.host().closeFile(handle);
         return t.host().closeFile(handle);
       },
       kBadHandle},
      {"delete a missing file", [](Test& t) { return t.host().deleteFile(t.name("NONE.BIN")); },
       kNotFound},
      {"delete in a missing directory",
       [](Test& t) { return t.host().deleteFile(t.name("NONE\\A.BIN")); }, kNoPath},
      {"delete a directory", [](Test& t) { return t.host().deleteFile(t.name("SUB")); }, kDenied},
      {"delete a read-only file", [](Test& t) { return t.host().deleteFile(t.name("LOCKED")); },
       kDenied},
      {"delete an open file",
       [](Test& t) {
         t.open("FILE.DAT", Access::ReadOnly);
         return t.host().deleteFile(t.name("FILE.DAT"));
       },
       DosStatus{dos::kAccessDenied, dos::kSharingViolation}},
      {"find in a missing directory",
       [](Test& t) { return t.host().findFile(t.name("NONE\\A.BIN")); }, kNoPath},
      {"find a directory", [](Test& t) { return t.host().findFile(t.name("SUB")); },
       DosStatus::failure(dos::kNoMoreFiles)},
  };
  for (const Refusal& r : refusals) {
    this->restart();
    this->place().makeDirectory("SUB");
    this->makeFile("FILE.DAT", "data");
    this->makeFile("LOCKED", "kept");
    this->place().makeReadOnly("LOCKED");
    expectStatus(r.call(*this), r.expected, r.label);
    // Nothing of the directory changed.
    EXPECT_EQ(this->contentsOf("FILE.DAT"), "data") << r.label;
    EXPECT_EQ(this->contentsOf("LOCKED"), "kept") << r.label;
    expectStatus(this->host().findFile(this->name("SUB")), DosStatus::failure(dos::kNoMoreFiles),
                 r.label);
    expectStatus(this->host().findFile(this->name("NONE\\A.BIN")), kNoPath, r.label);
  }
}

REGISTER_TYPED_TEST_SUITE_P(HostContract, FullNamesAreFormedFromTheCurrentDirectoryWithoutTheDisk,
                            ADriveThatDoesNotExistIsAnInvalidDrive,
                            NamesAreFoundWithoutRegardToCase, ACreatedFileIsEmptyAndNotLeftOpen,
                            CreatingAFileThatIsThereLeavesItAsItIs,
                            CreatingTheNameOfADirectoryMakesNoFile,
                            OpeningNeitherCutsNorMovesAnythingAndEachHandleHasItsOwnPointer,
                            AReadOnlyFileIsReadAndFoundButNeitherWrittenNorRemoved,
                            WritesAndReadsAtThePointer,
                            AWriteReplacesWhatItCoversAndAWriteOfNothingCutsAtThePointer,
                            ATransferTheAccessDoesNotAllowMovesNothing,
                            SeeksFromEachOriginAndBeyondTheEnd, ARemovedFileIsGoneAndItsNameFree,
                            AMissingFileIsNotFound, OnlyAFileOpenOnceByItsNameHasNoOtherName,
                            RefusesWhatMsDosRefuses);

}  // namespace veldrix
