#include "host/win32_host.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "dos/command_tail.h"
#include "dos/dos_names.h"
#include "host/wide_text.h"
#include "host/win32_code_page.h"
#include "host/win32_errors.h"

namespace veldrix {

namespace {

// --- The console ---
//
// The modes found at the start, restored on every way out; shared with the handler of console
// events (Ctrl+Break, closing the window), which Windows runs on a thread of its own.
HANDLE consoleInput = INVALID_HANDLE_VALUE;
HANDLE consoleOutput = INVALID_HANDLE_VALUE;
DWORD foundInputMode = 0;
DWORD foundOutputMode = 0;
volatile LONG inputModeChanged = 0;
volatile LONG outputModeChanged = 0;

void restoreConsoleModes() {
  if (InterlockedExchange(&inputModeChanged, 0)) SetConsoleMode(consoleInput, foundInputMode);
  if (InterlockedExchange(&outputModeChanged, 0)) SetConsoleMode(consoleOutput, foundOutputMode);
}

// Ctrl+C while processed input is off is a key on Windows; a console that raises it as an event
// all the same (wine's, in a terminal) gets it back as that key. Any other event ends the process
// after this (the default handler runs next, or Windows ends it at once).
BOOL WINAPI restoreOnConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT && inputModeChanged) {
    INPUT_RECORD key{};
    key.EventType = KEY_EVENT;
    key.Event.KeyEvent.bKeyDown = TRUE;
    key.Event.KeyEvent.wRepeatCount = 1;
    key.Event.KeyEvent.wVirtualKeyCode = 'C';
    key.Event.KeyEvent.uChar.UnicodeChar = 0x03;
    key.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
    DWORD written = 0;
    if (WriteConsoleInputW(consoleInput, &key, 1, &written) && written == 1) return TRUE;
  }
  restoreConsoleModes();
  return FALSE;
}

bool isConsole(HANDLE handle) {
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

std::u16string wideOf(const wchar_t* text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

std::u16string wideOfAscii(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

const wchar_t* wideChars(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

// Console text in UTF-16; bytes that are no UTF-8 show as U+FFFD.
std::u16string consoleText(const Bytes& utf8) {
  if (std::optional<std::u16string> wide = wideFromUtf8(utf8)) return *wide;
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::u16string wide(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                      reinterpret_cast<wchar_t*>(wide.data()), n);
  return wide;
}

// --- Names ---

// Whether the last component of a full name is a device name, with or without an extension.
bool namesDevice(const Bytes& fullName) {
  const std::vector<Bytes> pieces = splitPath(fullName);
  const Bytes& last = pieces.back();
  const Bytes base = last.substr(0, last.find('.'));
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The file itself (a symbolic link rather than its target), for its attributes and identity.
HANDLE openForInformation(const std::u16string& name) {
  return CreateFileW(wideChars(name), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Whether a handle of another program keeps the open file `file` from being removed: opened
// without sharing its deletion (FILE_SHARE_DELETE). The program's own handles share everything.
bool keptFromRemoval(HANDLE file) {
  HANDLE probe = ReOpenFile(file, DELETE, kShareAll, 0);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

// Whether another program holds the file `name` open (to read, write or delete it): a handle
// that shares nothing finds every other one in its way.
bool heldElsewhere(const std::u16string& name) {
  HANDLE probe = CreateFileW(wideChars(name), DELETE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

bool sameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Handle numbers start after the five that MS-DOS gives every program.
constexpr int kFirstHandle = 5;

}  // namespace

Win32Host::Win32Host(int argc, wchar_t** argv, wchar_t** envp)
    : charset_(std::make_unique<Win32CodePage>()) {
  consoleInput = GetStdHandle(STD_INPUT_HANDLE);
  consoleOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  stdinIsConsole_ = isConsole(consoleInput);
  stdoutIsConsole_ = isConsole(consoleOutput);
  // Without any console (a program started detached) the system's OEM code page stands for it.
  UINT codePage = GetConsoleOutputCP();
  redirectedShiftJis_ = (codePage != 0 ? codePage : GetOEMCP()) == 932;
  // The arguments as the C runtime split the command line.
  std::vector<Bytes> arguments;
  for (int i = 1; i < argc; ++i)
    arguments.push_back(charset_.toInside(utf8FromWide(wideOf(argv[i]))));
  tail_ = commandTailOf(arguments);
  for (wchar_t** e = envp; e && *e; ++e) {
    environment_.push_back(charset_.environmentEntryToInside(utf8FromWide(wideOf(*e))));
  }
  SetConsoleCtrlHandler(restoreOnConsoleEvent, TRUE);
  if (stdinIsConsole_ && GetConsoleMode(consoleInput, &foundInputMode)) {
    DWORD keys = foundInputMode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
    if (SetConsoleMode(consoleInput, keys)) inputModeChanged = 1;
  }
  if (stdoutIsConsole_ && GetConsoleMode(consoleOutput, &foundOutputMode)) {
    // Carriage return and line feed move the cursor (writeConsole does the escape sequences).
    if (!(foundOutputMode & ENABLE_PROCESSED_OUTPUT) &&
        SetConsoleMode(consoleOutput, foundOutputMode | ENABLE_PROCESSED_OUTPUT)) {
      outputModeChanged = 1;
    }
  }
}

Win32Host::~Win32Host() {
  if (!redirectedShiftJis_ || stdoutIsConsole_) writeOutside(output_.flush());
  restoreConsoleModes();
  unlockDirectory();
  for (const OpenFile& f : files_) {
    if (f.file) CloseHandle(f.file);
  }
}

TimeOfDay Win32Host::timeOfDay() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

void Win32Host::exitProcess(int status) {
  if (!redirectedShiftJis_ || stdoutIsConsole_) writeOutside(output_.flush());
  restoreConsoleModes();
  unlockDirectory();
  ExitProcess(static_cast<UINT>(status));
}

// --- Console ---

void Win32Host::writeOutput(const Bytes& bytes) {
  if (!stdoutIsConsole_ && redirectedShiftJis_) {
    writeOutside(bytes);
  } else {
    writeOutside(output_.convert(bytes));
  }
}

// Standard error takes the text as standard output would: UTF-16 on a console, else the
// outside bytes (or the inside ones, where redirected output is Shift-JIS).
void Win32Host::writeErrorLine(const Bytes& line) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  const bool console = isConsole(error);
  Bytes text = line;
  if (console || !redirectedShiftJis_) {
    ConsoleOutputConverter converter(charset_);
    text = converter.convert(line) + converter.flush();
  }
  text += "\r\n";
  if (console) {
    const std::u16string wide = consoleText(text);
    DWORD written = 0;
    WriteConsoleW(error, wideChars(wide), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    if (!WriteFile(error, text.data() + done, static_cast<DWORD>(text.size() - done), &written,
                   nullptr) ||
        written == 0) {
      return;  // nowhere to tell it: the exit status still does
    }
    done += written;
  }
}

// Writes outside text: UTF-16 to a console, bytes unchanged to anything else.
void Win32Host::writeOutside(const Bytes& outside) {
  if (outside.empty()) return;
  if (stdoutIsConsole_) {
    writeConsole(consoleText(outside));
    return;
  }
  size_t done = 0;
  while (done < outside.size()) {
    DWORD written = 0;
    if (!WriteFile(consoleOutput, outside.data() + done, static_cast<DWORD>(outside.size() - done),
                   &written, nullptr) ||
        written == 0) {
      return;
    }
    done += written;
  }
}

// Text for the console, with the few escape sequences the line editor writes (cursor up,
// down, right and left by n, and clearing to the end of the screen or line) carried out by the
// console calls, which every Windows console has.
void Win32Host::writeConsole(const std::u16string& text) {
  size_t plain = 0;  // the start of text not written yet
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != 0x1B || i + 1 >= text.size() || text[i + 1] != u'[') continue;
    size_t end = i + 2;
    int count = 0;
    while (end < text.size() && text[end] >= u'0' && text[end] <= u'9') {
      count = count * 10 + (text[end] - u'0');
      ++end;
    }
    if (end >= text.size()) break;  // not a whole sequence: written as text
    writeConsoleChars(text.substr(plain, i - plain));
    moveConsoleCursor(static_cast<char>(text[end]), count);
    plain = end + 1;
    i = end;
  }
  writeConsoleChars(text.substr(plain));
}

void Win32Host::writeConsoleChars(const std::u16string& text) {
  size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    if (!WriteConsoleW(consoleOutput, wideChars(text) + done,
                       static_cast<DWORD>(text.size() - done), &written, nullptr) ||
        written == 0) {
      return;  // nowhere to write to; the run goes on
    }
    done += written;
  }
}

void Win32Host::moveConsoleCursor(char final, int count) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(consoleOutput, &info)) return;
  COORD at = info.dwCursorPosition;
  const int n = count > 0 ? count : 1;
  const SHORT width = info.dwSize.X;
  switch (final) {
    case 'A': at.Y = static_cast<SHORT>(std::max(0, at.Y - n)); break;
    case 'B': at.Y = static_cast<SHORT>(std::min<int>(info.dwSize.Y - 1, at.Y + n)); break;
    case 'C': at.X = static_cast<SHORT>(std::min<int>(width - 1, at.X + n)); break;
    case 'D': at.X = static_cast<SHORT>(std::max(0, at.X - n)); break;
    case 'J':
    case 'K': {
      // From the cursor to the end of the window (J) or of the line (K).
      DWORD cells = static_cast<DWORD>(width - at.X);
      if (final == 'J' && info.srWindow.Bottom > at.Y) {
        cells += static_cast<DWORD>(width) * static_cast<DWORD>(info.srWindow.Bottom - at.Y);
      }
      DWORD done = 0;
      FillConsoleOutputCharacterW(consoleOutput, L' ', cells, at, &done);
      FillConsoleOutputAttribute(consoleOutput, info.wAttributes, cells, at, &done);
      return;
    }
    default: return;
  }
  SetConsoleCursorPosition(consoleOutput, at);
}

Key Win32Host::readKey() {
  // All that was written is shown while a key is awaited.
  if (!redirectedShiftJis_ || stdoutIsConsole_) writeOutside(output_.flush());
  if (keysNext_ < keys_.size()) return {Key::Char, static_cast<unsigned char>(keys_[keysNext_++])};
  return stdinIsConsole_ ? readConsoleKey() : readRedirectedKey();
}

// Keys of the console, as ReadConsoleInputW gives them: the keys the line editor uses by their
// virtual-key codes, characters (typed, or composed by an input method) by their UTF-16 units.
Key Win32Host::readConsoleKey() {
  for (;;) {
    INPUT_RECORD record;
    DWORD n = 0;
    if (!ReadConsoleInputW(consoleInput, &record, 1, &n) || n == 0) return {Key::EndOfInput, 0};
    if (record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    const char16_t unit = static_cast<char16_t>(key.uChar.UnicodeChar);
    // A character entered with Alt and the number pad arrives as Alt is let go.
    const bool composedWithAlt = !key.bKeyDown && key.wVirtualKeyCode == VK_MENU && unit != 0;
    if (!key.bKeyDown && !composedWithAlt) continue;
    switch (key.wVirtualKeyCode) {
      case VK_LEFT: return {Key::Left, 0};
      case VK_RIGHT: return {Key::Right, 0};
      case VK_HOME: return {Key::Home, 0};
      case VK_END: return {Key::End, 0};
      case VK_BACK: return {Key::Backspace, 0};
      case VK_DELETE: return {Key::Delete, 0};
      case VK_ESCAPE: return {Key::Escape, 0};
      case VK_RETURN: return {Key::Enter, 0};
      case VK_SHIFT:
      case VK_CONTROL:
      case VK_CAPITAL:
      case VK_NUMLOCK:
      case VK_SCROLL:
      case VK_LWIN:
      case VK_RWIN: continue;  // no key on their own
      default: break;
    }
    if (unit == 0x03) return {Key::Break, 0};
    if (unit == 0) {
      if (key.wVirtualKeyCode == VK_MENU || key.wVirtualKeyCode == VK_PROCESSKEY) continue;
      return {Key::Ignored, 0};
    }
    if (unit < 0x20 && unit != '\t') return {Key::Ignored, 0};
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      highSurrogate_ = unit;
      continue;
    }
    std::u16string character;
    if (unit >= 0xDC00 && unit <= 0xDFFF && highSurrogate_ != 0) character += highSurrogate_;
    character += unit;
    highSurrogate_ = 0;
    const Bytes inside = charset_.toInside(utf8FromWide(character));
    keys_.clear();
    for (WORD i = 0; i < (key.wRepeatCount > 0 ? key.wRepeatCount : 1); ++i) keys_ += inside;
    keysNext_ = 1;
    return {Key::Char, static_cast<unsigned char>(keys_[0])};
  }
}

// Bytes of a redirected standard input, each a key: Shift-JIS as it is, or UTF-8 converted
// character by character.
Key Win32Host::readRedirectedKey() {
  while (keysNext_ >= keys_.size()) {
    keysNext_ = 0;
    int b = readInputByte();
    if (redirectedShiftJis_) {
      if (b < 0) return {Key::EndOfInput, 0};
      return {Key::Char, static_cast<unsigned char>(b)};
    }
    keys_ = b < 0 ? input_.flush() : input_.convert(static_cast<unsigned char>(b));
    if (b < 0 && keys_.empty()) return {Key::EndOfInput, 0};
  }
  return {Key::Char, static_cast<unsigned char>(keys_[keysNext_++])};
}

int Win32Host::readInputByte() {
  if (inputNext_ < inputLength_) return inputBuffer_[inputNext_++];
  if (inputEnded_) return -1;
  DWORD n = 0;
  if (!ReadFile(consoleInput, inputBuffer_, sizeof inputBuffer_, &n, nullptr) || n == 0) {
    inputEnded_ = true;  // the end, a closed pipe, or nothing to read from
    return -1;
  }
  inputLength_ = n;
  inputNext_ = 1;
  return inputBuffer_[0];
}

void Win32Host::flushKeys() {
  if (!stdinIsConsole_) return;
  FlushConsoleInputBuffer(consoleInput);
  keys_.clear();
  keysNext_ = 0;
  highSurrogate_ = 0;
}

void Win32Host::pauseBriefly() {
  Sleep(200);
}

int Win32Host::consoleColumns(const Bytes& character) {
  return charset_.terminalColumns(character);
}

// --- Files ---

DosResult<FullName> Win32Host::fullName(const Bytes& name) {
  // A zero byte would end the name early on the system and name another file: no such name.
  if (name.find('\0') != Bytes::npos) return {"", DosStatus::failure(dos::kFileNotFound)};
  DosName parsed = parseDosName(name);
  char drive = parsed.drive;
  if (drive == 0) {
    std::u16string current(MAX_PATH, u'\0');
    DWORD n = GetCurrentDirectoryW(MAX_PATH, reinterpret_cast<wchar_t*>(current.data()));
    if (n >= MAX_PATH) {
      current.resize(n);
      n = GetCurrentDirectoryW(n, reinterpret_cast<wchar_t*>(current.data()));
    }
    // A current directory without a drive letter (a network share) has none to give.
    if (n < 2 || n > current.size() || current[1] != u':') {
      return {"", DosStatus::failure(dos::kInvalidDrive)};
    }
    drive = static_cast<char>(current[0] & ~0x20);
  }
  if (drive < 'A' || drive > 'Z' || !(GetLogicalDrives() & (1u << (drive - 'A')))) {
    return {"", DosStatus::failure(dos::kInvalidDrive)};
  }
  // The current directory of the drive, as Windows keeps it ("D:" names it).
  std::vector<Bytes> currentDirectory;
  if (!parsed.absolute) {
    const wchar_t driveOnly[] = {static_cast<wchar_t>(drive), L':', 0};
    DWORD size = GetFullPathNameW(driveOnly, 0, nullptr, nullptr);
    std::u16string current(size, u'\0');
    size = GetFullPathNameW(driveOnly, size, reinterpret_cast<wchar_t*>(current.data()), nullptr);
    current.resize(size);
    std::vector<Bytes> pieces = splitPath(charset_.toInside(utf8FromWide(current)));
    for (size_t i = 1; i < pieces.size(); ++i) {
      if (!pieces[i].empty()) currentDirectory.push_back(pieces[i]);
    }
  }
  return {formFullName(parsed, drive, currentDirectory), {}};
}

// The name a full name has for the system, in the long form; nothing when it holds a
// character that names no file.
std::optional<std::u16string> Win32Host::systemName(const Bytes& fullName) {
  std::optional<Bytes> outside = charset_.nameToOutside(fullName);
  if (!outside) return std::nullopt;
  std::optional<std::u16string> wide = wideFromUtf8(*outside);
  if (!wide) return std::nullopt;
  return u"\\\\?\\" + *wide;
}

void* Win32Host::openedFile(int handle) const {
  const size_t index = static_cast<size_t>(handle - kFirstHandle);
  if (handle < kFirstHandle || index >= files_.size()) return nullptr;
  return files_[index].file;
}

// Whether the file `file` is also open under another of the host's handles than `except`.
bool Win32Host::isOpen(void* file, int except) const {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  for (size_t i = 0; i < files_.size(); ++i) {
    BY_HANDLE_FILE_INFORMATION other;
    if (files_[i].file && static_cast<int>(i) + kFirstHandle != except &&
        GetFileInformationByHandle(files_[i].file, &other) && sameFile(info, other)) {
      return true;
    }
  }
  return false;
}

DosResult<int> Win32Host::openFile(const FullName& name, Access access, LinkRule links) {
  if (namesDevice(name.text)) return {-1, DosStatus::failure(dos::kAccessDenied)};
  std::optional<std::u16string> system = systemName(name.text);
  if (!system) return {-1, DosStatus::failure(dos::kFileNotFound)};
  const DWORD wanted = access == Access::ReadWrite   ? GENERIC_READ | GENERIC_WRITE
                       : access == Access::WriteOnly ? GENERIC_WRITE
                                                     : GENERIC_READ;
  // The decision about a symbolic link is taken on the file opened: the link itself first, and
  // only when it is one is it followed or kept as the link.
  HANDLE file = CreateFileW(wideChars(*system), wanted, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return {-1, dosStatusFromWin32(GetLastError(), FileService::Open)};
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) {
    DWORD error = GetLastError();
    CloseHandle(file);
    return {-1, dosStatusFromWin32(error, FileService::Open)};
  }
  bool throughLink = false;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    CloseHandle(file);
    if (links == LinkRule::Refuse) return {-1, DosStatus::failure(dos::kAccessDenied)};
    throughLink = true;
    file = links == LinkRule::Follow
               ? CreateFileW(wideChars(*system), wanted, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr)
               : CreateFileW(wideChars(*system), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                             OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      return {-1, dosStatusFromWin32(GetLastError(), FileService::Open)};
    }
  }
  // Only plain files on a disk are files here; a read-only file refuses to be written, also
  // where the system would let an administrator write it (wine run as root).
  if (!(throughLink && links == LinkRule::AsLink)) {
    if (throughLink && !GetFileInformationByHandle(file, &info)) info.dwFileAttributes = 0;
    if (GetFileType(file) != FILE_TYPE_DISK ||
        (access != Access::ReadOnly && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))) {
      CloseHandle(file);
      return {-1, DosStatus::failure(dos::kAccessDenied)};
    }
  }
  size_t index = 0;
  while (index < files_.size() && files_[index].file) ++index;
  if (index == files_.size()) files_.emplace_back();
  files_[index] = {file, throughLink};
  return {static_cast<int>(index) + kFirstHandle, {}};
}

DosStatus Win32Host::createFile(const FullName& name, LinkRule) {
  if (namesDevice(name.text)) return DosStatus::failure(dos::kAccessDenied);
  std::optional<std::u16string> system = systemName(name.text);
  // As MS-DOS refuses to create a file whose name holds a character no name may hold.
  if (!system) return DosStatus::failure(dos::kPathNotFound);
  // CREATE_NEW: never through a symbolic link, and never over a file that appeared meanwhile
  // (the open that follows decides about such a file).
  HANDLE file = CreateFileW(wideChars(*system), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return {};
    return dosStatusFromWin32(error, FileService::Create);
  }
  CloseHandle(file);
  return {};
}

DosStatus Win32Host::closeFile(int handle) {
  void* file = openedFile(handle);
  if (!file) return DosStatus::failure(dos::kInvalidHandle);
  files_[static_cast<size_t>(handle - kFirstHandle)] = {};
  if (!CloseHandle(file)) return dosStatusFromWin32(GetLastError(), FileService::Close);
  return {};
}

bool Win32Host::hasNoOtherName(int handle) {
  void* file = openedFile(handle);
  if (!file || files_[static_cast<size_t>(handle - kFirstHandle)].throughLink) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info) || info.nNumberOfLinks != 1 ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    return false;
  }
  // A file that another program keeps from removal lives on as it is: the removal that follows
  // the cut would fail, and the cut would only have emptied it.
  return !isOpen(file, handle) && !keptFromRemoval(file);
}

DosResult<int32_t> Win32Host::readFile(int handle, char* buffer, int32_t count) {
  void* file = openedFile(handle);
  if (!file) return {0, DosStatus::failure(dos::kInvalidHandle)};
  int32_t done = 0;
  while (done < count) {
    DWORD n = 0;
    if (!ReadFile(file, buffer + done, static_cast<DWORD>(count - done), &n, nullptr)) {
      return {done, dosStatusFromWin32(GetLastError(), FileService::Read)};
    }
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return {done, {}};
}

DosResult<int32_t> Win32Host::writeFile(int handle, const char* bytes, int32_t count) {
  void* file = openedFile(handle);
  if (!file) return {0, DosStatus::failure(dos::kInvalidHandle)};
  if (count == 0) {
    if (!SetEndOfFile(file)) return {0, dosStatusFromWin32(GetLastError(), FileService::Write)};
    return {0, {}};
  }
  int32_t done = 0;
  while (done < count) {
    DWORD n = 0;
    if (!WriteFile(file, bytes + done, static_cast<DWORD>(count - done), &n, nullptr)) {
      DWORD error = GetLastError();
      if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) break;  // a short write
      return {done, dosStatusFromWin32(error, FileService::Write)};
    }
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return {done, {}};
}

DosResult<int64_t> Win32Host::seekFile(int handle, int64_t offset, SeekFrom from) {
  void* file = openedFile(handle);
  if (!file) return {0, DosStatus::failure(dos::kInvalidHandle)};
  const DWORD method = from == SeekFrom::Start     ? FILE_BEGIN
                       : from == SeekFrom::Current ? FILE_CURRENT
                                                   : FILE_END;
  LARGE_INTEGER distance, at;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(file, distance, &at, method)) {
    return {0, dosStatusFromWin32(GetLastError(), FileService::Seek)};
  }
  return {at.QuadPart, {}};
}

DosStatus Win32Host::deleteFile(const FullName& name) {
  if (namesDevice(name.text)) return DosStatus::failure(dos::kAccessDenied);
  std::optional<std::u16string> system = systemName(name.text);
  if (!system) return DosStatus::failure(dos::kFileNotFound);
  DWORD attributes = GetFileAttributesW(wideChars(*system));
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return dosStatusFromWin32(GetLastError(), FileService::Delete);
  }
  std::u16string removed = *system;
  if (!(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    if (attributes & FILE_ATTRIBUTE_READONLY) return DosStatus::failure(dos::kAccessDenied);
    HANDLE file = openForInformation(*system);
    if (file != INVALID_HANDLE_VALUE) {
      BY_HANDLE_FILE_INFORMATION info;
      const bool known = GetFileInformationByHandle(file, &info);
      const bool open = known && isOpen(file, -1);
      CloseHandle(file);
      // A file open in a slot under another name (a bitmap that is a symbolic link to this name)
      // would be gone with its last name: refused, as MS-DOS refuses to delete an open file.
      if (open && info.nNumberOfLinks == 1) return {dos::kAccessDenied, dos::kSharingViolation};
      // One of several names of a file open under another, or a file that another program
      // holds open and lets be removed: Windows takes the name away only once every handle of
      // the file is closed, and until then a new file of that name cannot be made (or the old
      // one would be opened in its place). The name goes at once when the file is first given a
      // name of its own, which it keeps until then. A holder that does not let the file be
      // removed refuses the new name as well (a sharing violation), and the file stays.
      if (open || heldElsewhere(*system)) {
        static int renamed = 0;
        const std::u16string directory = removed.substr(0, removed.find_last_of(u'\\') + 1);
        // A name taken by a file set aside by an earlier process of the same number (still held
        // by its holder) is passed over.
        std::u16string aside;
        do {
          aside =
              directory + wideOfAscii(".veldrix-removed-" + std::to_string(GetCurrentProcessId()) +
                                      "-" + std::to_string(++renamed));
        } while (GetFileAttributesW(wideChars(aside)) != INVALID_FILE_ATTRIBUTES);
        if (!MoveFileExW(wideChars(removed), wideChars(aside), 0)) {
          return dosStatusFromWin32(GetLastError(), FileService::Delete);
        }
        removed = aside;
      }
    }
  }
  if (!DeleteFileW(wideChars(removed))) {
    return dosStatusFromWin32(GetLastError(), FileService::Delete);
  }
  return {};
}

DosStatus Win32Host::findFile(const FullName& name) {
  if (namesDevice(name.text)) return DosStatus::failure(dos::kAccessDenied);
  std::optional<std::u16string> system = systemName(name.text);
  if (!system) return DosStatus::failure(dos::kFileNotFound);
  DWORD attributes = GetFileAttributesW(wideChars(*system));
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return dosStatusFromWin32(GetLastError(), FileService::Find);
  }
  // A symbolic link counts as the file it stands in for, whatever it leads to.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return {};
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return DosStatus::failure(dos::kNoMoreFiles);
  return {};
}

// The lock is a named mutex that stands for the directory (its volume and file number): held
// while the run's work files are in it, given up by unlockDirectory or the end of the process.
// A symbolic link or junction stands for the directory it leads to, whose files the run makes.
void Win32Host::lockDirectory(const FullName& directory) {
  unlockDirectory();
  std::optional<std::u16string> system = systemName(directory.text);
  if (!system) return;
  HANDLE opened = CreateFileW(wideChars(*system), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info;
  bool known = GetFileInformationByHandle(opened, &info);
  CloseHandle(opened);
  if (!known || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  wchar_t mutexName[80];
  swprintf(mutexName, 80, L"Global\\veldrix-directory-%08lx-%08lx%08lx", info.dwVolumeSerialNumber,
           info.nFileIndexHigh, info.nFileIndexLow);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName);
  if (!mutex) return;
  DWORD waited = WaitForSingleObject(mutex, INFINITE);
  // An abandoned lock (its holder ended without giving it up) is held all the same.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return;
  }
  lock_ = mutex;
}

void Win32Host::unlockDirectory() {
  if (!lock_) return;
  ReleaseMutex(lock_);
  CloseHandle(lock_);
  lock_ = nullptr;
}

}  // namespace veldrix
