// The page's worker: runs veldrix (WebAssembly) on one file at a time, so that the page stays
// responsive. Names and text cross in UTF-8, as on a UTF-8 system: the program converts them to
// its Shift-JIS and back by its own rules, as the command-line program does. It also decodes the
// parts of pictures that the page's previews show (MAG pictures by the program's decoder, the
// others by the browser's), and makes the PNG file of a MAG file. A picture the program does not
// read itself (GIF, JPEG, WebP, ...) is decoded by the browser into a 24-bit bitmap, which the
// program then converts as any bitmap.
//
// A file that cannot be handled comes back as a failure the page tells in words (text.js's
// failures): "start" (the converter could not be started), "memory" (it ran out of memory) or
// "internal" (an error of its own), with the error's own text as the detail when it has one.
import createVeldrix from './veldrix_web.js';

let program = createVeldrix();
const utf8 = new TextEncoder();
const fromUtf8 = new TextDecoder();

// The browser's local time of day in hundredths of a second.
function localTime() {
  const now = new Date();
  return ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 100 +
      Math.floor(now.getMilliseconds() / 10);
}

class Failure extends Error {
  constructor(failure, detail = '') {
    super(detail);
    this.failure = failure;
  }
}

// The failure of an error thrown while a file was handled. A C++ exception reaches the script
// as a bare number, which says nothing to anyone: it is no detail.
function failureOf(error) {
  if (error instanceof Failure) return { failure: error.failure, detail: error.message };
  const detail = typeof error === 'string' ? error
      : error instanceof Error ? `${error.name}: ${error.message}` : '';
  const memory = error instanceof RangeError || /out of memory|\bOOM\b/i.test(detail);
  return { failure: memory ? 'memory' : 'internal', detail };
}

// The module's own failure in a result, thrown.
function checked(result) {
  if (result.failure) throw new Failure(result.failure, result.detail);
  return result;
}

// `use(address, length)` of a copy of the bytes in the module's memory, freed after it.
function inModule(module, bytes, use) {
  const address = module._malloc(Math.max(bytes.length, 1));
  if (!address) throw new Failure('memory');
  try {
    module.HEAPU8.set(bytes, address);
    return use(address, bytes.length);
  } finally {
    module._free(address);
  }
}

// The part at `part` ({ x, y, width, height }, cut at the picture's edges) of the MAG picture
// whose file lies at `address` in the module's memory. `wholeFile`: decoded to its end, so that a
// fault anywhere in it is found (a MAG file given to the page); else decoded no further than the
// part (the program's own file, or one decoded whole before).
function picturePart(module, address, length, part, wholeFile = false) {
  const p = checked(module.decodeMagPart(address, length, part.x, part.y, part.width,
                                         part.height, wholeFile));
  return { ok: p.ok, error: p.error, pictureWidth: p.pictureWidth,
           pictureHeight: p.pictureHeight, x: p.x, y: p.y, width: p.width, height: p.height,
           rgba: p.rgba, palette: p.palette };
}

// The PNG file of a whole MAG picture, as the browser writes one.
async function pngOf(whole) {
  const { width, height } = whole;
  const canvas = new OffscreenCanvas(width, height);
  canvas.getContext('2d').putImageData(new ImageData(whole.rgba, width, height), 0, 0);
  return canvas.convertToBlob({ type: 'image/png' });
}

// A part of a picture file as the browser's own decoder reads it, without colour management;
// opaque. null when the browser cannot read it.
async function filePart(file, part) {
  let image;
  try {
    image = await createImageBitmap(file, part.x, part.y, part.width, part.height,
                                    { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
  } catch {
    return null;
  }
  const canvas = new OffscreenCanvas(part.width, part.height);
  const context = canvas.getContext('2d', { willReadFrequently: true });  // no GPU read-back
  context.drawImage(image, 0, 0);
  image.close();
  const pixels = context.getImageData(0, 0, part.width, part.height);
  for (let i = 3; i < pixels.data.length; i += 4) pixels.data[i] = 255;
  return { ...part, rgba: pixels.data };
}

// The format of a picture the browser decodes, by its first bytes (or else by its MIME type).
function formatOf(bytes, type) {
  const start = String.fromCharCode(...bytes.subarray(0, 12));
  if (start.startsWith('GIF8')) return 'GIF';
  if (bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return 'JPEG';
  if (start.startsWith('RIFF') && start.slice(8, 12) === 'WEBP') return 'WebP';
  return (type || '').replace(/^image\//, '').toUpperCase() || '?';
}

// A colour channel laid over black by its alpha, rounded (as the program lays a true-colour
// bitmap's transparent pixels over black).
const overBlack = (c, a) => Math.floor((c * a + 127) / 255);

// A 24-bit bitmap (40-byte header, bottom row first) of the pixels `rgba` (red, green, blue,
// alpha, top row first), each laid over black.
function bitmapFile(width, height, rgba) {
  const rowBytes = Math.ceil((width * 3) / 4) * 4;
  const size = 54 + rowBytes * height;
  const bytes = new Uint8Array(size);
  const header = new DataView(bytes.buffer);
  bytes.set([0x42, 0x4d]);  // "BM"
  header.setUint32(2, size, true);
  header.setUint32(10, 54, true);  // the rows' offset
  header.setUint32(14, 40, true);  // the info header's size
  header.setInt32(18, width, true);
  header.setInt32(22, height, true);
  header.setUint16(26, 1, true);  // planes
  header.setUint16(28, 24, true);  // bits a pixel
  header.setUint32(34, rowBytes * height, true);
  for (let y = 0; y < height; ++y) {
    let at = 54 + (height - 1 - y) * rowBytes;
    for (let i = 4 * y * width, end = i + 4 * width; i < end; i += 4) {
      const alpha = rgba[i + 3];
      bytes[at++] = overBlack(rgba[i + 2], alpha);
      bytes[at++] = overBlack(rgba[i + 1], alpha);
      bytes[at++] = overBlack(rgba[i], alpha);
    }
  }
  return bytes;
}

// The picture file `bytes` as the browser decodes it (without colour management, its alpha
// not applied), made a 24-bit bitmap named after the file's base name (photo.jpg: photo.BMP);
// null when the browser cannot decode it.
async function decodedPicture(name, bytes, type) {
  let image;
  try {
    image = await createImageBitmap(new Blob([bytes]),
                                    { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
  } catch {
    return null;
  }
  const { width, height } = image;
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(image, 0, 0);
  image.close();
  const rgba = context.getImageData(0, 0, width, height).data;
  const dot = name.lastIndexOf('.');
  return { format: formatOf(bytes, type), width, height,
           name: `${dot > 0 ? name.slice(0, dot) : name}.BMP`,
           bytes: bitmapFile(width, height, rgba) };
}

async function handle(module, message) {
  const { id, kind } = message;
  if (kind === 'filePart') {
    const p = await filePart(message.file, message.part);
    self.postMessage({ id, kind, picture: p }, p ? [p.rgba.buffer] : []);
    return;
  }
  if (kind === 'part') {
    // message.mag: the MAG file's Blob, which the page keeps.
    const mag = new Uint8Array(await message.mag.arrayBuffer());
    const p = inModule(module, mag, (address, length) =>
      picturePart(module, address, length, message.part));
    self.postMessage({ id, kind, picture: p }, [p.rgba.buffer]);
    return;
  }
  if (kind === 'mag') {
    const [p, whole] = inModule(module, message.bytes, (address, length) => {
      const shown = picturePart(module, address, length, message.part, true);
      return [shown, shown.ok && picturePart(module, address, length,
                                             { x: 0, y: 0, width: shown.pictureWidth,
                                               height: shown.pictureHeight })];
    });
    const png = p.ok ? await pngOf(whole) : null;
    self.postMessage({ id, kind, picture: p, png }, [p.rgba.buffer]);
    return;
  }
  const { artist, colours, dither, twoHundredLines } = message;
  let { name, bytes } = message;
  // A picture that the program does not read itself goes to it as the browser decodes it.
  const decoded = message.decode ? await decodedPicture(name, bytes, message.type) : null;
  if (decoded) ({ name, bytes } = decoded);
  const started = performance.now();
  // The file written straight into the room the module makes for it, which the program takes;
  // HEAPU8 only once the room is made, as making it may grow the memory (a new buffer).
  const { address } = checked(module.fileRoom(bytes.length));
  module.HEAPU8.set(bytes, address);
  const run = checked(module.convert(utf8.encode(name), utf8.encode(artist), localTime, colours,
                                     dither, twoHundredLines));
  const milliseconds = performance.now() - started;
  // run.mag: a view of the MAG file where the module keeps it, until a call grows its memory:
  // copied once, into the Blob the page keeps (made here, so that the page copies nothing), and
  // read where it lies for its CRC and the first part of its picture.
  const magAddress = run.mag.byteOffset;
  const magLength = run.mag.length;
  const result = {
    id,
    kind,
    milliseconds,
    status: run.status,
    transcript: fromUtf8.decode(run.transcript).replace(/\r\n/g, '\n'),
    magName: fromUtf8.decode(run.magName),
    mag: new Blob([run.mag], { type: 'application/octet-stream' }),
    crc: module.crc32Of(magAddress, magLength),  // for the page's zip
    skip: run.skip,
    // What the browser made of a picture the program does not read itself.
    decoded: decoded && { format: decoded.format, name: decoded.name, width: decoded.width,
                          height: decoded.height },
    // The part of the picture the preview shows first.
    picture: magLength ? picturePart(module, magAddress, magLength, message.part) : null,
  };
  self.postMessage(result, result.picture ? [result.picture.rgba.buffer] : []);
}

self.onmessage = async (event) => {
  const { id, kind } = event.data;
  let module;
  try {
    module = await program;
  } catch (error) {
    self.postMessage({ id, kind, failure: 'start', detail: failureOf(error).detail });
    return;
  }
  try {
    await handle(module, event.data);
  } catch (error) {
    self.postMessage({ id, kind, ...failureOf(error) });
    // The module may be left unusable (an abort, memory it could not grow): the next file gets
    // a fresh one.
    program = createVeldrix();
  }
};
