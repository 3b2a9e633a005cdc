// The page's way into the program (WebAssembly, through embind): fileRoom() and convert(),
// decodeMagPart(), and crc32Of() for the page's zip. Short byte strings (names) come in as
// Uint8Array. The picture file to convert is written by the caller straight into the room that
// fileRoom() makes for it in the module's memory, which the conversion then takes over (embind
// would copy it byte by byte, and a copy made with _malloc would be copied once more); a MAG file
// to decode is read where it lies in the module's memory. Names and text come in and go out in
// UTF-8, as on a UTF-8 system; the conversion to the program's Shift-JIS and back is the program's
// own (web/web_conversion.h) over code page 932 as the build machine's iconv has it
// (web/built_in_code_page.h). Names and the transcript go out as Uint8Array copies; the MAG file as
// a view of the module's memory, where the module keeps it until the next conversion (see convert).
// No C++ exception leaves a call: one that would (memory that cannot be had, a fault of the
// program's own) comes back as the result's "failure" ("memory" or "internal") and its text as
// "detail", since the script would see only a number.
#include <emscripten/bind.h>
#include <emscripten/val.h>
#include <zlib.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "web/built_in_code_page.h"
#include "web/web_conversion.h"

namespace {

using emscripten::val;

// The picture file of the next conversion, made by fileRoom(), and the MAG file of the last
// one, which its result's view shows.
std::string nextFile;
std::string lastMag;

val bytesOf(const std::string& bytes) {
  // A copy: the view into the module's memory would change under the next call.
  return val::global("Uint8Array")
      .new_(emscripten::typed_memory_view(bytes.size(),
                                          reinterpret_cast<const uint8_t*>(bytes.data())));
}

// The one place that names the program's skip reasons for the page: web/site/text.js has a
// text in each language for every name here (the browser test holds the two together), and a
// new reason warns (and with VELDRIX_WERROR=ON does not build) until it is named here.
const char* skipName(veldrix::SkipReason reason) {
  switch (reason) {
    case veldrix::SkipReason::None: return "";
    case veldrix::SkipReason::Empty: return "empty";
    case veldrix::SkipReason::Short: return "short";
    case veldrix::SkipReason::NotBitmap: return "notBitmap";
    case veldrix::SkipReason::Colours: return "colours";
    case veldrix::SkipReason::Compressed: return "compressed";
    case veldrix::SkipReason::Width: return "width";
    case veldrix::SkipReason::Height: return "height";
    case veldrix::SkipReason::NotPng: return "notPng";
    case veldrix::SkipReason::Damaged: return "damaged";
    case veldrix::SkipReason::TooLarge: return "tooLarge";
  }
  return "other";  // a reason not named here still shows that the file was skipped
}

val failure(const char* kind, const char* detail) {
  val result = val::object();
  result.set("failure", std::string(kind));
  result.set("detail", std::string(detail));
  return result;
}

// `call`'s result, or the failure of the exception it throws.
template <typename Call>
val withoutExceptions(Call call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return failure("memory", "");
  } catch (const std::exception& e) {
    return failure("internal", e.what());
  } catch (...) {
    return failure("internal", "");
  }
}

// The dithering the page names as the command line does (--dither diffusion|ordered|none).
veldrix::Dithering ditheringOf(const std::string& name) {
  if (name == "diffusion") return veldrix::Dithering::Diffusion;
  if (name == "ordered") return veldrix::Dithering::Ordered;
  if (name == "none") return veldrix::Dithering::None;
  throw std::invalid_argument("no dithering " + name);
}

// Room for the picture file of `length` bytes that the next convert() takes: { address }.
val makeFileRoom(size_t length) {
  nextFile = std::string();  // the memory of a file that was never converted first
  nextFile.resize(length);
  val result = val::object();
  result.set("address", reinterpret_cast<uintptr_t>(nextFile.data()));
  return result;
}

// Converts the file that the caller wrote into fileRoom()'s room. clock() returns the local time
// of day in hundredths of a second since midnight; `colours`, `dither` and `twoHundredLines` are
// the options asked for (--colours, --dither, --200-line). The result's `mag` is a view of the
// MAG file in the module's memory: valid until the next conversion, and only while the memory
// does not grow (any other call may grow it), so the caller copies what it keeps at once.
val convertFile(std::string name, std::string user, val clock, int colours,
                const std::string& dither, bool twoHundredLines) {
  std::string bitmap = std::move(nextFile);
  nextFile = std::string();
  lastMag = std::string();
  auto timeOfDay = [&clock] {
    int hundredths = clock().as<int>();
    return veldrix::TimeOfDay{hundredths / 360000, hundredths / 6000 % 60, hundredths / 100 % 60,
                              hundredths % 100};
  };
  veldrix::ConversionOptions options;
  options.colours = colours;
  options.dither = ditheringOf(dither);
  options.twoHundredLines = twoHundredLines;
  veldrix::WebConversion run =
      veldrix::convertOnMemoryHost(name, std::move(bitmap), user, options, timeOfDay,
                                   std::make_unique<veldrix::BuiltInCodePage>());
  val result = val::object();
  result.set("status", run.status);
  result.set("transcript", bytesOf(run.transcript));
  result.set("magName", bytesOf(run.magName));
  // Why nothing was converted, when the run ended normally without a MAG file.
  const char* skip = "";
  if (run.status == 0 && run.magName.empty()) skip = run.bitmapFound ? skipName(run.skip) : "name";
  result.set("skip", std::string(skip));
  // Last, so that nothing grows the memory under the view.
  lastMag = std::move(run.mag);
  result.set("mag", emscripten::typed_memory_view(
                        lastMag.size(), reinterpret_cast<const uint8_t*>(lastMag.data())));
  return result;
}

// The MAG file at `magAddress` in the module's memory stays the caller's; `wholeFile` as for
// veldrix::decodeMagPart.
val decodeMagPartOf(uintptr_t magAddress, size_t magLength, int x, int y, int width, int height,
                    bool wholeFile) {
  veldrix::WebPicture picture =
      veldrix::decodeMagPart(std::string_view(reinterpret_cast<const char*>(magAddress), magLength),
                             x, y, width, height, wholeFile);
  val result = val::object();
  result.set("ok", picture.ok);
  result.set("error", picture.error);
  result.set("pictureWidth", picture.pictureWidth);
  result.set("pictureHeight", picture.pictureHeight);
  result.set("x", picture.x);
  result.set("y", picture.y);
  result.set("width", picture.width);
  result.set("height", picture.height);
  result.set("rgba",
             val::global("Uint8ClampedArray")
                 .new_(emscripten::typed_memory_view(picture.rgba.size(), picture.rgba.data())));
  // Red, green, blue of each entry of the MAG file's palette.
  result.set("palette", val::global("Uint8Array")
                            .new_(emscripten::typed_memory_view(picture.palette.size(),
                                                                picture.palette.data())));
  return result;
}

// The CRC-32 of the bytes at `address` in the module's memory, as zip stores it (zlib's).
unsigned crc32Of(uintptr_t address, size_t length) {
  return static_cast<unsigned>(
      crc32_z(0, reinterpret_cast<const Bytef*>(address), static_cast<z_size_t>(length)));
}

val fileRoom(size_t length) {
  return withoutExceptions([&] { return makeFileRoom(length); });
}

val convert(std::string name, std::string user, val clock, int colours, std::string dither,
            bool twoHundredLines) {
  return withoutExceptions([&] {
    return convertFile(std::move(name), std::move(user), clock, colours, dither, twoHundredLines);
  });
}

val decodeMagPart(uintptr_t magAddress, size_t magLength, int x, int y, int width, int height,
                  bool wholeFile) {
  return withoutExceptions(
      [&] { return decodeMagPartOf(magAddress, magLength, x, y, width, height, wholeFile); });
}

}  // namespace

EMSCRIPTEN_BINDINGS(veldrix_web) {
  emscripten::function("fileRoom", &fileRoom);
  emscripten::function("convert", &convert);
  emscripten::function("decodeMagPart", &decodeMagPart);
  emscripten::function("crc32Of", &crc32Of);
}
