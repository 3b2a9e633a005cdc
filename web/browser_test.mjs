// The web page in a real browser: Debian's Chromium, headless, driven by puppeteer-core. Run by
// tools/test_web.sh, which builds the site, serves it and passes in where everything is:
//   SITE_URL  the served page        CHROMIUM  the browser        OUT  a folder for results
//   VELDRIX, MAG2PNG  the native programs, whose files and transcripts the page must match
//   MAKE_SAMPLE  the native bitmap writer          SAMPLE  the bundled sample
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import zlib from 'node:zlib';
import { unzipSync } from 'fflate';
import { launchChromium } from './chromium.mjs';

const { SITE_URL, CHROMIUM, OUT, VELDRIX, MAG2PNG, MAKE_SAMPLE, SAMPLE } = process.env;
const origin = new URL(SITE_URL).origin;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'veldrix-web-'));
const ARTIST = 'WEB TEST';

// --- Bitmaps in every layout the converter reads, written here with known pixels ---

function palette(count) {
  const entries = [];
  for (let i = 0; i < count; ++i) entries.push([(i * 37) & 0xff, (i * 91 + 20) & 0xff, (255 - i * 13) & 0xff]);
  return entries;  // blue, green, red
}

function picturePixels(width, height, seed) {
  const pixels = [];
  let state = seed;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      state = (state * 1103515245 + 12345) >>> 0;
      // Runs and repeats, so that the encoder copies as well as stores.
      pixels.push(((x >> 3) + (y >> 2) + ((state >>> 28) & 1)) % 16);
    }
  }
  return pixels;
}

// A bitmap of 1, 2, 4 or 8 bits a pixel (3: a depth the converter does not read; 24: true colour, a colour for each column): info header of `infoSize` bytes (12: OS/2 1.x), `entries` palette entries,
// `gap` bytes between palette and rows, rows top row first when `topDown`.
function bitmap({ width, height, infoSize = 40, entries = 16, gap = 0, topDown = false,
                  bits = 4, seed = 1 }) {
  const os2 = infoSize === 12;
  const entryBytes = os2 ? 3 : 4;
  const colours = palette(16);
  const paletteEntries = os2 ? 16 : entries;
  const pixels = picturePixels(width, height, seed).map((p) => bits < 4 ? p % (1 << bits) : p);
  const rowBytes = Math.ceil((width * bits) / 32) * 4;
  const dataOffset = 14 + infoSize + paletteEntries * entryBytes + gap;
  const size = dataOffset + rowBytes * height;
  const b = Buffer.alloc(size, 0);
  b.write('BM', 0, 'latin1');
  b.writeUInt32LE(size, 2);
  b.writeUInt32LE(dataOffset, 10);
  b.writeUInt32LE(infoSize, 14);
  if (os2) {
    b.writeUInt16LE(width, 18);
    b.writeUInt16LE(height, 20);
    b.writeUInt16LE(1, 22);
    b.writeUInt16LE(bits, 24);
  } else {
    b.writeInt32LE(width, 18);
    b.writeInt32LE(topDown ? -height : height, 22);
    b.writeUInt16LE(1, 26);
    b.writeUInt16LE(bits, 28);
    if (14 + infoSize >= 38) b.writeUInt32LE(rowBytes * height, 34);
    if (14 + infoSize >= 50 && entries < 2 ** Math.min(bits, 8)) b.writeUInt32LE(entries, 46);
  }
  for (let i = 0; i < paletteEntries; ++i) {
    const at = 14 + infoSize + i * entryBytes;
    b[at] = colours[i][0];
    b[at + 1] = colours[i][1];
    b[at + 2] = colours[i][2];
  }
  b.fill(0xc3, dataOffset - gap, dataOffset);
  for (let y = 0; y < height; ++y) {
    const stored = topDown ? y : height - 1 - y;
    for (let x = 0; x < width; ++x) {
      const at = dataOffset + stored * rowBytes;
      if (bits <= 8) {
        // The leftmost pixel in the highest bits of its byte.
        const bit = x * bits;
        b[at + (bit >> 3)] |= pixels[y * width + x] << (8 - bits - (bit & 7));
      } else {
        b[at + x * 3] = x;  // 24 bits: any colour will do
      }
    }
  }
  // The pixels as the page must show them: red, green, blue, 255 (entries missing are black).
  const rgba = [];
  for (const p of pixels) {
    const c = p < paletteEntries ? colours[p] : [0, 0, 0];
    rgba.push(c[2], c[1], c[0], 255);
  }
  return { bytes: b, rgba };
}

// The sample's own pixels (40-byte header, bottom-up, 16 entries).
function samplePixels(bytes) {
  const width = bytes.readInt32LE(18), height = bytes.readInt32LE(22);
  const offset = bytes.readUInt32LE(10), rowBytes = Math.ceil(width / 8) * 4;
  const rgba = [];
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const byte = bytes[offset + (height - 1 - y) * rowBytes + (x >> 1)];
      const p = x % 2 ? byte & 15 : byte >> 4;
      const e = 54 + 4 * p;
      rgba.push(bytes[e + 2], bytes[e + 1], bytes[e], 255);
    }
  }
  return rgba;
}

// A 24-bit bitmap (40-byte header, bottom row first) of `rgba`'s pixels (top row first), each
// channel laid over black by its alpha and rounded, as the page makes one of a picture the
// browser decodes.
function trueColourBitmap(width, height, rgba) {
  const rowBytes = Math.ceil((width * 3) / 4) * 4;
  const b = Buffer.alloc(54 + rowBytes * height, 0);
  b.write('BM', 0, 'latin1');
  b.writeUInt32LE(b.length, 2);
  b.writeUInt32LE(54, 10);
  b.writeUInt32LE(40, 14);
  b.writeInt32LE(width, 18);
  b.writeInt32LE(height, 22);
  b.writeUInt16LE(1, 26);
  b.writeUInt16LE(24, 28);
  b.writeUInt32LE(rowBytes * height, 34);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const p = rgba.subarray(4 * (y * width + x));
      const at = 54 + (height - 1 - y) * rowBytes + 3 * x;
      for (let c = 0; c < 3; ++c) b[at + c] = Math.round((p[2 - c] * p[3]) / 255);
    }
  }
  return b;
}

// A picture of many colours (more than 256): gradients with a pattern over them.
function manyColours(width, height) {
  const rgba = Buffer.alloc(4 * width * height);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const at = 4 * (y * width + x);
      rgba[at] = Math.round((x * 255) / (width - 1));
      rgba[at + 1] = Math.round((y * 255) / (height - 1));
      rgba[at + 2] = ((x ^ y) * 11) & 0xff;
      rgba[at + 3] = 255;
    }
  }
  return rgba;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// A PNG file of `rgba`'s pixels, 8 bits a channel, red, green and blue (the alpha left out).
function truecolourPng(width, height, rgba) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;  // bits a channel
  header[9] = 2;  // truecolour
  const rows = Buffer.alloc((1 + 3 * width) * height);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      for (let c = 0; c < 3; ++c) rows[y * (1 + 3 * width) + 1 + 3 * x + c] = rgba[4 * (y * width + x) + c];
    }
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
                        chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(rows)),
                        chunk('IEND', Buffer.alloc(0))]);
}

// A GIF file of `indices` (a byte a pixel, top row first) into `colours` (256 of [r, g, b]),
// written by hand: every LZW code 9 bits wide, a clear code before every 128 pixels, so that
// the code table never grows wider and each code is one pixel.
function gifFile(width, height, colours, indices) {
  const bytes = [...Buffer.from('GIF89a', 'latin1'), width & 0xff, width >> 8, height & 0xff,
                 height >> 8, 0xf7, 0, 0];  // a global table of 256 colours
  for (const [r, g, b] of colours) bytes.push(r, g, b);
  bytes.push(0x2c, 0, 0, 0, 0, width & 0xff, width >> 8, height & 0xff, height >> 8, 0);
  bytes.push(8);  // the LZW code size: 256 literal codes, clear 256, end 257
  const codes = [];
  indices.forEach((index, i) => {
    if (i % 128 === 0) codes.push(256);
    codes.push(index);
  });
  codes.push(257);
  const data = [];
  let bits = 0;
  let held = 0;
  for (const code of codes) {
    held |= code << bits;
    bits += 9;
    while (bits >= 8) {
      data.push(held & 0xff);
      held >>>= 8;
      bits -= 8;
    }
  }
  if (bits) data.push(held & 0xff);
  for (let i = 0; i < data.length; i += 255) {
    const block = data.slice(i, i + 255);
    bytes.push(block.length, ...block);
  }
  bytes.push(0, 0x3b);
  return Buffer.from(bytes);
}

function write(name, bytes) {
  const file = path.join(work, name);
  fs.writeFileSync(file, bytes);
  return file;
}

// What build/veldrix prints and writes for the same file, run as "veldrix OPTIONS NAME" in a
// folder of its own that holds the file under its name, in a UTF-8 locale, USER set as on the
// page and no TMP. The MAG file is the one file it adds, under the name it gives it.
function native(name, bytes, artist = ARTIST, options = []) {
  const dir = fs.mkdtempSync(path.join(work, 'native-'));
  fs.writeFileSync(path.join(dir, name), bytes);
  const env = { PATH: process.env.PATH, LC_ALL: 'C.UTF-8', USER: artist };
  const run = spawnSync(VELDRIX, [...options, name], { cwd: dir, env, encoding: 'utf8' });
  const { stdout: transcript, status } = run;
  const made = fs.readdirSync(dir).filter((file) => file !== name);
  assert.ok(made.length <= 1, `${name}: the native program leaves one file at most: ${made}`);
  const magName = made.length ? made[0] : null;
  const mag = magName ? fs.readFileSync(path.join(dir, magName)) : null;
  return { transcript, mag, magName, status };
}

// A bitmap that make_sample writes (ARGS: its kind, size, seed and form), as a file of `name`.
function sample(name, args) {
  const file = path.join(work, name);
  execFileSync(MAKE_SAMPLE, [file, ...args]);
  return file;
}

const masked = (text) => text.replace(/\r\n/g, '\n').replace(/\d\d:\d\d:\d\d/g, 'hh:mm:ss');

// --- The browser ---

const browser = await launchChromium(CHROMIUM);
const problems = [];
const requests = [];
const responses = [];
// Every page the test opens is watched alike.
function watch(page) {
  page.on('console', (message) => {
    // Errors, and the scripts' own warnings (those with arguments; the browser's hints have
    // none): the worker warns when it cannot compile the .wasm file as it streams in (a wrong
    // type) or at all (a policy that forbids it).
    if (message.type() === 'error' || (message.type() === 'warn' && message.args().length)) {
      problems.push(`console ${message.type()}: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('requestfailed', (request) => problems.push(`failed: ${request.url()}`));
  page.on('request', (request) => requests.push(request.url()));
  page.on('response', (response) => responses.push(response));
  return page;
}
const page = watch(await browser.newPage());
const downloads = path.join(work, 'downloads');
fs.mkdirSync(downloads);
const cdp = await page.createCDPSession();
// Downloads land in `downloads` and are read once the browser says they are complete.
const browserSession = await browser.target().createCDPSession();
await browserSession.send('Browser.setDownloadBehavior',
                          { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
const downloadNames = new Map();  // download -> file name
const downloadWaiters = new Map();  // file name -> what resolves when it is complete
browserSession.on('Browser.downloadWillBegin',
                  (event) => downloadNames.set(event.guid, event.suggestedFilename));
browserSession.on('Browser.downloadProgress', (event) => {
  if (event.state !== 'completed') return;
  const name = downloadNames.get(event.guid);
  downloadWaiters.get(name)?.();
  downloadWaiters.delete(name);
});

// The file that the action downloads.
async function downloadBy(name, action) {
  const file = path.join(downloads, name);
  fs.rmSync(file, { force: true });
  const complete = new Promise((resolve) => downloadWaiters.set(name, resolve));
  await action();
  const none = new Promise((resolve) => setTimeout(resolve, 10000, 'none'));
  assert.notEqual(await Promise.race([complete, none]), 'none', `${name} was downloaded`);
  return fs.readFileSync(file);
}

await page.setViewport({ width: 1440, height: 900 });
await page.goto(SITE_URL, { waitUntil: 'networkidle0' });

async function cardDone(name) {
  const selector = `[data-name="${name}"][data-done]`;
  await page.waitForSelector(selector, { timeout: 60000 });
  return selector;
}

async function choose(...files) {
  const input = await page.$('#files');
  await input.uploadFile(...files);
}

async function drop(...files) {
  const data = { items: [], files, dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await cdp.send('Input.dispatchDragEvent', { type, x: 300, y: 300, data });
  }
}

// The pixels of a card's canvas (data-kind "bitmap" or "mag") at 1x, as base64.
async function canvasPixels(card, kind) {
  return page.$eval(`${card} canvas.preview[data-kind="${kind}"]`, (canvas) => {
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 8192) {
      text += String.fromCharCode(...data.subarray(i, i + 8192));
    }
    return { width: canvas.width, height: canvas.height, pixels: btoa(text) };
  });
}

function expectPixels(actual, width, height, rgba, what) {
  assert.equal(actual.width, width, `${what}: width`);
  assert.equal(actual.height, height, `${what}: height`);
  const got = Buffer.from(actual.pixels, 'base64');
  const want = Buffer.from(rgba);
  const at = got.findIndex((v, i) => v !== want[i]);
  assert.ok(at < 0, `${what}: pixels differ from byte ${at}: ${got.subarray(at, at + 8).join()} ` +
                    `instead of ${want.subarray(at, at + 8).join()}`);
}

function download(card, name) {
  return downloadBy(name, () => page.click(`${card} a.download`));
}

let passed = 0;
async function check(what, body) {
  await body();
  ++passed;
  console.log(`ok ${passed} - ${what}`);
}

await page.type('#artist', ARTIST);

await check('the sample: MAG file, transcript and both previews', async () => {
  const bytes = fs.readFileSync(SAMPLE);
  const file = write('SAMPLE.BMP', bytes);
  await choose(file);
  const card = await cardDone('SAMPLE.BMP');
  const expected = native('SAMPLE.BMP', bytes);
  const transcript = await page.$eval(`${card} pre.transcript`, (e) => e.textContent);
  assert.equal(masked(transcript), masked(expected.transcript));
  assert.match(transcript, /→/);
  assert.equal(await page.$eval(`${card} a.download`, (a) => a.download), 'SAMPLE.MAG');
  const mag = await download(card, 'SAMPLE.MAG');
  assert.ok(mag.equals(expected.mag), 'SAMPLE.MAG is byte-identical to the native one');
  const rgba = samplePixels(bytes);
  expectPixels(await canvasPixels(card, 'bitmap'), 640, 400, rgba, 'bitmap preview');
  expectPixels(await canvasPixels(card, 'mag'), 640, 400, rgba, 'MAG preview');
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: path.join(OUT, 'screenshot.png'), fullPage: true });
});

const layouts = [
  ['OS21X.BMP', { width: 24, height: 10, infoSize: 12, seed: 2 }],
  ['TOPDOWN.BMP', { width: 32, height: 9, topDown: true, seed: 3 }],
  ['INFO64.BMP', { width: 16, height: 12, infoSize: 64, seed: 4 }],
  ['V4.BMP', { width: 40, height: 7, infoSize: 108, seed: 5 }],
  ['V5.BMP', { width: 48, height: 6, infoSize: 124, topDown: true, seed: 6 }],
  ['FEWCOL.BMP', { width: 16, height: 8, entries: 6, gap: 10, seed: 7 }],
  ['MONO.BMP', { width: 21, height: 5, bits: 1, entries: 2, seed: 8 }],
  ['EIGHT.BMP', { width: 13, height: 6, bits: 8, seed: 9 }],
  ['TWOBIT.BMP', { width: 23, height: 6, bits: 2, entries: 4, seed: 11 }],
];

await check('bitmaps in other layouts: MAG files, transcripts and previews', async () => {
  for (const [name, options] of layouts) {
    const { bytes, rgba } = bitmap(options);
    await choose(write(name, bytes));
    const card = await cardDone(name);
    const expected = native(name, bytes);
    assert.ok(expected.mag, `${name}: the native program converts it`);
    const transcript = await page.$eval(`${card} pre.transcript`, (e) => e.textContent);
    assert.equal(masked(transcript), masked(expected.transcript), name);
    const magName = await page.$eval(`${card} a.download`, (a) => a.download);
    assert.ok((await download(card, magName)).equals(expected.mag), `${name}: MAG bytes`);
    expectPixels(await canvasPixels(card, 'mag'), options.width, options.height, rgba,
                 `${name} MAG preview`);
  }
});

// Compressed rows and 2 bits a pixel as make_sample writes them: short runs and literal pixels
// (picture, noise), long runs (blocks, stripes), widths that end inside a byte. The pixels they
// must give are the browser's own reading of the bitmap.
const written = [
  ['RLE4.BMP', ['picture', '37', '11', '3', 'rle4']],
  ['RLE4RUNS.BMP', ['blocks', '64', '16', '1', 'rle4']],
  ['RLE8.BMP', ['noise', '29', '9', '4', 'rle8']],
  ['RLE8RUNS.BMP', ['stripes', '50', '8', '1', 'rle8']],
  ['TWOBITS.BMP', ['picture', '19', '7', '5', '2bit']],
];

await check('RLE4, RLE8 and 2-bit bitmaps: MAG files, transcripts and previews', async () => {
  for (const [name, args] of written) {
    const file = sample(name, args);
    await choose(file);
    const card = await cardDone(name);
    const expected = native(name, fs.readFileSync(file));
    assert.ok(expected.mag, `${name}: the native program converts it`);
    const transcript = await page.$eval(`${card} pre.transcript`, (e) => e.textContent);
    assert.equal(masked(transcript), masked(expected.transcript), name);
    const magName = await page.$eval(`${card} a.download`, (a) => a.download);
    assert.equal(magName, expected.magName, name);
    assert.ok((await download(card, magName)).equals(expected.mag), `${name}: MAG bytes`);
    const bitmap = await canvasPixels(card, 'bitmap');
    assert.equal(bitmap.width, Number(args[1]), `${name}: the browser reads the bitmap`);
    expectPixels(await canvasPixels(card, 'mag'), bitmap.width, bitmap.height,
                 Buffer.from(bitmap.pixels, 'base64'), `${name} MAG preview`);
  }
});

// Names and the artist cross into the program as the command-line program takes them: a
// character code page 932 lacks is carried in a user-defined code in a name and comes back out
// as it was, and becomes "?" in the MAG header.
const texts = [
  // [file name, artist]
  ['été.bmp', ARTIST],       // é carried in a name, back as é in the echo line and the MAG name
  ['画像.bmp', ARTIST],
  ['表.bmp', ARTIST],        // the second byte of 表 in code page 932 is a "\\"
  ['JOSE.BMP', 'José'],
  ['KANJI.BMP', '山田 太郎'],
];

async function setArtist(artist) {
  await page.$eval('#artist', (e, value) => {
    e.value = value;
    e.dispatchEvent(new Event('input', { bubbles: true }));
  }, artist);
}

await check('names and artists beyond ASCII: as the command-line program in UTF-8', async () => {
  for (const [name, artist] of texts) {
    const what = `${name} by ${artist}`;
    const { bytes } = bitmap({ width: 16, height: 4, seed: 30 });
    await setArtist(artist);
    await choose(write(name, bytes));
    const card = await cardDone(name);
    const expected = native(name, bytes, artist);
    assert.ok(expected.mag, `${what}: the native program converts it`);
    const transcript = await page.$eval(`${card} pre.transcript`, (e) => e.textContent);
    assert.equal(masked(transcript), masked(expected.transcript), what);
    const magName = await page.$eval(`${card} a.download`, (a) => a.download);
    assert.equal(magName, expected.magName, what);
    assert.ok((await download(card, magName)).equals(expected.mag), `${what}: MAG bytes`);
  }
  await setArtist(ARTIST);
});

// The options go to the program as its arguments before the name, and a PNG file by its own
// name (the program reads NAME.PNG for a name ending in .png): the page's MAG files and
// transcripts are the command-line program's with the same arguments, whatever it makes of
// them. A picture it does not convert shows a reason in words.
async function setOptions(on, colours, twoHundredLines, dither = 'diffusion') {
  await on.select('#colours', colours);
  await on.select('#dither', dither);
  await on.$eval('#line200', (e, value) => { e.checked = value; }, twoHundredLines);
}

// The program's arguments for the options, as the page gives them.
const argumentsOf = (colours, twoHundredLines, dither = 'diffusion') => [
  ...(colours === '16' ? [] : ['--colours', colours]),
  ...(dither === 'diffusion' ? [] : ['--dither', dither]),
  ...(twoHundredLines ? ['--200-line'] : [])];

// A card's palette swatches (their colours, as the titles give them) and the colours its MAG
// preview shows.
async function paletteShown(card) {
  const swatches = await page.$$eval(`${card} .swatch`, (all) => all.map((e) => e.title));
  const preview = Buffer.from((await canvasPixels(card, 'mag')).pixels, 'base64');
  const shown = new Set();
  for (let i = 0; i < preview.length; i += 4) {
    shown.add(`#${[...preview.subarray(i, i + 3)].map((v) => v.toString(16).padStart(2, '0'))
        .join('').toUpperCase()}`);
  }
  return { swatches, shown: [...shown] };
}

// The swatches are the MAG file's palette: as many as its colours, and every colour its
// preview shows among them.
async function expectSwatches(card, colours, what) {
  const { swatches, shown } = await paletteShown(card);
  assert.equal(swatches.length, Number(colours), `${what}: one swatch an entry`);
  for (const colour of shown) assert.ok(swatches.includes(colour), `${what}: ${colour} in the palette`);
  for (const title of swatches) assert.match(title, /^#[0-9A-F]{6}$/, what);
}

function pngOf(name, bitmapBytes) {
  const mag = write(`${name}.MAG`, native(`${name}.BMP`, bitmapBytes).mag);
  execFileSync(MAG2PNG, [mag], { cwd: work });
  return fs.readFileSync(path.join(work, `${name}.PNG`));
}

const sampleAgain = () => fs.readFileSync(SAMPLE);
const eightBits = () => bitmap({ width: 13, height: 6, bits: 8, seed: 9 }).bytes;
const aPng = () => pngOf('FORPNG', bitmap({ width: 24, height: 10, seed: 12 }).bytes);
// Pictures of more colours than either target, reduced: small, where the page's libimagequant
// (WebAssembly, no SSE) places dithered pixels as the native one does.
const manyBitmap = () => trueColourBitmap(64, 48, manyColours(64, 48));
const manyPng = () => truecolourPng(64, 48, manyColours(64, 48));
const optionRuns = [
  // [file name, its bytes, --colours, --200-line, --dither]
  ['L200.BMP', sampleAgain, '16', true],
  ['C256.BMP', sampleAgain, '256', false],
  ['EIGHT256.BMP', eightBits, '256', true],
  ['PICTURE.PNG', aPng, '16', false],
  ['lower.png', aPng, '256', true],
  ['DIFFUSE.BMP', manyBitmap, '16', false, 'diffusion'],
  ['ORDERED.BMP', manyBitmap, '16', false, 'ordered'],
  ['ORD256.BMP', manyBitmap, '256', false, 'ordered'],
  ['NONE256.BMP', manyBitmap, '256', true, 'none'],
  ['MANY.PNG', manyPng, '256', false, 'ordered'],
  ['many16.png', manyPng, '16', false, 'none'],
];

await check('options and PNG files: as the command-line program with the same arguments',
            async () => {
  assert.deepEqual(await page.$$eval('select#dither option', (all) => all.map((o) => o.value)),
                   ['diffusion', 'ordered', 'none']);
  assert.equal(await page.$eval('select#dither', (e) => e.value), 'diffusion');
  for (const [name, bytesOf, colours, twoHundredLines, dither] of optionRuns) {
    const args = argumentsOf(colours, twoHundredLines, dither);
    const what = `${[...args, name].join(' ')}`;
    const bytes = bytesOf();
    await setOptions(page, colours, twoHundredLines, dither);
    await choose(write(name, bytes));
    const card = await cardDone(name);
    const expected = native(name, bytes, ARTIST, args);
    if (dither) assert.ok(expected.mag, `${what}: the native program reduces it`);
    const transcript = await page.$eval(`${card} pre.transcript`, (e) => e.textContent);
    assert.equal(masked(transcript), masked(expected.transcript), what);
    assert.equal(await page.$eval(card, (e) => e.dataset.status), String(expected.status), what);
    const links = await page.$$eval(`${card} a.download`, (all) => all.map((a) => a.download));
    if (expected.mag) {
      assert.deepEqual(links, [expected.magName], what);
      assert.ok((await download(card, expected.magName)).equals(expected.mag), `${what}: MAG bytes`);
      await expectSwatches(card, colours, what);
    } else {
      assert.deepEqual(links, [], what);
      const reasons = await page.$$eval(`${card} .reason`, (all) => all.map((e) => e.textContent));
      if (expected.status === 0) assert.match(reasons.join(), /^Skipped: ./, `${what}: why`);
    }
  }
  await setOptions(page, '16', false);
  assert.match(await page.$eval('#files', (e) => e.accept), /\.png\b.*\bimage\/\*/);
});

// A photograph-like picture (gradients, a soft disc and noise of +-12) of `width` x `height`
// pixels as RGBA, made in integers so that it is the same wherever it is made.
function photographLike(width, height) {
  const mix = (value) => {
    let v = value >>> 0;
    v = Math.imul(v ^ (v >>> 16), 0x7feb352d) >>> 0;
    v = Math.imul(v ^ (v >>> 15), 0x846ca68b) >>> 0;
    return (v ^ (v >>> 16)) >>> 0;
  };
  const noise = (byte) => ((byte * 25) >> 8) - 12;
  const level = (v) => Math.min(255, Math.max(0, v));
  const rgba = Buffer.alloc(4 * width * height);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const n = mix(Math.imul(y, 65599) + x);
      const dx = Math.trunc((x * 256) / width) - 80;
      const dy = Math.trunc((y * 256) / height) - 100;
      const d = dx * dx + dy * dy;
      const disc = d < 6400 ? Math.trunc(((6400 - d) * 90) / 6400) : 0;
      const red = 30 + Math.trunc((x * 190) / width) + disc;
      const green = 40 + Math.trunc((y * 160) / height) + Math.trunc(((x + y) * 40) / (width + height));
      const blue = 210 - Math.trunc((Math.trunc((x * y) / width) * 120) / height) - (disc >> 1);
      rgba.set([level(red + noise(n & 0xff)), level(green + noise((n >>> 8) & 0xff)),
                level(blue + noise((n >>> 16) & 0xff)), 255], 4 * (y * width + x));
    }
  }
  return rgba;
}

// The palette (red, green, blue an entry) and each pixel's index of a palette PNG file of 1 to 8
// bits an index, not interlaced, as mag2png writes them.
function palettePng(bytes) {
  let width = 0, height = 0, depth = 0, palette = null;
  const data = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') [width, height, depth] = [body.readUInt32BE(0), body.readUInt32BE(4), body[8]];
    if (type === 'PLTE') palette = body;
    if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const rows = zlib.inflateSync(Buffer.concat(data));
  const rowBytes = Math.ceil((width * depth) / 8);
  const indices = Buffer.alloc(width * height);
  let above = Buffer.alloc(rowBytes);
  for (let y = 0; y < height; ++y) {
    const filter = rows[y * (rowBytes + 1)];
    const row = Buffer.from(rows.subarray(y * (rowBytes + 1) + 1, (y + 1) * (rowBytes + 1)));
    for (let i = 0; i < rowBytes; ++i) {
      const a = i ? row[i - 1] : 0, b = above[i], c = i ? above[i - 1] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      row[i] += [0, a, b, (a + b) >> 1, paeth][filter];
    }
    for (let x = 0; x < width; ++x) {
      const bit = x * depth;
      indices[y * width + x] = (row[bit >> 3] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
    }
    above = row;
  }
  return { width, height, palette, indices };
}

// The MAG file as mag2png decodes it (palettePng).
function decodedMag(name, mag) {
  const file = write(name, mag);
  execFileSync(MAG2PNG, [file], { cwd: work });
  return palettePng(fs.readFileSync(file.replace(/\.MAG$/, '.PNG')));
}

// The page's libimagequant is built for WebAssembly without SSE, so its error diffusion's
// floating-point sums may round otherwise than the native library's and place a pixel on another
// entry, which moves the error it passes on. These photograph-like pictures are, of the sizes
// tried (4:3, the width from 16 in steps of 16, to 752 for 16 colours and 640 for 256), the
// smallest where the page's MAG file is not the native one's: 20 pixels in 92928 on another
// entry at 352 x 264 to 16 colours, up to 4 levels of 0x11 away in a channel (so a pixel's
// colour is not always within a step of the native one's), and one in 184512 at 496 x 372 to
// 256. What the page's MAG file keeps to: the native one's size; a palette within one palette
// step of the native palette entry by entry, a step being a level of the entries' channels (0x11
// for 16 colours, on the PC-98's 16 levels; 1 for 256, 8 bits a channel), in fact the same
// palette; and at most one pixel in 100 on another entry.
const diffusionRuns = [
  // [file name, width, height, --colours]
  ['PHOTO16.BMP', 352, 264, '16'],
  ['PHOTO256.BMP', 496, 372, '256'],
];

await check('diffusion: the page\'s MAG file within a palette step of the native program\'s',
            async () => {
  for (const [name, width, height, colours] of diffusionRuns) {
    const what = `${name} to ${colours} colours`;
    const bytes = trueColourBitmap(width, height, photographLike(width, height));
    await setOptions(page, colours, false);
    await choose(write(name, bytes));
    const card = await cardDone(name);
    const expected = native(name, bytes, ARTIST, argumentsOf(colours, false));
    assert.ok(expected.mag, `${what}: the native program reduces it`);
    const theirs = decodedMag(`NATIVE${colours}.MAG`, expected.mag);
    const mine = decodedMag(`PAGE${colours}.MAG`, await download(card, expected.magName));
    assert.deepEqual([mine.width, mine.height], [width, height], what);
    assert.deepEqual([theirs.width, theirs.height], [width, height], what);
    assert.equal(mine.palette.length, theirs.palette.length, `${what}: palette entries`);
    const step = colours === '16' ? 0x11 : 1;
    mine.palette.forEach((v, i) => assert.ok(Math.abs(v - theirs.palette[i]) <= step,
                                             `${what}: entry ${Math.trunc(i / 3)}`));
    const moved = mine.indices.reduce((count, index, i) => count + (index !== theirs.indices[i]), 0);
    assert.ok(moved * 100 <= width * height, `${what}: ${moved} pixels on another entry`);
  }
  await setOptions(page, '16', false);
});

// Any other picture the browser decodes goes to the program as a 24-bit bitmap of the browser's
// pixels named after the file (NAME.BMP): the page's MAG file and transcript are the program's
// for that bitmap. The GIF's pixels are known here; the JPEG's are the browser's own decoding.
const gifColours = Array.from({ length: 256 }, (_, i) => [i, 255 - i, (i * 7) & 0xff]);
const gifIndices = Buffer.alloc(64 * 48);
for (let i = 0; i < gifIndices.length; ++i) gifIndices[i] = ((i % 64) * 3 + (i >> 6) * 5) & 0xff;
const gifPixels = Buffer.alloc(4 * gifIndices.length);
gifIndices.forEach((index, i) => gifPixels.set([...gifColours[index], 255], 4 * i));

async function jpegFile() {
  const base64 = await page.evaluate(async () => {
    const canvas = new OffscreenCanvas(64, 48);
    const context = canvas.getContext('2d');
    const gradient = context.createLinearGradient(0, 0, 64, 48);
    gradient.addColorStop(0, '#e03020');
    gradient.addColorStop(0.5, '#20c040');
    gradient.addColorStop(1, '#3050f0');
    context.fillStyle = gradient;
    context.fillRect(0, 0, 64, 48);
    context.fillStyle = '#ffe000';
    context.beginPath();
    context.arc(40, 20, 12, 0, 2 * Math.PI);
    context.fill();
    const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 });
    return btoa(String.fromCharCode(...new Uint8Array(await blob.arrayBuffer())));
  });
  return Buffer.from(base64, 'base64');
}

// The pixels of a picture file as the page's worker has the browser decode them.
async function browserPixels(bytes) {
  const base64 = await page.evaluate(async (file) => {
    const data = Uint8Array.from(atob(file), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([data]), { colorSpaceConversion: 'none',
                                                              premultiplyAlpha: 'none' });
    const context = new OffscreenCanvas(image.width, image.height).getContext('2d');
    context.drawImage(image, 0, 0);
    const rgba = context.getImageData(0, 0, image.width, image.height).data;
    return btoa(String.fromCharCode(...rgba));
  }, bytes.toString('base64'));
  return Buffer.from(base64, 'base64');
}

await check('a JPEG and a GIF: converted as 24-bit bitmaps of their pixels, reduced', async () => {
  const jpeg = await jpegFile();
  assert.ok(jpeg.subarray(0, 3).equals(Buffer.from([0xff, 0xd8, 0xff])), 'a JPEG file');
  const gif = gifFile(64, 48, gifColours, gifIndices);
  const pictures = [
    // [file name, its bytes, its format, its pixels, --colours, --dither]
    ['GRADIENT.jpg', jpeg, 'JPEG', await browserPixels(jpeg), '16', 'diffusion'],
    ['photo.jpeg', jpeg, 'JPEG', await browserPixels(jpeg), '256', 'ordered'],
    ['BANDS.gif', gif, 'GIF', gifPixels, '16', 'none'],
  ];
  assert.ok((await browserPixels(gif)).equals(gifPixels), 'the browser reads the GIF written here');
  for (const [name, bytes, format, rgba, colours, dither] of pictures) {
    const args = argumentsOf(colours, false, dither);
    const what = `${[...args, name].join(' ')}`;
    await setOptions(page, colours, false, dither);
    await drop(write(name, bytes));
    const card = await cardDone(name);
    const bitmapName = `${name.slice(0, name.lastIndexOf('.'))}.BMP`;
    const expected = native(bitmapName, trueColourBitmap(64, 48, rgba), ARTIST, args);
    assert.ok(expected.mag, `${what}: the native program converts the bitmap`);
    assert.equal(await page.$eval(card, (e) => e.dataset.decoded), format, what);
    assert.match(await page.$eval(`${card} p.decoded`, (e) => e.textContent),
                 new RegExp(`decoded this ${format} picture \\(64 × 48 pixels\\).* as ${bitmapName}, a 24-bit`), what);
    const transcript = await page.$eval(`${card} pre.transcript`, (e) => e.textContent);
    assert.equal(masked(transcript), masked(expected.transcript), what);
    assert.equal(await page.$eval(`${card} a.download`, (a) => a.download), expected.magName, what);
    assert.ok((await download(card, expected.magName)).equals(expected.mag), `${what}: MAG bytes`);
    await expectSwatches(card, colours, what);
    assert.equal((await canvasPixels(card, 'bitmap')).width, 64, `${what}: the picture shown`);
    if (colours === '256') {
      await (await page.$(card)).screenshot({ path: path.join(OUT, 'screenshot-decoded.png') });
    }
  }
  await setOptions(page, '16', false);
});

// The program's skip reasons are named in one place for the page (web_bindings.cc); the page
// has words for each of them in both languages.
await check('every skip reason the program tells has its words in both languages', async () => {
  const bindings = fs.readFileSync(new URL('./web_bindings.cc', import.meta.url), 'utf8');
  const switchText = bindings.slice(bindings.indexOf('const char* skipName('));
  const names = [...switchText.slice(0, switchText.indexOf('\n}\n')).matchAll(/return "(\w+)";/g)]
      .map((m) => m[1]);
  assert.ok(names.length >= 7, `the names: ${names}`);
  const reasons = await page.evaluate(async () => {
    const { TEXT } = await import('./text.js');
    return { en: Object.keys(TEXT.en.reasons), ja: Object.keys(TEXT.ja.reasons) };
  });
  for (const name of [...names, 'name', 'other']) {
    assert.ok(reasons.en.includes(name) && reasons.ja.includes(name), `words for ${name}`);
  }
});

// A true-colour bitmap of few colours converts as on the command line; a bitmap in a form the
// program does not read (here JPEG compression, 4) is skipped, and its card says why.
await check('a 24-bit bitmap converts; a compression not read shows its reason', async () => {
  const { bytes } = bitmap({ width: 8, height: 4, bits: 24 });
  await choose(write('FEW24.BMP', bytes));
  const converted = await cardDone('FEW24.BMP');
  assert.equal(await page.$$eval(`${converted} .reason`, (all) => all.length), 0);
  assert.equal(masked(await page.$eval(`${converted} pre.transcript`, (e) => e.textContent)),
               masked(native('FEW24.BMP', bytes).transcript));
  const odd = bitmap({ width: 8, height: 4, bits: 4 }).bytes;
  odd.writeUInt32LE(4, 30);
  await choose(write('ODD.BMP', odd));
  const card = await cardDone('ODD.BMP');
  const reasons = await page.$$eval(`${card} .reason`, (all) => all.map((e) => e.textContent));
  assert.equal(reasons.length, 1);
  assert.match(reasons[0], /a compression the program does not read/);
  assert.equal(await page.$(`${card} a.download`), null);
  assert.equal(masked(await page.$eval(`${card} pre.transcript`, (e) => e.textContent)),
               masked(native('ODD.BMP', odd).transcript));
});

await check('a bitmap of a depth not read shows its reason and offers no download', async () => {
  const { bytes } = bitmap({ width: 8, height: 4, bits: 3, entries: 8 });
  await choose(write('DEPTH3.BMP', bytes));
  const card = await cardDone('DEPTH3.BMP');
  const reasons = await page.$$eval(`${card} .reason`, (all) => all.map((e) => e.textContent));
  assert.equal(reasons.length, 1);
  assert.match(reasons[0], /a depth that is not read/);
  assert.equal(await page.$(`${card} a.download`), null);
  assert.equal(masked(await page.$eval(`${card} pre.transcript`, (e) => e.textContent)),
               masked(native('DEPTH3.BMP', bytes).transcript));
});

// The program removes an empty bitmap and skips it; the card tells why, as for any skip.
await check('a 0-byte file: its card says the file is empty, and nothing failed', async () => {
  const bytes = Buffer.alloc(0);
  await choose(write('EMPTY.BMP', bytes));
  const card = await cardDone('EMPTY.BMP');
  assert.equal(await page.$(`${card} .failure`), null);
  const reasons = await page.$$eval(`${card} .reason`,
                                    (all) => all.map((e) => [e.dataset.reason, e.textContent]));
  assert.deepEqual(reasons, [['empty', 'Skipped: the file is empty.']]);
  assert.equal(await page.$(`${card} a.download`), null);
  assert.equal(await page.$eval(card, (e) => e.dataset.status), '0');
  assert.equal(masked(await page.$eval(`${card} pre.transcript`, (e) => e.textContent)),
               masked(native('EMPTY.BMP', bytes).transcript));
});

await check('a dropped MAG file shows the pixels of mag2png\'s PNG', async () => {
  const expected = native('SAMPLE.BMP', fs.readFileSync(SAMPLE));
  const mag = write('DROPPED.MAG', expected.mag);
  execFileSync(MAG2PNG, [mag], { cwd: work });
  const png = fs.readFileSync(path.join(work, 'DROPPED.PNG'));
  await drop(mag);
  const card = await cardDone('DROPPED.MAG');
  const same = await page.$eval(`${card} canvas.preview`, async (canvas, base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                                          { colorSpaceConversion: 'none' });
    const other = new OffscreenCanvas(image.width, image.height).getContext('2d');
    other.drawImage(image, 0, 0);
    const want = other.getImageData(0, 0, image.width, image.height).data;
    const got = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    return canvas.width === image.width && canvas.height === image.height &&
        want.every((v, i) => v === got[i]);
  }, png.toString('base64'));
  assert.ok(same, 'the canvas holds the PNG\'s pixels');
  assert.equal(await page.$eval(`${card} a.download`, (a) => a.download), 'DROPPED.PNG');
});

await check('several files dropped at once: one card each and a zip of every MAG', async () => {
  const names = ['MANY1.BMP', 'MANY2.BMP', 'MANY3.BMP'];
  const files = names.map((name, i) => write(name, bitmap({ width: 16, height: 4, seed: 10 + i }).bytes));
  const before = await page.$$eval('.card', (all) => all.length);
  await drop(...files);
  for (const name of names) await cardDone(name);
  assert.equal(await page.$$eval('.card', (all) => all.length), before + names.length);
  for (const name of names) {
    assert.equal(await page.$$eval(`[data-name="${name}"]`, (all) => all.length), 1, name);
  }
  const zipName = await page.$eval('a#download-all', (a) => a.download);
  const entries = unzipSync(await downloadBy(zipName, () => page.click('a#download-all')));
  const made = await page.$$eval('.card a.download', (all) => all.map((a) => a.download)
      .filter((n) => n.endsWith('.MAG')));
  assert.deepEqual(Object.keys(entries).sort(), made.sort());
  for (const [i, name] of names.entries()) {
    const expected = native(name, fs.readFileSync(files[i]));
    assert.ok(Buffer.from(entries[name.replace('.BMP', '.MAG')]).equals(expected.mag), name);
  }
});

await check('a name given twice: each card offers the program\'s name, the zip both files',
            async () => {
  // Another bitmap named as one converted before, from a folder of its own.
  const first = fs.readFileSync(path.join(work, 'MANY1.BMP'));
  const again = bitmap({ width: 24, height: 5, seed: 40 }).bytes;
  fs.mkdirSync(path.join(work, 'again'));
  const file = path.join(work, 'again', 'MANY1.BMP');
  fs.writeFileSync(file, again);
  await choose(file);
  await page.waitForFunction(() => document.querySelectorAll('[data-name="MANY1.BMP"][data-done]')
      .length === 2, { timeout: 60000 });
  const links = await page.$$eval('[data-name="MANY1.BMP"] a.download', (all) => all.map((a) => a.download));
  assert.deepEqual(links, ['MANY1.MAG', 'MANY1.MAG']);
  const card = '.card:last-child[data-name="MANY1.BMP"]';
  assert.ok((await download(card, 'MANY1.MAG')).equals(native('MANY1.BMP', again).mag),
            'the later card\'s MAG file');
  const zipName = await page.$eval('a#download-all', (a) => a.download);
  const zipFile = path.join(downloads, zipName);
  fs.rmSync(zipFile, { force: true });
  await page.click('a#download-all');
  for (let i = 0; i < 200 && !fs.existsSync(zipFile); ++i) await new Promise((r) => setTimeout(r, 50));
  const entries = unzipSync(fs.readFileSync(zipFile));
  const cards = await page.$$eval('.card a.download', (all) => all.map((a) => a.download)
      .filter((n) => n.endsWith('.MAG')));
  assert.equal(Object.keys(entries).length, cards.length, 'one entry for every MAG file');
  assert.ok(Buffer.from(entries['MANY1.MAG']).equals(native('MANY1.BMP', first).mag), 'MANY1.MAG');
  assert.ok(Buffer.from(entries['MANY1~2.MAG']).equals(native('MANY1.BMP', again).mag),
            'MANY1~2.MAG');
});

// Many files dropped at once, among them two large pictures: the previews hold no more than the
// part of each picture in view, and the zip, made when it is asked for, holds every MAG file.
// The main thread's long tasks while they convert are printed as a figure, not checked: a test
// does not time (under a loaded machine any bound would fail by chance).
await check('many files at once: previews the size shown, the whole zip',
            async () => {
  const many = await openPage(1280, 800);
  await many.evaluate(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.longTasks.push([entry.startTime, entry.duration]);
    }).observe({ type: 'longtask' });
  });
  const large = [sample('LARGE1.BMP', ['picture', '4096', '4096', '1']),
                 sample('LARGE2.BMP', ['noise', '2048', '2048', '2'])];
  const small = [];
  for (let i = 0; i < 120; ++i) {
    small.push(write(`M${String(i).padStart(3, '0')}.BMP`,
                     bitmap({ width: 40 + i % 17, height: 12 + i % 5, seed: 100 + i }).bytes));
  }
  const files = [...large, ...small];
  const session = await many.createCDPSession();
  const data = { items: [], files, dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await session.send('Input.dispatchDragEvent', { type, x: 300, y: 300, data });
  }
  // From the moment the page has taken the drop (the browser's own making of the dropped files
  // is the drop's task, not the page's).
  const dropped = await many.evaluate(() => performance.now());
  await many.waitForFunction((n) => document.querySelectorAll('.card[data-done]').length === n,
                             { timeout: 300000 }, files.length);
  const all = await many.evaluate(() => window.longTasks);
  const tasks = all.filter(([start]) => start >= dropped).map(([, duration]) => duration);
  const longest = Math.max(0, ...tasks);
  console.log(`# ${files.length} files: ${tasks.length} long tasks while they converted, the ` +
              `longest ${longest.toFixed(0)} ms (the drop's own: ` +
              `${all.filter(([start]) => start < dropped).map(([, d]) => d.toFixed(0))} ms)`);

  // Each canvas holds at most the window's worth of its picture, at 1x and at 4x scrolled to
  // the far corner, where both previews show the same pixels.
  const card = '[data-name="LARGE1.BMP"]';
  const canvases = () => many.$$eval('canvas.preview', (all) => all.map((c) => c.width * c.height));
  const pixels = (await canvases()).reduce((sum, n) => sum + n, 0);
  console.log(`# the previews hold ${(pixels * 4 / 2 ** 20).toFixed(1)} MiB of pixels`);
  for (const n of await canvases()) assert.ok(n <= 1280 * 800, `a canvas of ${n} pixels`);
  await many.click(`${card} input[value="4"]`);
  await many.$$eval(`${card} .frame`, (all) => all.forEach((f) => f.scrollTo(f.scrollWidth, f.scrollHeight)));
  await many.waitForFunction((c) => [...document.querySelectorAll(`${c} canvas.preview`)].every((e) =>
    !e.dataset.drawing && e.dataset.part.startsWith(`${4096 - Math.ceil(e.closest('.frame').clientWidth / 4)},`)),
  { timeout: 60000 }, card);
  const corners = await many.$$eval(`${card} canvas.preview`, (all) => all.map((c) => {
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let sum = 0;
    for (let i = 0; i < data.length; ++i) sum = (sum * 31 + data[i]) >>> 0;
    return { part: c.dataset.part, size: c.width * c.height, sum };
  }));
  const [x, y, width, height] = corners[0].part.split(',').map(Number);
  assert.equal(x + width, 4096);
  assert.equal(y + height, 4096);
  assert.deepEqual(corners[1], corners[0], 'the MAG shows the bitmap\'s pixels');
  for (const c of corners) assert.ok(c.size <= 1280 * 800 / 16 + 4096, `${c.size} pixels at 4x`);

  const zipName = await many.$eval('a#download-all', (a) => a.download);
  fs.rmSync(path.join(downloads, zipName), { force: true });
  const complete = new Promise((resolve) => downloadWaiters.set(zipName, resolve));
  await many.click('a#download-all');
  await complete;
  const entries = unzipSync(fs.readFileSync(path.join(downloads, zipName)));
  assert.deepEqual(Object.keys(entries).sort(),
                   files.map((f) => path.basename(f).replace('.BMP', '.MAG')).sort());
  for (const file of files) {
    const name = path.basename(file);
    assert.ok(Buffer.from(entries[name.replace('.BMP', '.MAG')])
        .equals(native(name, fs.readFileSync(file)).mag), name);
  }
  await many.close();
});

// --- The keyboard alone, a narrow window, both languages: each on a page of its own ---

async function openPage(width, height, context = browser) {
  const other = watch(await context.newPage());
  await other.bringToFront();  // keys go to the page in front
  await other.setViewport({ width, height });
  await other.goto(SITE_URL, { waitUntil: 'networkidle0' });
  return other;
}

// Until the page has laid itself out again after a key or a change of size (its resize
// observers run before the second frame).
function settled(on) {
  return on.evaluate(() => new Promise((resolve) => {
    requestAnimationFrame(() => requestAnimationFrame(resolve));
  }));
}

// The focused element, named as the checks below name it, and whether its focus is shown:
// an outline of 2 px or more, on the element or on the label it is drawn as, that is big
// enough to be seen.
function focused(on) {
  return on.evaluate(() => {
    const e = document.activeElement;
    if (!e || e === document.body) return { name: 'body', shown: false };
    const card = e.closest('.card');
    const where = card ? `${card.dataset.name}: ` : '';
    let name = `${where}${e.tagName.toLowerCase()}`;
    if (e.id) name = `#${e.id}`;
    else if (e.type === 'radio') name = `${where}zoom ${e.value}`;
    else if (e.matches('a.download')) name = `${where}download ${e.download}`;
    else if (e.matches('pre.transcript')) name = `${where}transcript`;
    else if (e.querySelector('canvas.preview')) {
      name = `${where}preview ${e.querySelector('canvas.preview').dataset.kind}`;
    }
    const shown = e.matches(':focus-visible') && [e, e.closest('label')].some((s) => {
      if (!s) return false;
      const style = getComputedStyle(s);
      const box = s.getBoundingClientRect();
      return style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2 &&
          box.width >= 8 && box.height >= 8;
    });
    return { name, shown };
  });
}

async function press(on, key) {
  if (key.startsWith('Shift+')) {
    await on.keyboard.down('Shift');
    await on.keyboard.press(key.slice(6));
    await on.keyboard.up('Shift');
  } else {
    await on.keyboard.press(key);
  }
}

// Every stop of the focus, in the order the key (Tab or Shift+Tab) visits them from the edge
// of the document: the focus is moved on to that edge first.
async function focusOrder(on, key) {
  for (let i = 0; i < 100 && (await focused(on)).name !== 'body'; ++i) await press(on, key);
  const order = [];
  for (let i = 0; i < 100; ++i) {
    await press(on, key);
    const stop = await focused(on);
    if (stop.name === 'body') return order;
    order.push(stop);
  }
  throw new Error(`the focus goes round without end: ${order.map((s) => s.name)}`);
}

async function tabTo(on, name) {
  for (let i = 0; i < 100; ++i) {
    if ((await focused(on)).name === name) return;
    await press(on, 'Tab');
  }
  assert.fail(`Tab never reaches ${name}`);
}

// Files chosen in the file chooser that the key opens on the focused control. The chooser is
// caught from before the key goes down (puppeteer's waitForFileChooser starts catching it only
// as the key goes, and now and then misses it).
async function chooseWithKey(on, key, files) {
  const session = await on.createCDPSession();
  await session.send('Page.enable');
  await session.send('Page.setInterceptFileChooserDialog', { enabled: true });
  const opened = new Promise((resolve) => session.once('Page.fileChooserOpened', resolve));
  await press(on, key);
  const none = new Promise((resolve) => setTimeout(resolve, 10000, null));
  const chooser = await Promise.race([opened, none]);
  assert.ok(chooser, `${key} opens the file chooser`);
  assert.equal(chooser.mode, 'selectMultiple', 'the chooser takes many files');
  await session.send('DOM.setFileInputFiles', { files, backendNodeId: chooser.backendNodeId });
  await session.detach();
}

// A focused box that scrolls is scrolled by the arrow keys.
async function scrollsWithKeys(on, name, selector) {
  await tabTo(on, name);
  for (const key of ['ArrowRight', 'ArrowDown']) await press(on, key);
  await on.waitForFunction((s) => document.querySelector(s).scrollLeft > 0, { timeout: 10000 },
                           selector);
}

const sampleBytes = fs.readFileSync(SAMPLE);
const smallFile = write('SMALL.BMP', bitmap({ width: 24, height: 8, seed: 21 }).bytes);
const viewFile = write('VIEW.MAG', native('SAMPLE.BMP', sampleBytes).mag);
const sampleFile = write('SAMPLE.BMP', sampleBytes);

await check('the keyboard alone: files chosen, every control in order with its focus shown, ' +
            'zoom, downloads', async () => {
  const keys = await openPage(1024, 768);
  const names = (order) => order.map((stop) => stop.name);
  // From the top of a page just loaded.
  const first = [];
  for (let i = 0; i < 3; ++i) {
    await press(keys, 'Tab');
    first.push(await focused(keys));
  }
  assert.deepEqual(first, [{ name: '#language', shown: true }, { name: '#files', shown: true },
                           { name: '#artist', shown: true }]);

  // Enter on the file control opens the chooser: two bitmaps at once. Space: a MAG file, the
  // other thing a drop takes.
  await press(keys, 'Shift+Tab');
  await chooseWithKey(keys, 'Enter', [sampleFile, smallFile]);
  await keys.waitForSelector('[data-name="SAMPLE.BMP"][data-done]', { timeout: 60000 });
  await keys.waitForSelector('[data-name="SMALL.BMP"][data-done]', { timeout: 60000 });
  assert.equal((await focused(keys)).name, '#files', 'the focus stays where it was');
  await chooseWithKey(keys, ' ', [viewFile]);
  await keys.waitForSelector('[data-name="VIEW.MAG"][data-done]', { timeout: 60000 });
  assert.ok(await keys.$('[data-name="VIEW.MAG"] canvas.preview'), 'the MAG file is shown');

  const order = await focusOrder(keys, 'Tab');
  assert.deepEqual(names(order), [
    '#language', '#files', '#artist', '#colours', '#dither', '#line200', '#download-all',
    'SAMPLE.BMP: zoom 1', 'SAMPLE.BMP: download SAMPLE.MAG',
    'SMALL.BMP: zoom 1', 'SMALL.BMP: download SMALL.MAG',
    'VIEW.MAG: zoom 1', 'VIEW.MAG: download VIEW.PNG',
  ]);
  for (const stop of order) assert.ok(stop.shown, `${stop.name}: its focus is shown`);
  const back = await focusOrder(keys, 'Shift+Tab');
  assert.deepEqual(names(back), names(order).reverse());
  for (const stop of back) assert.ok(stop.shown, `${stop.name}: its focus is shown (Shift+Tab)`);

  // The zoom with the arrow keys; at 4x the previews scroll in their frames, and the frames
  // take the focus so that the keys scroll them.
  const card = '[data-name="SAMPLE.BMP"]';
  await tabTo(keys, 'SAMPLE.BMP: zoom 1');
  for (const [key, zoom] of [['ArrowRight', 2], ['ArrowRight', 4], ['ArrowLeft', 2],
                             ['ArrowLeft', 1], [' ', 1]]) {
    await press(keys, key);
    await settled(keys);
    const stop = await focused(keys);
    assert.equal(stop.name, `SAMPLE.BMP: zoom ${zoom}`, key);
    assert.ok(stop.shown, `zoom ${zoom}: its focus is shown`);
    assert.equal(await keys.$eval(`${card} input:checked`, (e) => e.value), String(zoom));
    // The picture's extent at the zoom, which the frames scroll over (the canvases hold the
    // part in view).
    const sizes = await keys.$$eval(`${card} .extent`, (all) => all.map((c) => {
      const box = c.getBoundingClientRect();
      return [box.width, box.height];
    }));
    assert.deepEqual(sizes, [[640 * zoom, 400 * zoom], [640 * zoom, 400 * zoom]], `${zoom}x`);
    if (zoom === 4) {
      await press(keys, 'Tab');
      assert.deepEqual(await focused(keys), { name: 'SAMPLE.BMP: preview bitmap', shown: true });
      await scrollsWithKeys(keys, 'SAMPLE.BMP: preview mag',
                            `${card} .frame:has(canvas[data-kind="mag"])`);
      for (let i = 0; i < 2; ++i) await press(keys, 'Shift+Tab');
    }
  }
  await press(keys, 'Tab');
  assert.equal((await focused(keys)).name, 'SAMPLE.BMP: download SAMPLE.MAG',
               'at 1x the frames are no stops');

  // Enter on the links downloads.
  const enter = () => press(keys, 'Enter');
  assert.ok((await downloadBy('SAMPLE.MAG', enter)).equals(native('SAMPLE.BMP', sampleBytes).mag));
  await tabTo(keys, 'VIEW.MAG: download VIEW.PNG');
  assert.ok((await downloadBy('VIEW.PNG', enter)).subarray(1, 4).equals(Buffer.from('PNG')));
  await tabTo(keys, '#download-all');
  const zipName = await keys.$eval('#download-all', (a) => a.download);
  assert.deepEqual(Object.keys(unzipSync(await downloadBy(zipName, enter))).sort(),
                   ['SAMPLE.MAG', 'SMALL.MAG']);
  await keys.close();
});

// The page's layout at the moment: whether the document scrolls sideways, and every control
// that is shown (a control inside a label is drawn as its label) with its box in the
// document, the lines its text takes, whether the topmost element at the middle of its box is
// the control (or part of it), and what else is drawn over its box: any other text or preview.
function layout(on) {
  return on.evaluate(() => {
    const root = document.documentElement;
    const inDocument = (box) => ({ left: box.left + scrollX, right: box.right + scrollX,
                                   top: box.top + scrollY, bottom: box.bottom + scrollY });
    const meet = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 1 &&
        Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 1;
    const seen = (box) => box.width >= 2 && box.height >= 2;
    // What is drawn: each line of text, each preview as far as its frame shows it.
    const drawings = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    while (walker.nextNode()) {
      const owner = walker.currentNode.parentElement;
      if (!walker.currentNode.textContent.trim() || !owner.checkVisibility()) continue;
      const text = document.createRange();
      text.selectNodeContents(walker.currentNode);
      for (const box of text.getClientRects()) {
        if (seen(box)) drawings.push({ owner, box: inDocument(box) });
      }
    }
    for (const canvas of document.querySelectorAll('canvas.preview')) {
      const box = canvas.getBoundingClientRect();
      const frame = canvas.closest('.frame').getBoundingClientRect();
      drawings.push({ owner: canvas, box: inDocument({
        left: Math.max(box.left, frame.left), right: Math.min(box.right, frame.right),
        top: Math.max(box.top, frame.top), bottom: Math.min(box.bottom, frame.bottom) }) });
    }
    const controls = [];
    for (const e of document.querySelectorAll('button, input, a[href], select, textarea')) {
      if (!e.checkVisibility()) continue;
      const drawn = e.closest('label') || e;
      drawn.scrollIntoView({ block: 'center', inline: 'center' });
      const box = drawn.getBoundingClientRect();
      const top = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
      const where = inDocument(box);
      // The lines its contents take: a box that starts below the line above starts a line.
      const text = document.createRange();
      text.selectNodeContents(drawn);
      let lines = 0;
      let bottom = -Infinity;
      for (const r of [...text.getClientRects()].sort((a, b) => a.top - b.top)) {
        if (!seen(r)) continue;
        if (r.top >= bottom - 1) ++lines;
        bottom = Math.max(bottom, r.bottom);
      }
      const covered = drawings.filter((d) => !drawn.contains(d.owner) && meet(d.box, where))
          .map((d) => `${d.owner.tagName} ${d.owner.className} "${d.owner.textContent.trim()}"`);
      const card = e.closest('.card');
      const name = e.id || e.download || e.value || e.tagName;
      controls.push({ name: `${card ? `${card.dataset.name}: ` : ''}${name}`, box: where, lines,
                      oneWord: !/\s/.test(drawn.textContent.trim()), covered,
                      onTop: !!top && (drawn.contains(top) || e.contains(top)) });
    }
    return { scrollWidth: root.scrollWidth, clientWidth: root.clientWidth, controls };
  });
}

async function setLanguage(on, language) {
  if (await on.evaluate(() => document.documentElement.lang) !== language) {
    await on.click('#language');
  }
  assert.equal(await on.evaluate(() => document.documentElement.lang), language);
  await settled(on);
}

await check('a narrow window: no sideways scrolling, nothing over a control, all in reach',
            async () => {
  const narrow = await openPage(360, 740);
  await (await narrow.$('#files')).uploadFile(sampleFile, smallFile, viewFile);
  for (const name of ['SAMPLE.BMP', 'SMALL.BMP', 'VIEW.MAG']) {
    await narrow.waitForSelector(`[data-name="${name}"][data-done]`, { timeout: 60000 });
  }
  for (const language of ['en', 'ja']) {
    await setLanguage(narrow, language);
    const { scrollWidth, clientWidth, controls } = await layout(narrow);
    assert.ok(scrollWidth <= clientWidth, `${language}: the page is ${scrollWidth} px wide in ` +
                                          `a window of ${clientWidth}`);
    // The switch, the file button, the Artist field, the three options, the zip link; on each
    // card three zooms and a download.
    assert.equal(controls.length, 7 + 3 * 4, `${language}: ${controls.map((c) => c.name)}`);
    for (const [i, c] of controls.entries()) {
      assert.ok(c.box.left >= 0 && c.box.right <= clientWidth,
                `${language}: ${c.name} is in the window`);
      assert.ok(c.onTop, `${language}: nothing lies over ${c.name}`);
      assert.deepEqual(c.covered, [], `${language}: drawn over ${c.name}`);
      if (c.oneWord) assert.ok(c.lines <= 1, `${language}: ${c.name} takes ${c.lines} lines`);
      for (const d of controls.slice(i + 1)) {
        const apart = c.box.right <= d.box.left || d.box.right <= c.box.left ||
            c.box.bottom <= d.box.top || d.box.bottom <= c.box.top;
        assert.ok(apart, `${language}: ${c.name} and ${d.name} overlap`);
      }
    }
    // The transcript and the previews fit the window and scroll inside their own boxes.
    const boxes = await narrow.$$eval('[data-name="SAMPLE.BMP"] :is(pre.transcript, .frame)',
                                      (all) => all.map((e) => {
      const box = e.getBoundingClientRect();
      return { left: box.left, right: box.right, wider: e.scrollWidth > e.clientWidth };
    }));
    assert.equal(boxes.length, 3);
    for (const box of boxes) {
      assert.ok(box.left >= 0 && box.right <= clientWidth && box.wider, JSON.stringify(box));
    }
  }
  // Reached with the keys: the transcript and both previews scroll with the arrows.
  await setLanguage(narrow, 'en');
  const card = '[data-name="SAMPLE.BMP"]';
  await scrollsWithKeys(narrow, 'SAMPLE.BMP: transcript', `${card} pre.transcript`);
  for (const kind of ['bitmap', 'mag']) {
    await scrollsWithKeys(narrow, `SAMPLE.BMP: preview ${kind}`,
                          `${card} .frame:has(canvas[data-kind="${kind}"])`);
  }
  await narrow.screenshot({ path: path.join(OUT, 'screenshot-narrow.png'), fullPage: true });
  await narrow.close();
});

// The page's own words as shown (and as they will be: hidden ones too): every text but the
// program's transcript, the file names and the other language's name on the switch; and the
// title and the texts of attributes.
function pageWords(on) {
  return on.evaluate(() => {
    const words = [document.title];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    while (walker.nextNode()) {
      const text = walker.currentNode.textContent.trim();
      if (text && !walker.currentNode.parentElement.closest('pre.transcript, h2, body [lang]')) {
        words.push(text);
      }
    }
    for (const e of document.querySelectorAll('[aria-label], [title], [placeholder], [alt]')) {
      words.push(...['aria-label', 'title', 'placeholder', 'alt'].map((a) => e.getAttribute(a))
                     .filter(Boolean));
    }
    return words;
  });
}

const JAPANESE = /[\u3000-\u30ff\u3400-\u9fff\uff00-\uffef]/u;
const NAMES_ONLY = /^[\sA-Z0-9.×~_()#-]*$/u;  // MAG, 1×, #1A2B3C: the same in both languages

function expectLanguage(words, language) {
  for (const text of words) {
    if (language === 'en') assert.ok(!JAPANESE.test(text), `Japanese in the English page: ${text}`);
    else assert.ok(JAPANESE.test(text) || NAMES_ONLY.test(text), `not Japanese: ${text}`);
  }
}

async function languageNow(on) {
  return on.evaluate(() => ({ lang: document.documentElement.lang,
                              other: document.getElementById('language').lang,
                              stored: localStorage.getItem('veldrix.language') }));
}

await check('English and Japanese: complete, the browser\'s by default, switched and kept',
            async () => {
  // Both tables hold the same keys, each text in its own language.
  const faults = await page.evaluate(async () => {
    const { TEXT } = await import('./text.js');
    const japanese = /[\u3000-\u30ff\u3400-\u9fff\uff00-\uffef]/u;
    const faults = [];
    const compare = (en, ja, at) => {
      for (const key of new Set([...Object.keys(en), ...Object.keys(ja)])) {
        const where = `${at}${key}`;
        if (typeof en[key] !== typeof ja[key]) faults.push(`${where}: not in both`);
        else if (typeof en[key] === 'object') compare(en[key], ja[key], `${where}.`);
        else {
          const [e, j] = typeof en[key] === 'function' ? [en[key](7), ja[key](7)]
                                                       : [en[key], ja[key]];
          if (!e || japanese.test(e)) faults.push(`${where}: English ${e}`);
          if (!j || (!japanese.test(j) && !/^[\sA-Z0-9.×()-]*$/u.test(j))) {
            faults.push(`${where}: Japanese ${j}`);
          }
        }
      }
    };
    compare(TEXT.en, TEXT.ja, '');
    return faults;
  });
  assert.deepEqual(faults, []);

  for (const [browserLanguage, first] of [['en-US,en', 'en'], ['ja-JP,ja', 'ja']]) {
    const context = await browser.createBrowserContext();  // nothing stored yet
    const on = watch(await context.newPage());
    await on.bringToFront();
    const session = await on.createCDPSession();
    await session.send('Emulation.setUserAgentOverride',
                       { userAgent: await browser.userAgent(), acceptLanguage: browserLanguage });
    await on.setViewport({ width: 1024, height: 768 });
    await on.goto(SITE_URL, { waitUntil: 'networkidle0' });
    assert.deepEqual(await languageNow(on), { lang: first, other: first === 'en' ? 'ja' : 'en',
                                              stored: null }, browserLanguage);
    // Every kind of card: converted, skipped with its reason, a MAG file shown; and the zip.
    const skipped = write('DEPTH3.BMP', bitmap({ width: 8, height: 4, bits: 3, entries: 8 }).bytes);
    await (await on.$('#files')).uploadFile(sampleFile, smallFile, skipped, viewFile);
    for (const name of ['SAMPLE.BMP', 'SMALL.BMP', 'DEPTH3.BMP', 'VIEW.MAG']) {
      await on.waitForSelector(`[data-name="${name}"][data-done]`, { timeout: 60000 });
    }
    expectLanguage(await pageWords(on), first);
    // The browser's own file button speaks the browser's language, not the page's: the page
    // shows its own in its place.
    assert.deepEqual(await on.$eval('#files', (e) => {
      const box = e.getBoundingClientRect();
      return [box.width <= 1 && box.height <= 1, e.closest('label').checkVisibility()];
    }), [true, true]);

    // Switched with the keys (Enter, then Space), in place and for the next visit.
    let language = first;
    for (const key of ['Enter', ' ']) {
      await tabTo(on, '#language');
      await press(on, key);
      language = language === 'en' ? 'ja' : 'en';
      expectLanguage(await pageWords(on), language);
      await on.reload({ waitUntil: 'networkidle0' });
      assert.deepEqual(await languageNow(on), { lang: language,
                                                other: language === 'en' ? 'ja' : 'en',
                                                stored: language }, `${key}: kept`);
      expectLanguage(await pageWords(on), language);
    }
    await context.close();
  }
});

await check('a worker that cannot start: each card says so, and none waits for ever', async () => {
  const cases = [
    ['a script that throws', { status: 200, contentType: 'text/javascript',
                               body: 'throw new Error(\'no converter here\');' },
     /^The converter stopped: .*no converter here$/],
    ['a script that is missing', { status: 404, contentType: 'text/plain', body: '' },
     /^The converter could not be started in this browser\.$/],
  ];
  for (const [what, answer, expected] of cases) {
    const broken = await browser.newPage();  // not watched: its errors are the point
    await broken.setRequestInterception(true);
    broken.on('request', (request) => {
      if (request.url() === `${origin}/worker.js`) request.respond(answer);
      else request.continue();
    });
    await broken.goto(SITE_URL, { waitUntil: 'networkidle0' });
    await (await broken.$('#files')).uploadFile(sampleFile, viewFile);
    for (const name of ['SAMPLE.BMP', 'VIEW.MAG']) {
      const card = `[data-name="${name}"][data-done]`;
      await broken.waitForSelector(card, { timeout: 60000 });
      assert.match(await broken.$eval(`${card} .failure`, (e) => e.textContent), expected,
                   `${what}: ${name}`);
      assert.equal(await broken.$(`${card} a.download`), null, `${what}: ${name}`);
    }
    await broken.click('#language');
    expectLanguage(await pageWords(broken), 'ja');
    await broken.evaluate(() => localStorage.removeItem('veldrix.language'));
    await broken.close();
  }
});

// Whatever goes wrong in the worker while it handles a file, the card says in words what it was:
// here a converter whose calls throw as a C++ exception reaches the script (a bare number) and
// as memory that cannot be had does.
await check('an error in the worker: the card gives a reason in words, in both languages',
            async () => {
  const failing = await browser.newPage();  // not watched: its errors are the point
  // The page's own worker, its converter replaced by one that fails.
  const worker = fs.readFileSync(path.join(OUT, 'site', 'worker.js'), 'utf8');
  const importLine = "import createVeldrix from './veldrix_web.js';";
  assert.ok(worker.includes(importLine));
  const body = worker.replace(importLine, `
      async function createVeldrix() {
        return { _malloc: () => 16, _free() {}, HEAPU8: new Uint8Array(1 << 24),
                 fileRoom: () => ({ address: 16 }),
                 convert() { throw 5411976; },
                 decodeMagPart() { throw new RangeError('Array buffer allocation failed'); } };
      }`);
  await failing.setRequestInterception(true);
  failing.on('request', (request) => {
    if (request.url() === `${origin}/worker.js`) {
      request.respond({ status: 200, contentType: 'text/javascript', body });
    } else {
      request.continue();
    }
  });
  await failing.goto(SITE_URL, { waitUntil: 'networkidle0' });
  await (await failing.$('#files')).uploadFile(smallFile, viewFile);
  const expected = { 'SMALL.BMP': ['internal', /^Could not be handled: the converter met an error/],
                     'VIEW.MAG': ['memory', /^Could not be handled: the converter ran out of memory/] };
  for (const [name, [failure, text]] of Object.entries(expected)) {
    const card = `[data-name="${name}"][data-done]`;
    await failing.waitForSelector(card, { timeout: 60000 });
    const shown = await failing.$eval(`${card} .failure`, (e) => [e.dataset.failure, e.textContent]);
    assert.equal(shown[0], failure, name);
    assert.match(shown[1], text, name);
    assert.doesNotMatch(shown[1], /\d{4}/, `${name}: no bare number`);
    assert.equal(await failing.$(`${card} a.download`), null, name);
  }
  await failing.click('#language');
  expectLanguage(await pageWords(failing), 'ja');
  assert.match(await failing.$eval('[data-name="SMALL.BMP"] .failure', (e) => e.textContent),
               /^処理できませんでした: /);
  await failing.evaluate(() => localStorage.removeItem('veldrix.language'));
  await failing.close();
});

// Making room for a file may grow the module's memory, which gives it a new buffer (and HEAPU8 a
// new view): the file is written into that one. Here a converter whose room always comes in new
// memory, and which tells what it finds there.
await check('the file reaches the converter when its room grows the module\'s memory',
            async () => {
  const growing = await browser.newPage();
  const worker = fs.readFileSync(path.join(OUT, 'site', 'worker.js'), 'utf8');
  const importLine = "import createVeldrix from './veldrix_web.js';";
  assert.ok(worker.includes(importLine));
  const body = worker.replace(importLine, `
      async function createVeldrix() {
        const module = { HEAPU8: new Uint8Array(64), _malloc: () => 16, _free() {},
                         crc32Of: () => 0 };
        module.fileRoom = (length) => {
          module.HEAPU8 = new Uint8Array(length + 1024);
          return { address: 512 };
        };
        module.convert = () => {
          const start = String.fromCharCode(...module.HEAPU8.subarray(512, 514));
          return { status: 0, transcript: new TextEncoder().encode('the file begins ' + start),
                   magName: new Uint8Array(0), mag: new Uint8Array(0), skip: 'colours' };
        };
        return module;
      }`);
  await growing.setRequestInterception(true);
  growing.on('request', (request) => {
    if (request.url() === `${origin}/worker.js`) {
      request.respond({ status: 200, contentType: 'text/javascript', body });
    } else {
      request.continue();
    }
  });
  await growing.goto(SITE_URL, { waitUntil: 'networkidle0' });
  await (await growing.$('#files')).uploadFile(smallFile);
  const card = '[data-name="SMALL.BMP"][data-done]';
  await growing.waitForSelector(card, { timeout: 60000 });
  assert.equal(await growing.$(`${card} .failure`), null);
  assert.equal(await growing.$eval(`${card} pre.transcript`, (e) => e.textContent),
               'the file begins BM');
  await growing.close();
});

// A dedicated worker runs under the policy of its own response, not the page's: without the
// header the converter would run under no policy at all.
await check('every response carries the page\'s policy and nosniff, and the worker runs under it',
            async () => {
  const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (m) => m.content);
  const own = responses.filter((response) => response.url().startsWith(`${origin}/`));
  for (const file of ['index.html', 'page.js', 'worker.js', 'veldrix_web.js', 'veldrix_web.wasm']) {
    assert.ok(own.some((response) => response.url() === `${origin}/${file}`), `${file} was loaded`);
  }
  for (const response of own) {
    assert.equal(response.headers()['content-security-policy'], policy, response.url());
    assert.equal(response.headers()['x-content-type-options'], 'nosniff', response.url());
  }
  // Every file of the site, with the type a browser insists on under nosniff, and a missing one.
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                  '.svg': 'image/svg+xml', '.wasm': 'application/wasm' };
  for (const name of [...fs.readdirSync(path.join(OUT, 'site')), 'missing.js']) {
    const response = await fetch(`${origin}/${name}`);
    await response.arrayBuffer();
    assert.equal(response.status, name === 'missing.js' ? 404 : 200, name);
    assert.equal(response.headers.get('content-security-policy'), policy, name);
    assert.equal(response.headers.get('x-content-type-options'), 'nosniff', name);
    if (response.ok) {
      const type = response.headers.get('content-type');
      assert.ok(type.startsWith(types[path.extname(name)]), `${name}: ${type}`);
    }
  }
  // In the worker, a fetch the policy forbids is refused, and the refusal names the policy.
  const workers = page.workers();
  assert.equal(workers.length, 1);
  assert.equal(workers[0].url(), `${origin}/worker.js`);
  const refusal = await workers[0].evaluate(() => new Promise((resolve) => {
    self.addEventListener('securitypolicyviolation', (event) => resolve({
      directive: event.effectiveDirective, policy: event.originalPolicy }), { once: true });
    fetch('data:,forbidden').then(() => resolve('fetched'), () => {});
  }));
  assert.deepEqual(refusal, { directive: 'connect-src', policy });
});

// Opened from the disk a browser runs none of the page's scripts (a module script of a file is
// refused, and every other text comes from it): the page's own text says to serve it.
await check('opened from the disk, the page says in both languages to serve it', async () => {
  const local = await browser.newPage();
  await local.goto(pathToFileURL(path.resolve(OUT, 'site', 'index.html')).href,
                   { waitUntil: 'load' });
  const seen = await local.evaluate(() => ({
    ran: document.querySelector('[data-text="intro"]').textContent !== '',
    shown: [...document.querySelectorAll('#needs-server p')].filter((p) => p.checkVisibility())
        .map((p) => [p.lang, p.textContent]),
  }));
  await local.close();
  assert.equal(seen.ran, false, 'the script did not run from the disk');
  assert.deepEqual(seen.shown.map(([lang]) => lang), ['en', 'ja']);
  for (const [lang, text] of seen.shown) assert.match(text, /bash tools\/serve_web\.sh/, lang);
  assert.equal(await page.$eval('#needs-server', (e) => e.checkVisibility()), false,
               'served, the page hides it');
});

await check('no console error, and only the page\'s own files requested', async () => {
  assert.deepEqual(problems, []);
  const foreign = requests.filter((url) => !url.startsWith(`${origin}/`) &&
                                          !url.startsWith('blob:') && !url.startsWith('data:'));
  assert.deepEqual(foreign, []);
  for (const file of ['page.js', 'worker.js', 'veldrix_web.wasm']) {
    assert.ok(requests.some((url) => url === `${origin}/${file}`), `${file} was requested`);
  }
});

await browser.close();
fs.rmSync(work, { recursive: true, force: true });
console.log(`${passed} checks passed`);
