// The web page in a real browser: Debian's Chromium, headless, driven by puppeteer-core. Run by
// tools/test_web.sh, which builds the site, serves it and passes in where everything is:
//   SITE_URL  the served page        CHROMIUM  the browser        OUT  a folder for results
//   VELDRIX, MAG2PNG  the native programs, whose files and transcripts the page must match
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { unzipSync } from 'fflate';
import { launchChromium } from './chromium.mjs';

const { SITE_URL, CHROMIUM, OUT, VELDRIX, MAG2PNG, SAMPLE } = process.env;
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

// A bitmap of 1, 2, 4 or 8 bits a pixel (24: a picture of no use to the converter): info header of `infoSize` bytes (12: OS/2 1.x), `entries` palette entries,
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

function write(name, bytes) {
  const file = path.join(work, name);
  fs.writeFileSync(file, bytes);
  return file;
}

// What build/veldrix prints and writes for the same file, run as "veldrix NAME" in a folder of
// its own, in a UTF-8 locale, USER set as on the page and no TMP.
function native(name, bytes) {
  const dir = fs.mkdtempSync(path.join(work, 'native-'));
  const image = name.slice(0, name.indexOf('.')).toUpperCase();
  fs.writeFileSync(path.join(dir, `${image}.BMP`), bytes);
  const env = { PATH: process.env.PATH, LC_ALL: 'C.UTF-8', USER: ARTIST };
  const transcript = execFileSync(VELDRIX, [name], { cwd: dir, env, encoding: 'utf8' });
  const magFile = path.join(dir, `${image}.MAG`);
  const mag = fs.existsSync(magFile) ? fs.readFileSync(magFile) : null;
  return { transcript, mag, magFile };
}

const masked = (text) => text.replace(/\r\n/g, '\n').replace(/\d\d:\d\d:\d\d/g, 'hh:mm:ss');

// --- The browser ---

const browser = await launchChromium(CHROMIUM);
const page = await browser.newPage();
const problems = [];
const requests = [];
page.on('console', (message) => {
  // And the scripts' own warnings (those with arguments; the browser's hints have none): the
  // worker warns when it cannot compile the .wasm file as it streams in (a wrong type) or at
  // all (a policy that forbids it).
  if (message.type() === 'error' || (message.type() === 'warn' && message.args().length)) {
    problems.push(`console ${message.type()}: ${message.text()}`);
  }
});
page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
page.on('requestfailed', (request) => problems.push(`failed: ${request.url()}`));
page.on('request', (request) => requests.push(request.url()));
const responses = [];
page.on('response', (response) => responses.push(response));
const downloads = path.join(work, 'downloads');
fs.mkdirSync(downloads);
const cdp = await page.createCDPSession();
await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });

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

async function download(card, name) {
  const file = path.join(downloads, name);
  fs.rmSync(file, { force: true });
  await page.click(`${card} a.download`);
  for (let i = 0; i < 200 && !fs.existsSync(file); ++i) await new Promise((r) => setTimeout(r, 50));
  assert.ok(fs.existsSync(file), `${name} was downloaded`);
  return fs.readFileSync(file);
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

await check('a 24-bit bitmap shows its reason and offers no download', async () => {
  const { bytes } = bitmap({ width: 8, height: 4, bits: 24 });
  await choose(write('TRUE.BMP', bytes));
  const card = await cardDone('TRUE.BMP');
  const reasons = await page.$$eval(`${card} .reason`, (all) => all.map((e) => e.textContent));
  assert.equal(reasons.length, 1);
  assert.match(reasons[0], /more than 16 colours/);
  assert.equal(await page.$(`${card} a.download`), null);
  assert.equal(masked(await page.$eval(`${card} pre.transcript`, (e) => e.textContent)),
               masked(native('TRUE.BMP', bytes).transcript));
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
  const zipFile = path.join(downloads, zipName);
  await page.click('a#download-all');
  for (let i = 0; i < 200 && !fs.existsSync(zipFile); ++i) await new Promise((r) => setTimeout(r, 50));
  const entries = unzipSync(fs.readFileSync(zipFile));
  const made = await page.$$eval('.card a.download', (all) => all.map((a) => a.download)
      .filter((n) => n.endsWith('.MAG')));
  assert.deepEqual(Object.keys(entries).sort(), made.sort());
  for (const [i, name] of names.entries()) {
    const expected = native(name, fs.readFileSync(files[i]));
    assert.ok(Buffer.from(entries[name.replace('.BMP', '.MAG')]).equals(expected.mag), name);
  }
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
