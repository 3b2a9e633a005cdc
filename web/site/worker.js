// The page's worker: runs veldrix (WebAssembly) on one file at a time, so that the page stays
// responsive. Names and text cross in UTF-8, as on a UTF-8 system: the program converts them to
// its Shift-JIS and back by its own rules, as the command-line program does. It also decodes the
// parts of pictures that the page's previews show (MAG pictures by the program's decoder, the
// others by the browser's), and makes the PNG file of a MAG file.
//
// A file that cannot be handled comes back as a failure the page tells in words (text.js's
// failures): "start" (the converter could not be started), "memory" (it ran out of memory) or
// "internal" (an error of its own), with the error's own text as the detail when it has one.
import createVeldrix from './veldrix_web.js';
import { crc32 } from './zip.js';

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

// A copy of the bytes in the module's memory, which the module takes over: [address, length].
function inModule(module, bytes) {
  const address = module._malloc(Math.max(bytes.length, 1));
  if (!address) throw new Failure('memory');
  module.HEAPU8.set(bytes, address);
  return [address, bytes.length];
}

// The part of the MAG picture at `part` ({ x, y, width, height }, cut at the picture's edges).
function picturePart(module, mag, part) {
  const p = checked(module.decodeMagPart(...inModule(module, mag), part.x, part.y, part.width,
                                         part.height));
  return { ok: p.ok, error: p.error, pictureWidth: p.pictureWidth,
           pictureHeight: p.pictureHeight, x: p.x, y: p.y, width: p.width, height: p.height,
           rgba: p.rgba };
}

// The PNG file of a whole MAG picture, as the browser writes one.
async function pngOf(module, mag, width, height) {
  const whole = picturePart(module, mag, { x: 0, y: 0, width, height });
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
    const p = picturePart(module, mag, message.part);
    self.postMessage({ id, kind, picture: p }, [p.rgba.buffer]);
    return;
  }
  if (kind === 'mag') {
    const p = picturePart(module, message.bytes, message.part);
    const png = p.ok ? await pngOf(module, message.bytes, p.pictureWidth, p.pictureHeight) : null;
    self.postMessage({ id, kind, picture: p, png }, [p.rgba.buffer]);
    return;
  }
  const { name, bytes, artist, colours, twoHundredLines } = message;
  const started = performance.now();
  const run = checked(module.convert(utf8.encode(name), ...inModule(module, bytes),
                                     utf8.encode(artist), localTime, colours, twoHundredLines));
  const milliseconds = performance.now() - started;
  const result = {
    id,
    kind,
    milliseconds,
    status: run.status,
    transcript: fromUtf8.decode(run.transcript).replace(/\r\n/g, '\n'),
    magName: fromUtf8.decode(run.magName),
    // The MAG file as the Blob the page keeps (made here, so that the page copies nothing).
    mag: new Blob([run.mag], { type: 'application/octet-stream' }),
    crc: run.mag.length ? crc32(run.mag) : 0,  // for the page's zip
    skip: run.skip,
    // The part of the picture the preview shows first.
    picture: run.mag.length ? picturePart(module, run.mag, message.part) : null,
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
