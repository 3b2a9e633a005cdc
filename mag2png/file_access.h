// Reading the MAG file and writing the PNG file so that a file is never left half made: the PNG
// is written into a new file in its own directory and renamed over its name only when all of it
// is on disk; on any failure the new file is removed and a file of that name stays as it was.
#pragma once

#include <string>

namespace veldrix {

// The whole file, or false with the system's reason.
bool readWholeFile(const std::string& path, std::string& bytes, std::string& error);

// Writes `bytes` as the file `path` (see above), with the permissions a new file gets.
bool replaceFile(const std::string& path, const std::string& bytes, std::string& error);

// Whether both names exist and are the same file.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace veldrix
