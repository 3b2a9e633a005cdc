// Writes code page 932 as this machine's iconv converts it (host/iconv_code_page.h, the native
// program's own code page) into a C++ source file of two sorted tables, for the web page's
// converter, which has no iconv (web/built_in_code_page.h):
//   write_code_page_table FILE
// Every character and every unit is asked, so the tables answer as iconv does for all of them.
// The file is rewritten only when its contents change.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dos/shift_jis.h"
#include "host/iconv_code_page.h"
#include "web/built_in_code_page.h"

namespace {

using veldrix::Bytes;
using veldrix::codePageKey;
using veldrix::isLeadByte;

bool fail(const std::string& why) {
  std::fprintf(stderr, "write_code_page_table: %s\n", why.c_str());
  return false;
}

void table(std::ostringstream& out, const char* name,
           const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
  out << "const CodePageEntry " << name << "[] = {\n";
  for (const auto& [key, value] : entries) {
    out << "    {0x" << std::hex << key << ", 0x" << value << std::dec << "},\n";
  }
  out << "};\nconst size_t " << name << "Size = " << entries.size() << ";\n";
}

bool write(const char* path) {
  std::unique_ptr<veldrix::IconvCodePage> iconv = veldrix::IconvCodePage::open();
  if (!iconv) return fail("the C library has no code page 932");
  // Every Unicode scalar value, in order of its value.
  std::vector<std::pair<uint32_t, uint32_t>> fromUtf8;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    Bytes form = iconv->fromUtf8(veldrix::utf8Of(c));
    if (form.empty()) continue;
    if (form.size() > 2) return fail("a form of more than two bytes");
    fromUtf8.emplace_back(c, codePageKey(form));
  }
  // Every unit: each single byte and each lead byte with any byte after it, in order of their
  // keys (single bytes first).
  std::vector<std::pair<uint32_t, uint32_t>> toUtf8;
  for (uint32_t length = 1; length <= 2; ++length) {
    for (uint32_t bytes = 0; bytes < (1u << (8 * length)); ++bytes) {
      if (length == 2 && !isLeadByte(static_cast<unsigned char>(bytes >> 8))) continue;
      Bytes unit = length == 1 ? Bytes(1, static_cast<char>(bytes))
                               : Bytes{static_cast<char>(bytes >> 8), static_cast<char>(bytes)};
      Bytes text = iconv->toUtf8(unit);
      if (text.empty()) continue;
      char32_t c = veldrix::singleCodePoint(text);
      if (c == veldrix::kNoCodePoint) return fail("a unit that is not one character");
      toUtf8.emplace_back(codePageKey(unit), c);
    }
  }
  std::ostringstream out;
  out << "// Written by tools/write_code_page_table from this machine's iconv: do not edit.\n"
         "#include \"web/built_in_code_page.h\"\n\nnamespace veldrix {\n\n";
  table(out, "kCodePageFromUtf8", fromUtf8);
  table(out, "kCodePageToUtf8", toUtf8);
  out << "\n}  // namespace veldrix\n";

  std::ifstream existing(path, std::ios::binary);
  std::ostringstream old;
  old << existing.rdbuf();
  if (existing && old.str() == out.str()) return true;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << out.str();
  return file.good() || fail(std::string("cannot write ") + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_code_page_table FILE\n");
    return 2;
  }
  return write(argv[1]) ? 0 : 1;
}
