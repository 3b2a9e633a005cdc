// WorkFiles: the five files one conversion writes. The four work files lie in the work
// directory (the prefix from TMP) and carry the results of one pass to the next; the output file
// lies beside the bitmap. All five are made empty before the first pass, and the work files are
// removed once the output file is complete. A reduced picture has a fifth work file, its decoded
// rows (bmp/decoded_rows.h).
#pragma once

#include <cstdint>

#include "fileslots/file_slots.h"

namespace veldrix {

inline constexpr const char* kFlagWorkFile = "veldrix.flg";
inline constexpr const char* kPixelWorkFile = "veldrix.pic";
inline constexpr const char* kFlagAWorkFile = "veldrix.fla";
inline constexpr const char* kFlagBWorkFile = "veldrix.flb";
// The decoded rows of a reduced picture, made only for such a picture.
inline constexpr const char* kDecodedWorkFile = "veldrix.dec";

// The name of the output file of the image `imageName`: the image name and ".mag", beside the
// bitmap.
Bytes outputFileName(const Bytes& imageName);

// Makes the named file exist, empty, open in the slot for byte access: whatever a file of that
// name held is replaced.
void createFresh(FileSlots& slots, int slot, const Bytes& name, LinkRule links);

// Locks the work directory, then creates the four work files, the decoded rows work file when
// `decodedRows`, and the output file, each in its slot of the slot map (encoder/work_slots.h),
// whose slots then hold their writes (FileSlots::holdWrites).
void createImageFiles(FileSlots& slots, const Bytes& workPrefix, const Bytes& imageName,
                      bool decodedRows);

// Appends the first n bytes of the file in `sourceSlot` to the file in `targetSlot`, reading them
// from position 1 on in chunks of kCopyChunk bytes.
inline constexpr int32_t kCopyChunk = 65536;
void chunkedCopy(FileSlots& slots, int32_t n, int sourceSlot, int targetSlot);

// Deletes the four work files and, when `decodedRows`, the decoded rows work file (all slots
// closed), and releases the work directory.
void removeWorkFiles(FileSlots& slots, const Bytes& workPrefix, bool decodedRows);

}  // namespace veldrix
