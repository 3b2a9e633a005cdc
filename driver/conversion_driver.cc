#include "driver/conversion_driver.h"

#include <optional>

#include "bmp/bmp_source.h"
#include "bmp/coded_rows.h"
#include "bmp/rle_rows.h"
#include "console/console.h"
#include "console/console_format.h"
#include "dos/dos_names.h"
#include "driver/command_line.h"
#include "driver/program_info.h"
#include "encoder/encode_totals.h"
#include "encoder/flag_difference_pass.h"
#include "encoder/flag_splitter.h"
#include "encoder/position_matcher.h"
#include "fileslots/file_slots.h"
#include "mag/mag_composer.h"
#include "mag/work_files.h"

namespace veldrix {

Bytes workDirectoryPrefix(const Bytes& tmp) {
  // Only the last byte is looked at, even when it is the second byte of a double-byte character.
  if (tmp.empty() || tmp.back() == '\\' || tmp.back() == ':') return tmp;
  return tmp + "\\";
}

Bytes userFieldFor(const Bytes& user) {
  return ((user.empty() ? Bytes("VELDRIX") : user) + Bytes(18, ' ')).substr(0, 18);
}

Bytes cutAtFirstDot(const Bytes& name) {
  // The last component is the end of the name, as the name rules split it off.
  size_t last = name.size() - parseDosName(name).last.size();
  size_t dot = name.find('.', last);
  return dot == Bytes::npos ? name : name.substr(0, dot);
}

namespace {

struct Run {
  Host& host;
  FileSlots slots;
  Console console;
  Bytes workPrefix;
  Bytes userField;
  ConversionOptions options;

  explicit Run(Host& h) : host(h), slots(h), console(h, slots) {}

  void progress(const char* pass) {
    console.printText(console.timeStamp());
    console.printText(pass);
    console.endLine();
  }

  void closingLine(int32_t fileSizeField, int32_t size) {
    console.printText(console.timeStamp());
    console.printText("  end (");
    console.printNumber(fileSizeField);
    console.printText("\x81\xA8");  // Shift-JIS arrow
    console.printNumber(size);
    console.printText("[");
    if (fileSizeField == 0) {
      // No ratio to a size field of 0: the field shows dashes and the run goes on.
      console.printText("  ---%] )");
      console.endLine();
    } else {
      console.printRatioField(ratioPercent(size, fileSizeField));
    }
  }

  void convert(const Bytes& answer, bool echo) {
    Bytes imageName = cutAtFirstDot(answer);
    if (echo) {
      console.printText("bmp-name:");
      console.printText(imageName);
      console.endLine();
    }
    std::optional<ImageGeometry> geometry = openBitmap(slots, imageName);
    if (!geometry) return;  // skipped without a word
    const bool decodedRows = !rowsReadInPlace(*geometry);
    createImageFiles(slots, workPrefix, imageName, decodedRows);
    EncodeTotals totals;
    progress("  make flag pic");
    // The rows of an RLE bitmap are decoded into a work file first, which the matcher reads.
    totals.pixelSize =
        matchPositions(slots, decodedRows ? decodeRleRows(slots, *geometry) : *geometry);
    progress("  xor flag");
    differenceFlags(slots, geometry->height, geometry->flagBytesPerRow);
    progress("  make flag_a flag_b");
    FlagSizes flags = splitFlags(slots, geometry->height, geometry->flagBytesPerRow);
    totals.flagASize = flags.flagASize;
    totals.flagBSize = flags.flagBSize;
    progress("  make mag");
    composeMag(slots, userField, *geometry, totals);
    slots.closeAll();
    removeWorkFiles(slots, workPrefix, decodedRows);
    closingLine(geometry->fileSizeField, outputSize(geometry->colourCount, totals));
  }
};

}  // namespace

void run(Host& host) {
  Run r(host);
  // The options are read before anything else: a usage error touches no file.
  CommandLine line = parseCommandLine(host.commandTail());
  if (!line.usageError.empty()) {
    host.writeErrorLine(line.usageError);
    host.exitProcess(kUsageErrorStatus);
  }
  // Asked for the usage text or the version: print it and end, touching no file.
  if (line.request != InfoRequest::None) {
    std::vector<Bytes> lines =
        line.request == InfoRequest::Help ? usageLines() : std::vector<Bytes>{versionLine()};
    for (const Bytes& text : lines) {
      r.console.printText(text);
      r.console.endLine();
    }
    r.console.endProgram();
  }
  r.options = line.options;
  Bytes name = normaliseCommandTail(line.nameTail);
  r.workPrefix = workDirectoryPrefix(r.console.environmentValue("TMP"));
  r.userField = userFieldFor(r.console.environmentValue("USER"));
  if (!name.empty()) {
    r.convert(name, true);
    r.console.endProgram();
  }
  for (;;) {
    Bytes answer = r.console.readAnswer("bmp-name:");
    if (answer.empty()) r.console.endProgram();
    r.convert(answer, false);
  }
}

}  // namespace veldrix
