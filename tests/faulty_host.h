// The memory host with failures for tests: any file-service call can be made to fail with any
// MS-DOS reason (by file, or by its place among all file-service calls), a write to accept only
// half its bytes, and the disk to fill after k bytes; every call of the file services is counted.
//
// A subclass of MemoryHost rather than a wrapper around one (as LevelDB's EnvWrapper is): the
// tests copy hosts by value (the state before a run, the run without a failure beside the run
// with one), and a subclass copies its memory drive with it. Each file service counts the call,
// checks the faults, and only then asks the memory host, so a failed call changes nothing.
#pragma once

#include <array>

#include "host/memory_host.h"

namespace veldrix {

class FaultyHost : public MemoryHost {
 public:
  using Op = FileService;

  // An injected failure: operation `op` on the file `name` (any file when empty) returns
  // `status`, after `skip` such calls have gone through.
  struct Fault {
    Op op;
    Bytes name;
    DosStatus status;
    int skip = 0;
  };

  // An injected failure by moment: the file-service call with this 1-based number (0: none)
  // returns `status`; with `shortWrite`, a write accepts only half the bytes asked instead.
  struct CallFault {
    size_t call = 0;
    DosStatus status;
    bool shortWrite = false;
  };

  // --- Set-up and inspection ---
  std::vector<Fault> faults;
  CallFault callFault;
  int64_t diskFree = -1;  // bytes that can still be written; -1 for no limit
  // Seeks, reads and writes (cuts included) that the memory drive carried out.
  int seeks = 0, reads = 0, writes = 0;
  // Every call of each file service, failed or not, counted by operation.
  std::array<int, 9> calls{};
  int callsOf(Op op) const { return calls[static_cast<size_t>(op)]; }
  int allCalls() const;
  std::vector<Op> fileCalls;  // the same calls, in order

  // --- Host: the file services ---
  DosResult<FullName> fullName(const Bytes& name) override;
  DosResult<int> openFile(const FullName& name, Access access, LinkRule links) override;
  DosStatus createFile(const FullName& name, LinkRule links) override;
  DosStatus closeFile(int handle) override;
  DosResult<int32_t> readFile(int handle, char* buffer, int32_t count) override;
  DosResult<int32_t> writeFile(int handle, const char* bytes, int32_t count) override;
  DosResult<int64_t> seekFile(int handle, int64_t offset, SeekFrom from) override;
  DosStatus deleteFile(const FullName& name) override;
  DosStatus findFile(const FullName& name) override;

 private:
  bool injected(Op op, const Bytes& name, DosStatus& status);
  Bytes nameOf(int handle) const;
};

}  // namespace veldrix
