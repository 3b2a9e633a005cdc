/*
 * Converts one MAG file to PNG row by row, without holding the whole picture here. convertMagToPng
 * opens the input and convert chooses a source: one that reads at any offset, or one that reads
 * forward and keeps the blocks still needed. The decoder pulls bytes from that source and hands
 * each row to the PNG writer, whose output goes to the handle kept in Output. A new PNG is written
 * under a temporary name and takes its real name only once complete. Faults in the MAG file are
 * reported ahead of faults in the output.
 */
#include "mag2png/mag_to_png.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <new>

#include "mag/mag_decoder.h"
#include "mag2png/file_names.h"
#include "mag2png/png_encoder.h"

namespace veldrix {

namespace {

constexpr size_t kStreamChunk = 65536;

// strerror may reuse its buffer on a later call, so the text is copied into a string.
std::string reasonOf(int error) {
  return std::strerror(error);
}

// A regular file, read where each section lies.
class FileSource : public MagSource {
 public:
  FileSource(Mag2pngFiles& files, int handle, uint64_t size)
      : files_(files), handle_(handle), size_(size) {}
  // Repeats short reads until `size` bytes have come. A true result with a smaller `got` means the
  // file ended; false leaves the reason in `error`.
  bool readAt(uint64_t offset, char* bytes, size_t size, size_t& got) override {
    got = 0;
    while (got < size) {
      size_t n = 0;
      error = files_.readAt(handle_, offset + got, bytes + got, size - got, n);
      if (error != 0) return false;
      if (n == 0) break;
      got += n;
    }
    return true;
  }
  std::optional<uint64_t> knownSize() override { return size_; }
  bool readToEnd(uint64_t& size) override {
    size = size_;
    return true;
  }
  int error = 0;

 private:
  Mag2pngFiles& files_;
  int handle_;
  uint64_t size_;
};

// Any other file, read once from its start, in blocks: a block is kept while a reader may still
// ask for a byte of it.
class StreamSource : public MagSource {
 public:
  StreamSource(Mag2pngFiles& files, int handle) : files_(files), handle_(handle) {}
  // Reads forward until the byte at `offset` has passed, then copies from that one block only. A
  // request for 20 bytes at 65530 therefore gets at most 6, and the caller must ask again for the
  // rest. `got` stays 0 when the stream ends first or the block is no longer held.
  bool readAt(uint64_t offset, char* bytes, size_t size, size_t& got) override {
    got = 0;
    while (!ended_ && read_ <= offset) {
      if (!readMore()) return false;
    }
    auto block = blocks_.find(offset / kStreamChunk);
    if (block == blocks_.end()) return true;
    const size_t at = static_cast<size_t>(offset % kStreamChunk);
    if (at < block->second.size()) got = block->second.copy(bytes, size, at);
    return true;
  }
  std::optional<uint64_t> knownSize() override { return std::nullopt; }
  bool readToEnd(uint64_t& size) override {
    interests_.fill({0, 0});  // nothing more is asked for
    dropUnwanted();
    while (!ended_) {
      if (!readMore()) return false;
    }
    size = read_;
    return true;
  }
  // Sets the range that `reader`, an index below 4, may still ask for. Blocks outside every range
  // are lost for good, since the stream cannot go back.
  void release(int reader, uint64_t from, uint64_t to) override {
    interests_[static_cast<size_t>(reader)] = {from, to};
    dropUnwanted();
  }
  int error = 0;

 private:
  // Half open: `to` is not included. The default covers everything, so all blocks are kept until
  // every reader has narrowed its range.
  struct Interest {
    uint64_t from = 0, to = std::numeric_limits<uint64_t>::max();
  };

  // Tests for overlap. Block 1 covers 65536 to 131071, so a range starting at 131071 keeps it and
  // one starting at 131072 does not.
  bool wanted(uint64_t block) const {
    const uint64_t start = block * kStreamChunk, end = start + kStreamChunk;
    return std::any_of(interests_.begin(), interests_.end(),
                       [&](const Interest& i) { return i.from < end && start < i.to; });
  }
  void dropUnwanted() {
    for (auto block = blocks_.begin(); block != blocks_.end();) {
      block = wanted(block->first) ? std::next(block) : blocks_.erase(block);
    }
  }
  // Reads the next bytes of the stream into their block, if it is wanted.
  bool readMore() {
    const uint64_t block = read_ / kStreamChunk;
    char chunk[kStreamChunk];
    // Stops at the block's end so that a chunk belongs to a single block: after 65530 bytes, at
    // most 6 are read.
    const size_t room = static_cast<size_t>(kStreamChunk - read_ % kStreamChunk);
    size_t n = 0;
    error = files_.read(handle_, chunk, room, n);
    if (error != 0) return false;
    if (n == 0) ended_ = true;
    if (n > 0 && wanted(block)) blocks_[block].append(chunk, n);
    // Bytes that were not kept count too, or later offsets would be wrong.
    read_ += n;
    return true;
  }

  Mag2pngFiles& files_;
  int handle_;
  std::map<uint64_t, std::string> blocks_;  // by block number: the bytes from kStreamChunk x it
  uint64_t read_ = 0;                       // the bytes of the stream read so far
  bool ended_ = false;
  std::array<Interest, 4> interests_{};
};

struct Output {
  int handle = -1;
  std::string temporary;  // empty when written in place
  bool regular = false;   // sync before closing
  bool standardOutput = false;
};

// Opens where the PNG goes (see mag_to_png.h).
int openOutput(Mag2pngFiles& files, const std::string& pngName, Output& out) {
  if (pngName == "-") {
    out.handle = Mag2pngFiles::kStandardOutput;
    out.standardOutput = true;
    FileInfo info;
    out.regular = files.infoOf(out.handle, info) == 0 && info.type == FileInfo::kRegular;
    return 0;
  }
  FileInfo info;
  // A missing name or a regular file is replaced through a temporary file, as is a link whose
  // target does not exist. Anything else, such as a device or a link to an existing file, is
  // written in place.
  bool replace = files.infoOfName(pngName, false, info) != 0 || info.type == FileInfo::kRegular;
  if (!replace && info.type == FileInfo::kLink) {
    replace = files.infoOfName(pngName, true, info) == ENOENT;
  }
  if (!replace) {
    int error = files.openInPlace(pngName, out.handle);
    if (error != 0) {
      out.handle = -1;
      return error;
    }
    out.regular = files.infoOf(out.handle, info) == 0 && info.type == FileInfo::kRegular;
    return 0;
  }
  // The temporary file goes in the PNG's own directory because a rename cannot cross file systems.
  const std::string directory = directoryOfName(pngName);
  int error = files.createTemporary(directory, out.temporary, out.handle);
  if (error != 0) {
    if (!out.temporary.empty()) {
      files.close(out.handle);
      files.remove(out.temporary);
    }
    out = Output{};
  }
  out.regular = true;
  return error;
}

// Closes the output. A temporary file is renamed over the PNG name when the PNG is `complete`
// and nothing failed, else removed. Gives the first failure.
int finishOutput(Mag2pngFiles& files, const std::string& pngName, Output& out, bool complete,
                 int failure) {
  // Syncing comes before the rename, so that the PNG name is not given to data that has yet to be
  // written out.
  if (complete && failure == 0 && out.regular) failure = files.sync(out.handle);
  if (!out.standardOutput) {
    int closing = files.close(out.handle);
    if (failure == 0) failure = closing;
  }
  // Clearing the handle here and the name below leaves OutputGuard nothing to close or remove a
  // second time.
  out.handle = -1;
  if (out.temporary.empty()) return failure;
  if (complete && failure == 0) failure = files.rename(out.temporary, pngName);
  if (!complete || failure != 0) files.remove(out.temporary);
  out.temporary.clear();
  return failure;
}

// Removes the temporary file when the conversion ends by running out of memory.
class OutputGuard {
 public:
  OutputGuard(Mag2pngFiles& files, Output& out) : files_(files), out_(out) {}
  ~OutputGuard() {
    if (out_.handle >= 0 && !out_.standardOutput) files_.close(out_.handle);
    if (!out_.temporary.empty()) files_.remove(out_.temporary);
  }
  OutputGuard(const OutputGuard&) = delete;
  OutputGuard& operator=(const OutputGuard&) = delete;

 private:
  Mag2pngFiles& files_;
  Output& out_;
};

// Compares device and inode, so another spelling of the path or a link to the MAG file is
// recognised. If either lookup fails, for instance because the PNG does not exist yet, the answer
// is false.
bool sameFile(Mag2pngFiles& files, int input, const std::string& pngName) {
  FileInfo a, b;
  if (files.infoOf(input, a) != 0) return false;
  const int error = pngName == "-" ? files.infoOf(Mag2pngFiles::kStandardOutput, b)
                                   : files.infoOfName(pngName, true, b);
  return error == 0 && a.device == b.device && a.inode == b.inode;
}

int convert(Mag2pngFiles& files, const std::string& magName, const std::string& pngName, int input,
            std::string& message) {
  auto complain = [&](const std::string& file, const std::string& what) {
    message = "mag2png: " + file + ": " + what + "\n";
    return 1;
  };
  FileInfo info;
  const bool known = files.infoOf(input, info) == 0;
  if (known && info.type == FileInfo::kDirectory) {
    return complain(magName, "cannot read (" + reasonOf(EISDIR) + ")");
  }
  FileSource file(files, input, info.size);
  StreamSource stream(files, input);
  // Standard input is read as a stream whatever it is, from where it stands.
  const bool regular = magName != "-" && known && info.type == FileInfo::kRegular;
  MagSource& source = regular ? static_cast<MagSource&>(file) : stream;
  MagDecoder decoder(source);
  auto fault = [&] {
    if (!decoder.readFailed()) return complain(magName, decoder.error());
    return complain(magName, "cannot read (" + reasonOf(regular ? file.error : stream.error) + ")");
  };
  if (!decoder.readHeader()) return fault();
  const MagHeader& m = decoder.header();

  // This must come before openOutput, which could already change the file. The picture is still
  // decoded, with its rows discarded, so that a fault in the MAG file is the one reported.
  if (sameFile(files, input, pngName)) {
    if (!decoder.decodeRows([](const uint8_t*) {})) return fault();
    return complain(magName, "the PNG file " + pngName + " would replace the MAG file itself");
  }

  Output out;
  const int openFailure = openOutput(files, pngName, out);
  OutputGuard guard(files, out);
  int writeFailure = 0;
  PngWriter png([&](const char* bytes, size_t size) {
    if (openFailure != 0) return true;  // the PNG is still made: its faults come first
    writeFailure = files.write(out.handle, bytes, size);
    return writeFailure == 0;
  });
  png.begin(m.width, m.height, m.colours, m.fullPalette, m.twoHundredLines);
  // The row callback ignores PNG failures, so decoding goes on and can still find a fault in the
  // MAG file.
  const bool decoded = decoder.decodeRows([&](const uint8_t* row) { png.row(row); });
  if (decoded) png.end();
  int failure = openFailure;
  if (openFailure == 0) {
    // Runs after a failed decode as well, so that the temporary file is removed.
    failure = finishOutput(files, pngName, out, decoded && !png.failed(), writeFailure);
  }
  if (!decoded) return fault();
  if (png.failed() && !png.sinkFailed()) {
    return complain(pngName, "cannot make the PNG (" + png.error() + ")");
  }
  if (failure != 0) return complain(pngName, "cannot write (" + reasonOf(failure) + ")");
  return 0;
}

}  // namespace

int convertMagToPng(Mag2pngFiles& files, const std::string& magName, const std::string& pngName,
                    std::string& message) {
  int input = Mag2pngFiles::kStandardInput;
  if (magName != "-") {
    const int error = files.openForReading(magName, input);
    if (error != 0) {
      message = "mag2png: " + magName + ": cannot read (" + reasonOf(error) + ")\n";
      return 1;
    }
  }
  int status = 1;
  // While bad_alloc unwinds, convert's OutputGuard cleans up the output. `status` is then still 1,
  // and the input is closed below on either path.
  try {
    status = convert(files, magName, pngName, input, message);
  } catch (const std::bad_alloc&) {
    message = "mag2png: " + magName + ": not enough memory\n";
  }
  if (magName != "-") files.close(input);
  return status;
}

}  // namespace veldrix
