// The page: takes files from the button or from a drop anywhere, has the worker convert each
// picture with the options chosen (or decode each MAG file), and shows a card per file. BMP and
// PNG files go to the program as they are; any other picture the browser decodes goes to it as a
// 24-bit bitmap of the browser's pixels (made in the worker).
//
// It keeps the main thread free while files convert, whatever their number and size: the worker
// converts and decodes; each MAG file is kept once, as the Blob its link downloads, and the zip
// is made of those Blobs when it is asked for; the previews draw only the part of the picture
// that is in view, so that the page's memory follows what is on the screen, not the pictures.
import { TEXT } from './text.js';
import { zipBlob, zipEntry } from './zip.js';

const ARTIST_KEY = 'veldrix.artist';
const LANGUAGE_KEY = 'veldrix.language';
const ZOOMS = [1, 2, 4];

let language = localStorage.getItem(LANGUAGE_KEY) ||
    ((navigator.languages || [navigator.language]).some((l) => /^ja\b/i.test(l)) ? 'ja' : 'en');
const worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
const pending = new Map();  // job id -> function taking the worker's answer
let nextId = 1;
let queue = Promise.resolve();
const magFiles = [];  // { name, blob, crc, when } of every MAG file made, in card order
let zip = { url: null, files: 0 };  // the zip last made, of the first `files` MAG files

const text = () => TEXT[language];

// A worker that stops on an error it does not catch (its script refused or broken, the
// converter unable to start) answers nothing more: every job waiting for it, and every later
// one, ends with that error instead of waiting for ever.
let stopped = null;
worker.addEventListener('error', (event) => {
  stopped = { stopped: event.message || '' };
  for (const done of pending.values()) done(stopped);
  pending.clear();
});

worker.onmessage = (event) => {
  const done = pending.get(event.data.id);
  pending.delete(event.data.id);
  if (done) done(event.data);
};

function ask(message, transfer) {
  if (stopped) return Promise.resolve(stopped);
  return new Promise((resolve) => {
    const id = nextId++;
    pending.set(id, resolve);
    worker.postMessage({ id, ...message }, transfer);
  });
}

// Every element with data-text gets its text in the current language; cards keep the parts
// they were made with and renew only their labels. The last announcement is dropped rather
// than announced again in the other language.
function applyLanguage() {
  document.documentElement.lang = language;
  document.getElementById('announce').textContent = '';
  for (const element of document.querySelectorAll('[data-text]')) {
    const value = text()[element.dataset.text];
    if (typeof value === 'string') element.textContent = value;
  }
  for (const element of document.querySelectorAll('[data-text-fn]')) {
    element.textContent = text()[element.dataset.textFn](JSON.parse(element.dataset.arg));
  }
  for (const element of document.querySelectorAll('[data-reason]')) {
    element.textContent = text().reasons[element.dataset.reason];
  }
  for (const element of document.querySelectorAll('[data-failure]')) {
    element.textContent = text().failures[element.dataset.failure];
  }
  document.title = text().title;
  const other = language === 'ja' ? 'en' : 'ja';
  const button = document.getElementById('language');
  button.textContent = other === 'ja' ? '日本語' : 'English';
  button.lang = other;
}

function element(tag, attributes = {}, ...children) {
  const e = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (key === 'class') e.className = value;
    else if (key.startsWith('data-')) e.setAttribute(key, value);
    else e[key] = value;
  }
  for (const child of children) e.append(child);
  return e;
}

// Text that follows the language switch: a fixed string, or one made from an argument.
function label(tag, key, arg, attributes = {}) {
  const e = element(tag, attributes);
  if (arg === undefined) {
    e.dataset.text = key;
    e.textContent = text()[key];
  } else {
    e.dataset.textFn = key;
    e.dataset.arg = JSON.stringify(arg);
    e.textContent = text()[key](arg);
  }
  return e;
}

// A preview of a picture of `width` x `height` pixels in a frame that scrolls: the canvas holds
// the part of the picture in view, one canvas pixel per picture pixel, placed where that part
// lies in the picture shown at the zoom (`extent` is the whole picture's size there). Parts
// come from `drawPart(part)`, which resolves to { x, y, width, height, rgba } or null when it
// cannot draw; `first`, when given, is a part already drawn. After each part is drawn the canvas
// says which (data-part "x,y,width,height").
function preview(kind, width, height, drawPart, first = null) {
  const canvas = element('canvas', { class: 'preview', 'data-kind': kind });
  const extent = element('div', { class: 'extent' }, canvas);
  const frame = element('div', { class: 'frame' }, extent);
  let zoom = 1;
  let drawing = false;
  let drawn = null;  // the part the canvas holds
  const place = () => {
    if (!drawn) return;
    Object.assign(canvas.style, { left: `${drawn.x * zoom}px`, top: `${drawn.y * zoom}px`,
                                  width: `${drawn.width * zoom}px`,
                                  height: `${drawn.height * zoom}px` });
  };
  const show = (part) => {
    canvas.width = part.width;
    canvas.height = part.height;
    if (part.width && part.height) {
      canvas.getContext('2d').putImageData(new ImageData(part.rgba, part.width, part.height),
                                           0, 0);
    }
    drawn = { x: part.x, y: part.y, width: part.width, height: part.height };
    canvas.dataset.part = `${drawn.x},${drawn.y},${drawn.width},${drawn.height}`;
    place();
  };
  // The part in view: the frame's visible box in picture pixels, whole pixels at its edges.
  const inView = () => {
    const x = Math.min(width, Math.floor(frame.scrollLeft / zoom));
    const y = Math.min(height, Math.floor(frame.scrollTop / zoom));
    const right = Math.min(width, Math.ceil((frame.scrollLeft + frame.clientWidth) / zoom));
    const bottom = Math.min(height, Math.ceil((frame.scrollTop + frame.clientHeight) / zoom));
    return { x, y, width: Math.max(0, right - x), height: Math.max(0, bottom - y) };
  };
  const holds = (part) => drawn && part.x >= drawn.x && part.y >= drawn.y &&
      part.x + part.width <= drawn.x + drawn.width &&
      part.y + part.height <= drawn.y + drawn.height;
  // One part drawn at a time; when the view has moved on meanwhile, the part now in view next.
  const update = async () => {
    if (drawing || !frame.isConnected) return;
    const part = inView();
    if (!part.width || !part.height || holds(part)) return;
    drawing = true;
    canvas.dataset.drawing = 'true';
    let answer = null;
    try {
      answer = await drawPart(part);
    } finally {
      drawing = false;
      delete canvas.dataset.drawing;
    }
    if (answer) show(answer);
    if (answer) update();
  };
  let scheduled = false;
  const schedule = () => {
    if (scheduled) return;
    scheduled = true;
    requestAnimationFrame(() => {
      scheduled = false;
      update();
    });
  };
  frame.addEventListener('scroll', schedule, { passive: true });
  new ResizeObserver(schedule).observe(frame);
  const setZoom = (value) => {
    zoom = value;
    extent.style.width = `${width * zoom}px`;
    extent.style.height = `${height * zoom}px`;
    place();
    schedule();
  };
  setZoom(1);
  if (first) show(first);
  return { frame, canvas, setZoom };
}

// A part of the picture file `file` as the browser's own decoder reads it (in the worker, so
// that nothing of a large picture's decoding falls to the page's thread), or null when the
// browser cannot read it.
async function filePart(file, part) {
  const answer = await ask({ kind: 'filePart', file, part });
  return answer.picture || null;
}

// A part of the MAG file `blob`'s picture, decoded by the worker.
async function magPart(blob, part) {
  const answer = await ask({ kind: 'part', mag: blob, part });
  return answer.picture && answer.picture.ok ? answer.picture : null;
}

// The largest part a preview can show at first: a frame is at most as wide as the cards and
// 80 % of the window's height (style.css).
function firstPart() {
  const width = document.getElementById('cards').clientWidth || window.innerWidth;
  return { x: 0, y: 0, width: Math.ceil(width), height: Math.ceil(window.innerHeight * 0.8) };
}

function figure(captionKey, shown) {
  return element('figure', {}, shown.frame, label('figcaption', captionKey));
}

let zoomGroups = 0;
function zoomControl(previews) {
  const name = `zoom-${++zoomGroups}`;
  const fieldset = element('fieldset', { class: 'zoom' }, label('legend', 'zoom'));
  const apply = (zoom) => {
    for (const shown of previews) shown.setZoom(zoom);
  };
  for (const zoom of ZOOMS) {
    const input = element('input', { type: 'radio', name, value: String(zoom),
                                     checked: zoom === 1 });
    input.addEventListener('change', () => apply(zoom));
    fieldset.append(element('label', {}, input, ` ${zoom}×`));
  }
  apply(1);
  return fieldset;
}

function downloadLink(key, name, blob) {
  // The Blob is kept by its URL as long as the card shows it.
  const link = label('a', key, name, { class: 'download' });
  link.href = URL.createObjectURL(blob);
  link.download = name;
  return link;
}

// The zip's entry for each MAG file: its name, unless an earlier file has it (two bitmaps of the
// same name, or one converted twice), then "NAME~2.MAG", "NAME~3.MAG" and so on. The card's
// own link keeps the name the program gives the file.
function zipEntryName(name, taken) {
  if (!taken.has(name)) return name;
  const dot = name.lastIndexOf('.');
  for (let n = 2; ; ++n) {
    const candidate = `${name.slice(0, dot)}~${n}${name.slice(dot)}`;
    if (!taken.has(candidate)) return candidate;
  }
}

// The zip link shows once there are two MAG files; the zip is made when the link is followed,
// of the MAG files made by then, and made again only when more have come since.
function showZipLink() {
  const link = document.getElementById('download-all');
  link.hidden = magFiles.length < 2;
  if (!link.hidden && !link.href) {
    link.href = '#';  // replaced by the zip's own address as the link is followed (makeZip)
    link.download = 'veldrix-mag.zip';
  }
}

function makeZip() {
  if (zip.files === magFiles.length) return;
  if (zip.url) URL.revokeObjectURL(zip.url);
  const taken = new Set();
  const entries = magFiles.map((file) => {
    const name = zipEntryName(file.name, taken);
    taken.add(name);
    return zipEntry(name, file.blob, file.crc, file.when);
  });
  zip = { url: URL.createObjectURL(zipBlob(entries)), files: magFiles.length };
  document.getElementById('download-all').href = zip.url;
}

// Why a file could not be handled, in words (text.js's failures); the error's own text, when
// there is one, stays with it for whoever looks closer (data-detail).
function failureNote(failure, detail = '') {
  const known = Object.hasOwn(text().failures, failure) ? failure : 'internal';
  return element('p', { class: 'failure', 'data-failure': known, 'data-detail': detail },
                 text().failures[known]);
}

function announce(name) {
  document.getElementById('announce').textContent = text().done(name);
}

// The options chosen for the program: --colours, --dither and --200-line.
function options() {
  return { colours: Number(document.getElementById('colours').value),
           dither: document.getElementById('dither').value,
           twoHundredLines: document.getElementById('line200').checked };
}

// The MAG file's palette (red, green, blue a colour) as a swatch a colour, its value in its title.
function swatches(palette) {
  const hex = (value) => value.toString(16).padStart(2, '0').toUpperCase();
  const grid = element('div', { class: 'swatches' });
  for (let i = 0; i + 2 < palette.length; i += 3) {
    const colour = `#${hex(palette[i])}${hex(palette[i + 1])}${hex(palette[i + 2])}`;
    const swatch = element('span', { class: 'swatch', title: colour });
    swatch.style.backgroundColor = colour;
    grid.append(swatch);
  }
  return element('figure', { class: 'palette' }, grid,
                 label('figcaption', 'palette', palette.length / 3));
}

// `decode`: the file is no picture the program reads itself; the worker has the browser decode
// it (when it can) and gives the program a bitmap of its pixels.
async function convertPicture(card, file, bytes, decode) {
  const artist = document.getElementById('artist').value;
  const answer = await ask({ kind: 'bitmap', name: file.name, type: file.type, bytes, decode,
                             artist, ...options(), part: firstPart() }, [bytes.buffer]);
  card.querySelector('.working').remove();
  if (answer.stopped !== undefined) {
    card.append(label('p', 'stopped', answer.stopped, { class: 'failure' }));
    return;
  }
  if (answer.failure) {
    card.append(failureNote(answer.failure, answer.detail));
    return;
  }
  card.dataset.status = String(answer.status);
  card.dataset.milliseconds = answer.milliseconds.toFixed(1);
  if (answer.decoded) {
    card.dataset.decoded = answer.decoded.format;
    card.append(label('p', 'decoded', answer.decoded, { class: 'decoded' }));
  }
  card.append(element('pre', { class: 'transcript' }, answer.transcript));
  if (answer.skip) {
    // A reason the page has no words for still says that the file was skipped.
    const known = Object.hasOwn(text().reasons, answer.skip) ? answer.skip : 'other';
    card.append(element('p', { class: 'reason', 'data-reason': known },
                        text().reasons[known]));
  }
  if (answer.status !== 0) card.append(label('p', 'status', answer.status, { class: 'failure' }));
  if (!answer.mag.size) return;

  const mag = answer.mag;
  const shown = [];
  const previews = element('div', { class: 'previews' });
  const picture = answer.picture;
  if (picture && picture.ok) {
    const { pictureWidth: width, pictureHeight: height } = picture;
    const first = { x: 0, y: 0, width: Math.min(width, picture.width),
                    height: Math.min(height, picture.height) };
    const original = await filePart(file, first);
    if (original) {
      const bitmap = preview('bitmap', width, height, (part) => filePart(file, part), original);
      shown.push(bitmap);
      const caption = answer.decoded ? 'picture' : /\.png$/i.test(file.name) ? 'png' : 'bitmap';
      previews.append(figure(caption, bitmap));
    } else {
      previews.append(label('p', 'noPreview', undefined, { class: 'note' }));
    }
    const decoded = preview('mag', width, height, (part) => magPart(mag, part), picture);
    shown.push(decoded);
    previews.append(figure('magDecoded', decoded));
  }
  card.append(zoomControl(shown), previews);
  if (picture && picture.ok) card.append(swatches(picture.palette));
  magFiles.push({ name: answer.magName, blob: mag, crc: answer.crc, when: new Date() });
  card.append(element('div', { class: 'actions' },
                      downloadLink('download', answer.magName, mag),
                      label('span', 'took', answer.milliseconds, { class: 'note' })));
  showZipLink();
}

async function showMag(card, file, bytes) {
  const answer = await ask({ kind: 'mag', bytes, part: firstPart() }, [bytes.buffer]);
  card.querySelector('.working').remove();
  if (answer.stopped !== undefined) {
    card.append(label('p', 'stopped', answer.stopped, { class: 'failure' }));
    return;
  }
  if (answer.failure) {
    card.append(failureNote(answer.failure, answer.detail));
    return;
  }
  if (!answer.picture.ok) {
    card.append(label('p', 'notMag', answer.picture.error, { class: 'reason' }));
    return;
  }
  const { pictureWidth: width, pictureHeight: height } = answer.picture;
  const shown = preview('mag', width, height, (part) => magPart(file, part), answer.picture);
  const dot = file.name.lastIndexOf('.');
  const pngName = `${dot > 0 ? file.name.slice(0, dot) : file.name}.PNG`;
  card.append(zoomControl([shown]), element('div', { class: 'previews' }, figure('mag', shown)),
              swatches(answer.picture.palette),
              element('div', { class: 'actions' },
                      downloadLink('downloadPng', pngName, answer.png)));
}

function isMag(bytes) {
  return String.fromCharCode(...bytes.subarray(0, 6)) === 'MAKI02';
}

// A file for the program itself: named as a BMP or PNG file, or beginning as one. (An empty or
// damaged one too: the program says what is wrong with it.)
function programReads(file, bytes) {
  const start = String.fromCharCode(...bytes.subarray(0, 4));
  return /\.(bmp|png)$/i.test(file.name) || start.startsWith('BM') || start === '\x89PNG';
}

// One card per file, in the order given; the files are handled one after another.
function addFiles(files) {
  const cards = document.getElementById('cards');
  for (const file of files) {
    const card = element('article', { class: 'card', 'data-name': file.name },
                         element('h2', {}, file.name));
    card.append(label('p', 'working', undefined, { class: 'working' }));
    cards.append(card);
    queue = queue.then(async () => {
      try {
        let bytes;
        try {
          bytes = new Uint8Array(await file.arrayBuffer());
        } catch (error) {
          throw Object.assign(new Error(String(error && error.message || error)),
                              { failure: 'unreadable' });
        }
        if (isMag(bytes)) {
          card.dataset.kind = 'mag';
          await showMag(card, file, bytes);
        } else {
          card.dataset.kind = 'bitmap';
          await convertPicture(card, file, bytes, !programReads(file, bytes));
        }
      } catch (error) {
        card.querySelector('.working')?.remove();
        card.append(failureNote(error && error.failure || 'internal',
                                String(error && error.message || error)));
      }
      card.dataset.done = 'true';
      announce(file.name);
    });
  }
}

function setUp() {
  document.getElementById('needs-server').hidden = true;  // the script runs: it is served
  const artist = document.getElementById('artist');
  artist.value = localStorage.getItem(ARTIST_KEY) ?? '';
  artist.addEventListener('input', () => localStorage.setItem(ARTIST_KEY, artist.value));

  const input = document.getElementById('files');
  input.addEventListener('change', () => {
    addFiles([...input.files]);
    input.value = '';  // the same file chosen again is taken again
  });

  // The zip is made as its link is followed: the link's address is the zip's by the time the
  // browser follows it (after the click's listeners).
  document.getElementById('download-all').addEventListener('click', makeZip);

  document.getElementById('language').addEventListener('click', () => {
    language = language === 'ja' ? 'en' : 'ja';
    localStorage.setItem(LANGUAGE_KEY, language);
    applyLanguage();
  });

  const overlay = document.getElementById('drop-overlay');
  let depth = 0;
  const hasFiles = (event) => [...(event.dataTransfer?.types || [])].includes('Files');
  document.addEventListener('dragenter', (event) => {
    if (!hasFiles(event)) return;
    ++depth;
    overlay.hidden = false;
  });
  document.addEventListener('dragleave', () => {
    depth = Math.max(0, depth - 1);
    if (depth === 0) overlay.hidden = true;
  });
  document.addEventListener('dragover', (event) => {
    if (!hasFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    depth = 0;
    overlay.hidden = true;
    addFiles([...event.dataTransfer.files]);
  });
  applyLanguage();
}

setUp();
