/*
 * Supplies the failures to inject into a conversion and judges how each run with one of them
 * ended. failureKinds lists the faults for a kind of call, describe names one for a test's
 * messages, and reportedAs gives the messages that faultedRunProblem may then accept.
 * faultedRunProblem sets the faulted run against the initial host and the run without the failure,
 * with differingFiles and changedBystander for the files and onlyReport for the console text.
 * Problems come back as text, empty when there is none, so the caller decides how to fail.
 */
#include "tests/conversion_checks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

namespace veldrix {

namespace {

// These full names are compared exactly and hold only while TMP names C:\WORK, as conversionHost
// sets it.
const std::array<Bytes, 5> kWorkFiles = {"C:\\WORK\\VELDRIX.FLG", "C:\\WORK\\VELDRIX.PIC",
                                         "C:\\WORK\\VELDRIX.FLA", "C:\\WORK\\VELDRIX.FLB",
                                         "C:\\WORK\\VELDRIX.DEC"};

using Op = FaultyHost::Op;
using CallFault = FaultyHost::CallFault;

// The critical conditions a disk can report, with the message each must be reported with.
struct Condition {
  int extended;
  const char* message;
};
// failureKinds injects every row and reportedAs looks the message up by the extended code, so a
// condition added here is both tested and expected.
const Condition kConditions[] = {
    {dos::kWriteProtected, "Permission denied"},   {dos::kUnknownUnit, "Device unavailable"},
    {dos::kDriveNotReady, "Disk not ready"},       {dos::kDataError, "Device I/O error"},
    {dos::kSeekError, "Device I/O error"},         {dos::kUnknownMedia, "Disk-media error"},
    {dos::kSectorNotFound, "Device I/O error"},    {dos::kWriteFault, "Device fault"},
    {dos::kReadFault, "Device I/O error"},         {dos::kGeneralFailure, "Device I/O error"},
    {dos::kSharingViolation, "Permission denied"}, {dos::kLockViolation, "Permission denied"},
};

// The plain reasons each MS-DOS file service returns; an access denied may carry a sharing or
// lock violation, or for a creation a full directory, in its extended error.
std::vector<DosStatus> reasonsOf(Op op) {
  auto plain = [](std::initializer_list<int> codes) {
    std::vector<DosStatus> out;
    for (int code : codes) out.push_back(DosStatus::failure(code));
    return out;
  };
  auto plus = [](std::vector<DosStatus> out, std::initializer_list<DosStatus> more) {
    out.insert(out.end(), more);
    return out;
  };
  // These two share the code of a plain access denied and differ only in the extended error.
  const DosStatus sharing{dos::kAccessDenied, dos::kSharingViolation};
  const DosStatus locked{dos::kAccessDenied, dos::kLockViolation};
  // There is no default: a new Op without a case here gives an empty list, and failureKinds would
  // then offer only the critical conditions.
  switch (op) {
    case Op::FullName: return plain({dos::kFileNotFound, dos::kPathNotFound, dos::kInvalidDrive});
    case Op::Open:
      return plus(plain({dos::kInvalidFunction, dos::kFileNotFound, dos::kPathNotFound,
                         dos::kNoFreeHandle, dos::kAccessDenied}),
                  {sharing, locked});
    case Op::Create:
      return plus(
          plain({dos::kFileNotFound, dos::kPathNotFound, dos::kNoFreeHandle, dos::kAccessDenied}),
          {{dos::kAccessDenied, dos::kCannotMakeEntry}});
    case Op::Close: return plain({dos::kInvalidHandle});
    case Op::Read:
    case Op::Write: return plus(plain({dos::kAccessDenied, dos::kInvalidHandle}), {locked});
    case Op::Seek: return plain({dos::kInvalidFunction, dos::kInvalidHandle});
    case Op::Delete:
      return plus(plain({dos::kFileNotFound, dos::kPathNotFound, dos::kAccessDenied}), {sharing});
    case Op::Find: return plain({dos::kFileNotFound, dos::kPathNotFound, dos::kNoMoreFiles});
  }
  return {};
}

const char* opName(Op op) {
  switch (op) {
    case Op::FullName: return "full name";
    case Op::Open: return "open";
    case Op::Create: return "create";
    case Op::Close: return "close";
    case Op::Read: return "read";
    case Op::Write: return "write";
    case Op::Seek: return "seek";
    case Op::Delete: return "delete";
    case Op::Find: return "find";
  }
  return "?";
}

}  // namespace

FaultyHost conversionHost(const Bytes& bitmap) {
  FaultyHost host;
  // The command tail starts with the space after the program's name; PIC without an extension
  // leads to kBitmapFile.
  host.tail = " PIC";
  host.env = {"TMP=C:\\WORK"};
  host.addDirectory("C:\\WORK");
  host.addFile(kBitmapFile, bitmap);
  host.addFile("C:\\NOTES.TXT", "not to be touched");
  host.addFile("C:\\WORK\\OTHER.TMP", "nor this", true);
  return host;
}

// The bitmap and the PNG image are not among these, which is why faultedRunProblem has to allow
// for their probes itself.
bool isConversionFile(const Bytes& fullName) {
  return fullName == kMagFile ||
         std::find(kWorkFiles.begin(), kWorkFiles.end(), fullName) != kWorkFiles.end();
}

bool anyWorkFileLeft(const MemoryHost& host) {
  for (const Bytes& name : kWorkFiles) {
    if (host.hasFile(name)) return true;
  }
  return false;
}

std::vector<Bytes> differingFiles(const MemoryHost& a, const MemoryHost& b) {
  std::vector<Bytes> names;
  for (const auto& [name, file] : a.files) {
    auto other = b.files.find(name);
    if (other == b.files.end() || other->second.data != file.data ||
        other->second.readOnly != file.readOnly) {
      names.push_back(name);
    }
  }
  // The first loop has already compared the files present on both hosts, so only those missing
  // from a are added here and no name appears twice.
  for (const auto& [name, file] : b.files) {
    if (!a.files.count(name)) names.push_back(name);
  }
  return names;
}

std::string changedBystander(const MemoryHost& before, const MemoryHost& after) {
  if (before.directories != after.directories) return "the directories changed";
  for (const Bytes& name : differingFiles(before, after)) {
    if (!isConversionFile(name)) return name + " changed";
  }
  return "";
}

std::optional<ReportedFailure> onlyReport(const Bytes& output) {
  // The report: CR LF, the message, " in module VELDRIX  at address ", the address, CR LF.
  const Bytes middle = " in module VELDRIX  at address ";
  size_t at = output.find(middle);
  // A second occurrence means two reports, which is as wrong as none.
  if (at == Bytes::npos || output.find(middle, at + 1) != Bytes::npos) return std::nullopt;
  const Bytes address = output.substr(at + middle.size());
  // The address is nine characters and CR LF makes eleven, as in "12AB:0F00\r\n". Since the text
  // runs to the end of the output, anything printed after the report also fails this test.
  if (address.size() != 11 || address[4] != ':' || address.compare(9, 2, "\r\n") != 0) {
    return std::nullopt;
  }
  // The eight digits around the colon at index 4; lower-case hexadecimal is refused.
  for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) {
    if (!std::isxdigit(static_cast<unsigned char>(address[i])) || std::islower(address[i])) {
      return std::nullopt;
    }
  }
  // The last CR LF before the message belongs to the report, not to the lines before it. In
  // "bmp-name:PIC\r\n\r\nDisk full in module ..." at is 25 and start is 14: the first 14 bytes,
  // with their own CR LF, are linesBefore, and the 9 bytes from 16 are the message. An empty
  // message is no report.
  size_t start = output.rfind("\r\n", at);
  if (start == Bytes::npos || start + 2 == at) return std::nullopt;
  Bytes message = output.substr(start + 2, at - start - 2);
  if (message.find('\n') != Bytes::npos || message.find('\r') != Bytes::npos) return std::nullopt;
  return ReportedFailure{output.substr(0, start), message};
}

std::string faultedRunProblem(const MemoryHost& initial, const Ran& clean, const Ran& faulted,
                              const std::vector<Bytes>& messages) {
  // Checked before the comparison with the clean run, because a leaked handle is a problem even
  // when the output and the files agree.
  if (faulted.host.openHandles() != 0) return "a handle is left open";
  if (faulted.outcome.status == clean.outcome.status &&
      faulted.outcome.output == clean.outcome.output &&
      differingFiles(faulted.host, clean.host).empty()) {
    return "";  // the failure did not matter
  }
  // An empty bitmap is removed by its probe, and for a name without an extension the PNG
  // image's probe follows, which creates the missing file empty and removes it again: a failure
  // may come after the bitmap's removal, or leave the PNG image's empty file.
  const MemoryHost* before = &initial;
  const MemoryHost* after = &faulted.host;
  // Declared outside the branches because before and after may point to these copies until
  // changedBystander has run.
  MemoryHost withoutEmptyBitmap, withoutProbedPng;
  const auto bitmap = initial.files.find(kBitmapFile);
  // Only a bitmap that was empty from the start may vanish; the loss of any other is reported as a
  // changed bystander.
  if (bitmap != initial.files.end() && bitmap->second.data.empty()) {
    if (!faulted.host.hasFile(kBitmapFile)) {
      withoutEmptyBitmap = initial;
      withoutEmptyBitmap.files.erase(kBitmapFile);
      before = &withoutEmptyBitmap;
    }
    const auto png = faulted.host.files.find(kPngFile);
    // The PNG image is overlooked only if the run made it and it is still empty; one with content
    // counts as a change.
    if (!initial.hasFile(kPngFile) && png != faulted.host.files.end() && png->second.data.empty()) {
      withoutProbedPng = faulted.host;
      withoutProbedPng.files.erase(kPngFile);
      after = &withoutProbedPng;
    }
  }
  if (Bytes changed = changedBystander(*before, *after); !changed.empty()) return changed;
  if (faulted.outcome.status != 255) {
    return "status " + std::to_string(faulted.outcome.status) + " after: " + faulted.outcome.output;
  }
  std::optional<ReportedFailure> report = onlyReport(faulted.outcome.output);
  if (!report) return "not one failure report at the end: " + faulted.outcome.output;
  Bytes cleanLines = clean.outcome.output;
  // The run without the failure may itself end in a report, for instance on a bad bitmap. Its
  // report is cut off, so that only console lines are compared.
  if (std::optional<ReportedFailure> cleanReport = onlyReport(cleanLines)) {
    cleanLines = cleanReport->linesBefore;
  }
  // compare stops at the end of cleanLines, so a faulted run with more lines than the clean one is
  // unequal here too.
  if (cleanLines.compare(0, report->linesBefore.size(), report->linesBefore) != 0) {
    return "console lines that the run without the failure does not print: " +
           faulted.outcome.output;
  }
  if (!messages.empty() &&
      std::find(messages.begin(), messages.end(), report->message) == messages.end()) {
    return "the wrong reason: " + report->message;
  }
  // An absent MAG file is accepted, and so is an empty one where the clean run has the file, since
  // no bytes are a prefix of anything.
  if (faulted.host.hasFile(kMagFile)) {
    const Bytes& mag = faulted.host.files.at(kMagFile).data;
    if (!clean.host.hasFile(kMagFile)) return "a MAG file where the run without failure has none";
    const Bytes& whole = clean.host.files.at(kMagFile).data;
    if (whole.compare(0, mag.size(), mag) != 0 || mag.size() > whole.size()) {
      return "the MAG file is no prefix of the one the run without failure writes";
    }
  }
  return "";
}

std::vector<CallFault> failureKinds(Op op) {
  std::vector<CallFault> kinds;
  // The call number stays 0 in each entry, to be set to the call that is to fail. A write gives 3
  // plain reasons, 12 critical conditions and the short write, 16 in all; a close gives 1 and 12.
  for (const DosStatus& reason : reasonsOf(op)) kinds.push_back({0, reason, false});
  for (const Condition& c : kConditions) {
    kinds.push_back({0, DosStatus::critical(c.extended), false});
  }
  // A short write carries a default status, so describe and reportedAs must look at shortWrite
  // before they read the status.
  if (op == Op::Write) kinds.push_back({0, {}, true});
  return kinds;
}

// Gives for example "call 7 (write): short write"; a plain reason shows its code and extended
// error with a slash between them.
std::string describe(Op op, const CallFault& fault) {
  std::string text = "call " + std::to_string(fault.call) + " (" + opName(op) + "): ";
  if (fault.shortWrite) return text + "short write";
  if (fault.status.code == dos::kFailedOnCritical) {
    return text + "critical condition " + std::to_string(fault.status.extended);
  }
  return text + "reason " + std::to_string(fault.status.code) + "/" +
         std::to_string(fault.status.extended);
}

std::vector<Bytes> reportedAs(Op op, const CallFault& fault) {
  if (fault.shortWrite) return {"Disk full"};
  if (fault.status.code == dos::kFailedOnCritical) {
    // An extended code that is not in the table drops through to the messages for plain reasons
    // below.
    for (const Condition& c : kConditions) {
      if (c.extended == fault.status.extended) return {c.message};
    }
  }
  // A refused service is reported with the reason the file layer gives it where it was asked;
  // an open may also go on with weaker access or by creating the file, and meet its failure in
  // a later call. The cut to 0 bytes when an output file is closed is part of the closing.
  switch (op) {
    case Op::FullName: return {"Bad file name", "Device unavailable", "Path not found"};
    case Op::Open:
    case Op::Create:
      return {"File not found", "Path not found", "Too many files", "Path/File access error",
              "Permission denied"};
    case Op::Close:
    case Op::Read:
    case Op::Write: return {"Path/File access error", "Permission denied"};
    case Op::Seek: return {"Bad record number", "Path/File access error"};
    case Op::Delete: return {"Path/File access error", "File not found"};
    case Op::Find: return {"File not found"};
  }
  return {};
}

}  // namespace veldrix
