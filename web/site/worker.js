// The page's worker: runs veldrix (WebAssembly) on one file at a time, so that the page stays
// responsive. Text crosses into the program in Shift-JIS, as the program works in it, and comes
// back out decoded.
import createVeldrix from './veldrix_web.js';

const program = createVeldrix();
const shiftJisDecoder = new TextDecoder('shift_jis');
let shiftJisCodes = null;  // character -> its Shift-JIS bytes

// The code table, worked out once from the browser's own Shift-JIS decoder.
function shiftJisTable() {
  if (shiftJisCodes) return shiftJisCodes;
  shiftJisCodes = new Map();
  const strict = new TextDecoder('shift_jis', { fatal: true });
  const add = (bytes) => {
    let text;
    try {
      text = strict.decode(new Uint8Array(bytes));
    } catch {
      return;
    }
    if ([...text].length === 1 && !shiftJisCodes.has(text)) shiftJisCodes.set(text, bytes);
  };
  for (let b = 0x20; b < 0x7f; ++b) add([b]);
  for (let b = 0xa1; b <= 0xdf; ++b) add([b]);
  for (let lead = 0x81; lead <= 0xfc; ++lead) {
    if (lead > 0x9f && lead < 0xe0) continue;
    for (let trail = 0x40; trail <= 0xfc; ++trail) {
      if (trail !== 0x7f) add([lead, trail]);
    }
  }
  return shiftJisCodes;
}

// A character Shift-JIS lacks becomes "_", which every name may hold.
function toShiftJis(text) {
  const out = [];
  for (const ch of text) {
    const code = ch.charCodeAt(0);
    if (ch.length === 1 && code >= 0x20 && code < 0x7f) {
      out.push(code);
    } else {
      out.push(...(shiftJisTable().get(ch) ?? [0x5f]));
    }
  }
  return new Uint8Array(out);
}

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
    const run = module.convert(toShiftJis(name), ...inModule(module, bytes), toShiftJis(artist),
                               localTime);
    const milliseconds = performance.now() - started;
    const result = {
      id,
      kind,
      milliseconds,
      status: run.status,
      transcript: shiftJisDecoder.decode(run.transcript).replace(/\r\n/g, '\n'),
      magName: shiftJisDecoder.decode(run.magName),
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
