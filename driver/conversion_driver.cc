#include "driver/conversion_driver.h"

#include <optional>

#include "bmp/bmp_source.h"
#include "bmp/coded_rows.h"
#include "bmp/decoded_rows.h"
#include "bmp/png_source.h"
#include "console/console.h"
#include "console/console_format.h"
#include "dos/dos_names.h"
#include "driver/command_line.h"
#include "driver/conversion_observer.h"
#include "driver/program_info.h"
#include "encoder/encode_totals.h"
#include "encoder/flag_difference_pass.h"
#include "encoder/flag_splitter.h"
#include "encoder/mag_composer.h"
#include "encoder/position_matcher.h"
#include "encoder/work_files.h"
#include "encoder/work_slots.h"
#include "fileslots/file_slots.h"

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

PictureFile pictureFileOf(const Bytes& name) {
  const Bytes last = name.substr(name.size() - parseDosName(name).last.size());
  const size_t dot = last.rfind('.');
  if (dot == Bytes::npos || dot + 1 == last.size()) return PictureFile::BitmapElsePng;
  Bytes extension = last.substr(dot + 1);
  // "." is never the second byte of a double-byte character, nor are the letters right after
  // it, so the extension "PNG" is three single bytes.
  for (char& c : extension) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return extension == "PNG" ? PictureFile::Png : PictureFile::Bitmap;
}

namespace {

struct Run {
  Host& host;
  ConversionObserver& observer;
  FileSlots slots;
  Console console;
  Bytes workPrefix;
  Bytes userField;
  ConversionOptions options;

  Run(Host& h, ConversionObserver& o) : host(h), observer(o), slots(h), console(h, slots) {}

  void progress(const char* text, Pass pass) {
    console.printText(console.timeStamp());
    console.printText(text);
    console.endLine();
    observer.passStarted(pass);
  }

  // The line of a picture reduced from `from` colours to `to`, in the closing line's manner.
  void reductionLine(int32_t from, int to) {
    console.printText(console.timeStamp());
    console.printText("  reduce colours (");
    console.printNumber(from);
    console.printText("\x81\xA8");  // Shift-JIS arrow
    console.printNumber(to);
    console.printText(")");
    console.endLine();
    observer.coloursReduced(from, to);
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
    std::optional<ImageGeometry> geometry = openPicture(answer, imageName);
    if (!geometry) return;
    convertPicture(imageName, *geometry);
  }

  // Opens the picture that the answer names (pictureFileOf), telling the observer which file is
  // read; nullopt when it is skipped.
  std::optional<ImageGeometry> openPicture(const Bytes& answer, const Bytes& imageName) {
    const PictureFile file = pictureFileOf(answer);
    const int target = options.colours;  // 16 or 256: the MAG file's colours
    SkipReason skip = SkipReason::None;
    std::optional<ImageGeometry> geometry;
    if (file == PictureFile::Png) {
      observer.imageStarted(imageName, pngFileName(imageName));
      geometry = openPng(slots, kBitmapSlot, imageName, &skip, target, options.dither);
    } else {
      observer.imageStarted(imageName, bitmapFileName(imageName));
      geometry = openBitmap(slots, kBitmapSlot, imageName, &skip, target, options.dither);
      if (!geometry && skip == SkipReason::Empty && file == PictureFile::BitmapElsePng) {
        // No bitmap and no extension: the PNG image of that name.
        observer.bitmapMissing(pngFileName(imageName));
        geometry = openPng(slots, kBitmapSlot, imageName, &skip, target, options.dither);
      }
    }
    if (!geometry) observer.imageSkipped(skip);  // skipped without a word on the console
    return geometry;
  }

  void convertPicture(const Bytes& imageName, const ImageGeometry& geometry) {
    const bool decodedRows = rowsDecodedFirst(geometry);
    createImageFiles(slots, workPrefix, imageName, decodedRows);
    EncodeTotals totals;
    if (geometry.reduced) reductionLine(geometry.pictureColours, geometry.colourCount);
    progress("  make flag pic", Pass::MatchPositions);
    // A reduced picture's rows are decoded into a work file first, which the matcher reads, and
    // its palette is the one the reduction made; any other's come to the matcher from the
    // picture itself (bmp/row_source.h).
    ImageGeometry magGeometry = geometry;
    const ImageGeometry rows = decodedRows ? decodeRows(slots, geometry, kDecodedSlot) : geometry;
    if (geometry.reduced) magGeometry.palette = rows.palette;
    totals.pixelSize = matchPositions(slots, rows, {.flags = kFlagSlot, .pixels = kPixelSlot});
    progress("  xor flag", Pass::DifferenceFlags);
    differenceFlagsInPlace(slots, kFlagSlot, geometry.height, geometry.flagBytesPerRow);
    progress("  make flag_a flag_b", Pass::SplitFlags);
    FlagSizes flags =
        splitFlags(slots, {.flags = kFlagSlot, .flagA = kFlagASlot, .flagB = kFlagBSlot},
                   geometry.height, geometry.flagBytesPerRow);
    totals.flagASize = flags.flagASize;
    totals.flagBSize = flags.flagBSize;
    progress("  make mag", Pass::ComposeMag);
    composeMag(
        slots,
        {.flagA = kFlagASlot, .flagB = kFlagBSlot, .pixels = kPixelSlot, .output = kOutputSlot},
        userField, magGeometry, totals, options.twoHundredLines);
    slots.closeAll();
    removeWorkFiles(slots, workPrefix, decodedRows);
    const int32_t magSize = outputSize(geometry.colourCount, totals);
    closingLine(geometry.fileSizeField, magSize);
    observer.imageConverted(outputFileName(imageName), geometry.fileSizeField, magSize);
  }
};

}  // namespace

void run(Host& host) {
  ConversionObserver nobody;
  run(host, nobody);
}

void run(Host& host, ConversionObserver& observer) {
  Run r(host, observer);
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
