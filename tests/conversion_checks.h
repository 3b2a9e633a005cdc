// One conversion on a FaultyHost ("veldrix pic", the work files in C:\WORK through TMP), and what
// must hold after every run of it, whatever failed on the way. The fault sweep and the fuzz
// targets share these.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/fake_run.h"
#include "tests/faulty_host.h"

namespace veldrix {

inline const Bytes kBitmapFile = "C:\\PIC.BMP";
inline const Bytes kMagFile = "C:\\PIC.MAG";
inline const Bytes kPngFile = "C:\\PIC.PNG";  // read when the bitmap is missing or empty
inline const Bytes kEchoLine = "bmp-name:PIC\r\n";

// A host ready to convert `bitmap` from the command line: the bitmap, the work directory, and
// a file beside each that no conversion may touch.
FaultyHost conversionHost(const Bytes& bitmap);

// The MAG file and the work files: the only files a conversion may change.
bool isConversionFile(const Bytes& fullName);
bool anyWorkFileLeft(const MemoryHost& host);

// The names of the files that are not the same (content, attribute, presence) on both hosts.
std::vector<Bytes> differingFiles(const MemoryHost& a, const MemoryHost& b);

// The first difference between the two hosts' files and directories outside the five above,
// or "" when there is none.
std::string changedBystander(const MemoryHost& before, const MemoryHost& after);

// The output of a run that ended in a failure report: the console lines before the report and
// the report's message. Nothing when the output does not end in exactly one report line.
struct ReportedFailure {
  Bytes linesBefore;
  Bytes message;
};
std::optional<ReportedFailure> onlyReport(const Bytes& output);

// A finished run: the host as the run left it, and how the run ended.
struct Ran {
  FaultyHost host;
  RunOutcome outcome;
};
inline Ran runOn(FaultyHost host) {
  RunOutcome outcome = runProgram(host);
  return {std::move(host), outcome};
}

// What a run on `initial` with an injected failure must show against the same run without it:
// no handle is left open, and either it ends as that run ends, to the last byte of every file
// (the failure did not matter), or in exactly one failure report, with one of `messages` when
// any are given, after a prefix of that run's console lines, no file changed but the MAG file
// and the work files, the MAG file absent or a prefix of that run's. "" when all this holds,
// else what does not.
std::string faultedRunProblem(const MemoryHost& initial, const Ran& clean, const Ran& faulted,
                              const std::vector<Bytes>& messages);

// The failures a file-service call of this kind can report: each of its MS-DOS reasons, every
// critical condition, and for a write a short write.
std::vector<FaultyHost::CallFault> failureKinds(FaultyHost::Op op);
std::string describe(FaultyHost::Op op, const FaultyHost::CallFault& fault);

// The messages a failure of that call may be reported with: the condition's own message for a
// critical condition, "Disk full" for a short write, and for a plain reason the ones the file
// layer gives a refused service of that kind.
std::vector<Bytes> reportedAs(FaultyHost::Op op, const FaultyHost::CallFault& fault);

}  // namespace veldrix
