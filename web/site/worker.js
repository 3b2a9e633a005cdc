// The page's worker: runs veldrix (WebAssembly) on one file at a time, so that the page stays
// responsive. Names and text cross in UTF-8, as on a UTF-8 system: the program converts them to
// its Shift-JIS and back by its own rules, as the command-line program does.
import createVeldrix from './veldrix_web.js';

const program = createVeldrix();
const utf8 = new TextEncoder();
const fromUtf8 = new TextDecoder();

// The browser's local time of day in hundredths of a second.
function localTime() {
  const now = new Date();
  return ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 100 +
      Math.floor(now.getMilliseconds() / 10);
}

// A copy of the bytes in the module's memory, which the module takes over: [address, length].
function inModule(module, bytes) {
  const address = module._malloc(Math.max(bytes.length, 1));
  module.HEAPU8.set(bytes, address);
  return [address, bytes.length];
}

function picture(module, mag) {
  const p = module.decodeMag(...inModule(module, mag));
  return { ok: p.ok, error: p.error, width: p.width, height: p.height, rgba: p.rgba };
}

self.onmessage = async (event) => {
  const { id, kind, name, bytes, artist } = event.data;
  try {
    const module = await program;
    if (kind === 'mag') {
      const p = picture(module, bytes);
      self.postMessage({ id, kind, picture: p }, [p.rgba.buffer]);
      return;
    }
    const started = performance.now();
    const run = module.convert(utf8.encode(name), ...inModule(module, bytes), utf8.encode(artist),
                               localTime);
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
    self.postMessage({ id, kind, error: String(error && error.message || error) });
  }
};
