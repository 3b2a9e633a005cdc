// The page's worker: runs veldrix (WebAssembly) on one file at a time, so that the page stays
// responsive. Names and text cross in UTF-8, as on a UTF-8 system: the program converts them to
// its Shift-JIS and back by its own rules, as the command-line program does.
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

// A copy of the bytes in the module's memory, which the module takes over: [address, length].
function inModule(module, bytes) {
  const address = module._malloc(Math.max(bytes.length, 1));
  if (!address) throw new Failure('memory');
  module.HEAPU8.set(bytes, address);
  return [address, bytes.length];
}

function picture(module, mag) {
  const p = checked(module.decodeMag(...inModule(module, mag)));
  return { ok: p.ok, error: p.error, width: p.width, height: p.height, rgba: p.rgba };
}

self.onmessage = async (event) => {
  const { id, kind, name, bytes, artist } = event.data;
  let module;
  try {
    module = await program;
  } catch (error) {
    self.postMessage({ id, kind, failure: 'start', detail: failureOf(error).detail });
    return;
  }
  try {
    if (kind === 'mag') {
      const p = picture(module, bytes);
      self.postMessage({ id, kind, picture: p }, [p.rgba.buffer]);
      return;
    }
    const started = performance.now();
    const run = checked(module.convert(utf8.encode(name), ...inModule(module, bytes),
                                       utf8.encode(artist), localTime));
    const milliseconds = performance.now() - started;
    const result = {
      id,
      kind,
      milliseconds,
      status: run.status,
      transcript: fromUtf8.decode(run.transcript).replace(/\r\n/g, '\n'),
      magName: fromUtf8.decode(run.magName),
      mag: run.mag,
      skip: run.skip,
      picture: run.mag.length ? picture(module, run.mag) : null,
    };
    const transfer = [run.mag.buffer];
    if (result.picture) transfer.push(result.picture.rgba.buffer);
    self.postMessage(result, transfer);
  } catch (error) {
    self.postMessage({ id, kind, ...failureOf(error) });
    // The module may be left unusable (an abort, memory it could not grow): the next file gets
    // a fresh one.
    program = createVeldrix();
  }
};
