// Makes the file calls of one recorded conversion again, in the same order and of the same
// sizes, with nothing computed between them:  replay_calls CALLS
// The benchmark times it beside the conversion and `cp`: the conversion must write its work
// files, read them back and remove them, so the time of its file calls alone is the least any
// conversion with those work files can take. CALLS is the list tools/benchmark.py makes from
// strace's record of a conversion, a call a line (DIR is "cwd" or a descriptor opened before;
// SLOT is the recorded descriptor; RESULT what the call returned in the conversion):
//   open DIR FLAGS MODE RESULT PATH       FLAGS: O_RDONLY, O_CREAT, ... joined by |
//   read SLOT SIZE RESULT                 write SLOT SIZE RESULT (filler bytes)
//   pread SLOT SIZE OFFSET RESULT         pwrite SLOT SIZE OFFSET RESULT
//   lseek SLOT OFFSET WHENCE RESULT       ftruncate SLOT LENGTH RESULT
//   unlink DIR FLAGS RESULT PATH          close SLOT RESULT
// The whole list is read into memory before the first call. Each call's result is checked
// against the recorded one (an open only for success or failure), so a replay that does not do
// what the conversion did fails with status 1 rather than giving a time for other work.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum class Kind { kOpen, kRead, kWrite, kPread, kPwrite, kLseek, kFtruncate, kUnlink, kClose };

constexpr int kCurrentDirectory = -1;  // DIR "cwd": AT_FDCWD

struct Call {
  Kind kind = Kind::kClose;
  int slot = 0;  // the recorded descriptor, or the directory of an open or unlink
  int flags = 0;
  long long size = 0;  // bytes; lseek's offset, ftruncate's length, open's mode
  long long offset = 0;
  long long result = 0;
  std::string path;
};

struct Name {
  const char* text;
  int value;
};

// The open flags the list may name (the benchmark leaves O_NONBLOCK out: it changes nothing for
// a file on disk) and unlinkat's; a name not here stops the replay before its first call.
constexpr Name kFlagNames[] = {{"O_RDONLY", O_RDONLY},
                               {"O_WRONLY", O_WRONLY},
                               {"O_RDWR", O_RDWR},
                               {"O_CREAT", O_CREAT},
                               {"O_EXCL", O_EXCL},
                               {"O_TRUNC", O_TRUNC},
                               {"O_NOFOLLOW", O_NOFOLLOW},
                               {"O_DIRECTORY", O_DIRECTORY},
                               {"O_CLOEXEC", O_CLOEXEC},
                               {"AT_REMOVEDIR", AT_REMOVEDIR},
                               {"0", 0}};

constexpr Name kWhenceNames[] = {
    {"SEEK_SET", SEEK_SET}, {"SEEK_CUR", SEEK_CUR}, {"SEEK_END", SEEK_END}};

// Reads the list's words and numbers; `failed` is set by anything it cannot read.
struct Reader {
  const char* at;
  bool failed = false;

  std::string word() {
    while (*at == ' ') ++at;
    const char* start = at;
    while (*at != ' ' && *at != '\n' && *at != '\0') ++at;
    if (at == start) failed = true;
    return std::string(start, at);
  }
  long long number() {  // on this line only: strtoll alone would go on past its end
    while (*at == ' ') ++at;
    if (*at != '-' && (*at < '0' || *at > '9')) {
      failed = true;
      return 0;
    }
    char* end = nullptr;
    long long value = std::strtoll(at, &end, 10);
    if (end == at) failed = true;
    at = end;
    return value;
  }
  int slot() {
    while (*at == ' ') ++at;
    if (std::strncmp(at, "cwd", 3) == 0) {
      at += 3;
      return kCurrentDirectory;
    }
    return static_cast<int>(number());
  }
  int flags() {
    int value = 0;
    std::string names = word();
    size_t start = 0;
    while (start <= names.size()) {
      size_t bar = names.find('|', start);
      if (bar == std::string::npos) bar = names.size();
      std::string name = names.substr(start, bar - start);
      bool known = false;
      for (const Name& flag : kFlagNames) {
        if (name == flag.text) {
          value |= flag.value;
          known = true;
        }
      }
      if (!known) failed = true;
      start = bar + 1;
    }
    return value;
  }
  int whence() {
    std::string name = word();
    for (const Name& entry : kWhenceNames) {
      if (name == entry.text) return entry.value;
    }
    failed = true;
    return 0;
  }
  std::string rest() {  // a path: the rest of the line, spaces and all
    if (*at == ' ') ++at;
    const char* start = at;
    while (*at != '\n' && *at != '\0') ++at;
    if (at == start) failed = true;
    return std::string(start, at);
  }
};

bool readCall(Reader& in, Call& call) {
  std::string kind = in.word();
  if (kind == "open") {
    call.kind = Kind::kOpen;
    call.slot = in.slot();
    call.flags = in.flags();
    call.size = in.number();
    call.result = in.number();
    call.path = in.rest();
  } else if (kind == "unlink") {
    call.kind = Kind::kUnlink;
    call.slot = in.slot();
    call.flags = in.flags();
    call.result = in.number();
    call.path = in.rest();
  } else if (kind == "read" || kind == "write" || kind == "pread" || kind == "pwrite") {
    call.kind = kind == "read"    ? Kind::kRead
                : kind == "write" ? Kind::kWrite
                : kind == "pread" ? Kind::kPread
                                  : Kind::kPwrite;
    call.slot = in.slot();
    call.size = in.number();
    if (call.kind == Kind::kPread || call.kind == Kind::kPwrite) call.offset = in.number();
    call.result = in.number();
  } else if (kind == "lseek") {
    call.kind = Kind::kLseek;
    call.slot = in.slot();
    call.size = in.number();
    call.flags = in.whence();
    call.result = in.number();
  } else if (kind == "ftruncate") {
    call.kind = Kind::kFtruncate;
    call.slot = in.slot();
    call.size = in.number();
    call.result = in.number();
  } else if (kind == "close") {
    call.kind = Kind::kClose;
    call.slot = in.slot();
    call.result = in.number();
  } else {
    return false;
  }
  return !in.failed && (call.slot >= 0 || call.slot == kCurrentDirectory);
}

bool readCalls(const char* path, std::vector<Call>& calls) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  std::string text;
  char block[65536];
  size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, got);
  std::fclose(file);
  Reader in{text.c_str()};
  while (*in.at != '\0') {
    Call call;
    if (!readCall(in, call)) return false;
    calls.push_back(call);
    while (*in.at == ' ') ++in.at;
    if (*in.at == '\n') ++in.at;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: replay_calls CALLS\n");
    return 2;
  }
  std::vector<Call> calls;
  if (!readCalls(argv[1], calls)) {
    std::fprintf(stderr, "replay_calls: cannot read the calls in %s\n", argv[1]);
    return 2;
  }
  // The descriptors by recorded number, and one buffer for every transfer, made before the
  // first call.
  long long largest = 1;
  int slots = 1;
  for (const Call& call : calls) {
    bool transfer = call.kind == Kind::kRead || call.kind == Kind::kWrite ||
                    call.kind == Kind::kPread || call.kind == Kind::kPwrite;
    if (transfer && call.size > largest) largest = call.size;
    int slot = call.kind == Kind::kOpen ? static_cast<int>(call.result) : call.slot;
    if (slot + 1 > slots) slots = slot + 1;
  }
  std::vector<char> buffer(static_cast<size_t>(largest), 'x');
  std::vector<int> descriptors(static_cast<size_t>(slots), -1);
  auto directory = [&](int slot) {
    return slot == kCurrentDirectory ? AT_FDCWD : descriptors[slot];
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    const Call& call = calls[i];
    int fd = call.slot >= 0 ? descriptors[call.slot] : -1;
    size_t size = static_cast<size_t>(call.size);
    long long result = 0;
    switch (call.kind) {
      case Kind::kOpen:
        result = openat(directory(call.slot), call.path.c_str(), call.flags,
                        static_cast<mode_t>(call.size));
        if (result >= 0 && call.result >= 0) descriptors[call.result] = static_cast<int>(result);
        break;
      case Kind::kRead: result = read(fd, buffer.data(), size); break;
      case Kind::kWrite: result = write(fd, buffer.data(), size); break;
      case Kind::kPread: result = pread(fd, buffer.data(), size, call.offset); break;
      case Kind::kPwrite: result = pwrite(fd, buffer.data(), size, call.offset); break;
      case Kind::kLseek: result = lseek(fd, call.size, call.flags); break;
      case Kind::kFtruncate: result = ftruncate(fd, call.size); break;
      case Kind::kUnlink:
        result = unlinkat(directory(call.slot), call.path.c_str(), call.flags);
        break;
      case Kind::kClose:
        result = close(fd);
        descriptors[call.slot] = -1;
        break;
    }
    bool same =
        call.kind == Kind::kOpen ? (result >= 0) == (call.result >= 0) : result == call.result;
    if (!same) {
      std::fprintf(stderr, "replay_calls: call %zu returned %lld (%s), in the conversion %lld\n",
                   i + 1, result, result < 0 ? std::strerror(errno) : "", call.result);
      return 1;
    }
  }
  return 0;
}
