// The page's way into the program (WebAssembly, through embind): convert() and decodeMagPart().
// Short byte strings (names) come in as Uint8Array; a file comes in as the address and length of
// a copy that the caller made with _malloc, which is freed here (embind would copy it byte by
// byte). Names and text come in and go out in UTF-8, as on a UTF-8 system; the conversion to the
// program's Shift-JIS and back is the program's own (web/web_conversion.h) over code page 932 as
// the build machine's iconv has it (web/built_in_code_page.h). Bytes go out as Uint8Array.
// No C++ exception leaves a call: one that would (memory that cannot be had, a fault of the
// program's own) comes back as the result's "failure" ("memory" or "internal") and its text as
// "detail", since the script would see only a number.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>
#include <utility>

#include "web/built_in_code_page.h"
#include "web/web_conversion.h"

namespace {

using emscripten::val;

// The file at `address` (from _malloc), taken over and freed.
std::string takeFile(uintptr_t address, size_t length) {
  char* data = reinterpret_cast<char*>(address);
  std::string bytes(data, length);
  std::free(data);
  return bytes;
}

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

// clock() returns the local time of day in hundredths of a second since midnight; `colours`,
// `dither` and `twoHundredLines` are the options asked for (--colours, --dither, --200-line).
val convertFile(std::string name, uintptr_t bitmapAddress, size_t bitmapLength, std::string user,
                val clock, int colours, const std::string& dither, bool twoHundredLines) {
  std::string bitmap = takeFile(bitmapAddress, bitmapLength);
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
  result.set("mag", bytesOf(run.mag));
  // Why nothing was converted, when the run ended normally without a MAG file.
  const char* skip = "";
  if (run.status == 0 && run.magName.empty()) skip = run.bitmapFound ? skipName(run.skip) : "name";
  result.set("skip", std::string(skip));
  return result;
}

val decodeMagPartOf(uintptr_t magAddress, size_t magLength, int x, int y, int width, int height) {
  veldrix::WebPicture picture =
      veldrix::decodeMagPart(takeFile(magAddress, magLength), x, y, width, height);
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

val convert(std::string name, uintptr_t bitmapAddress, size_t bitmapLength, std::string user,
            val clock, int colours, std::string dither, bool twoHundredLines) {
  return withoutExceptions([&] {
    return convertFile(std::move(name), bitmapAddress, bitmapLength, user, clock, colours, dither,
                       twoHundredLines);
  });
}

val decodeMagPart(uintptr_t magAddress, size_t magLength, int x, int y, int width, int height) {
  return withoutExceptions(
      [&] { return decodeMagPartOf(magAddress, magLength, x, y, width, height); });
}

}  // namespace

EMSCRIPTEN_BINDINGS(veldrix_web) {
  emscripten::function("convert", &convert);
  emscripten::function("decodeMagPart", &decodeMagPart);
}
