// The page: takes files from the button or from a drop anywhere, has the worker convert each
// bitmap (or decode each MAG file), and shows a card per file.
import { zipSync } from './fflate.js';
import { TEXT } from './text.js';

const ARTIST_KEY = 'veldrix.artist';
const LANGUAGE_KEY = 'veldrix.language';
const ZOOMS = [1, 2, 4];

let language = localStorage.getItem(LANGUAGE_KEY) ||
    ((navigator.languages || [navigator.language]).some((l) => /^ja\b/i.test(l)) ? 'ja' : 'en');
const worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
const pending = new Map();  // job id -> function taking the worker's answer
let nextId = 1;
let queue = Promise.resolve();
const magFiles = [];  // { name, bytes } of every MAG file made, in card order
let zipUrl = null;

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

// A canvas holding the picture at one canvas pixel per picture pixel; zoom only scales it.
function previewCanvas(kind, width, height) {
  const canvas = element('canvas', { class: 'preview', 'data-kind': kind });
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

function drawRgba(canvas, picture) {
  const context = canvas.getContext('2d');
  context.putImageData(new ImageData(new Uint8ClampedArray(picture.rgba), picture.width,
                                     picture.height), 0, 0);
}

// The bitmap as the browser's own decoder reads it, without colour management; opaque.
async function bitmapCanvas(file) {
  let image;
  try {
    image = await createImageBitmap(file, { colorSpaceConversion: 'none',
                                            premultiplyAlpha: 'none' });
  } catch {
    return null;
  }
  const canvas = previewCanvas('bitmap', image.width, image.height);
  const context = canvas.getContext('2d');
  context.drawImage(image, 0, 0);
  image.close();
  const pixels = context.getImageData(0, 0, canvas.width, canvas.height);
  for (let i = 3; i < pixels.data.length; i += 4) pixels.data[i] = 255;
  context.putImageData(pixels, 0, 0);
  return canvas;
}

function figure(captionKey, canvas) {
  return element('figure', {}, element('div', { class: 'frame' }, canvas),
                 label('figcaption', captionKey));
}

let zoomGroups = 0;
function zoomControl(canvases) {
  const name = `zoom-${++zoomGroups}`;
  const fieldset = element('fieldset', { class: 'zoom' }, label('legend', 'zoom'));
  const apply = (zoom) => {
    for (const c of canvases) {
      c.style.width = `${c.width * zoom}px`;
      c.style.height = `${c.height * zoom}px`;
    }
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

function renewZip() {
  const link = document.getElementById('download-all');
  if (zipUrl) URL.revokeObjectURL(zipUrl);
  zipUrl = null;
  link.hidden = magFiles.length < 2;
  if (link.hidden) return;
  const entries = {};
  const taken = new Set();
  for (const file of magFiles) {
    const name = zipEntryName(file.name, taken);
    taken.add(name);
    entries[name] = [file.bytes, { level: 0 }];
  }
  zipUrl = URL.createObjectURL(new Blob([zipSync(entries)], { type: 'application/zip' }));
  link.href = zipUrl;
  link.download = 'veldrix-mag.zip';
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

async function convertBitmap(card, file, bytes) {
  const artist = document.getElementById('artist').value;
  const previewPromise = bitmapCanvas(file);
  const answer = await ask({ kind: 'bitmap', name: file.name, bytes, artist }, [bytes.buffer]);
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
  card.append(element('pre', { class: 'transcript' }, answer.transcript));
  if (answer.skip) {
    card.append(element('p', { class: 'reason', 'data-reason': answer.skip },
                        text().reasons[answer.skip]));
  }
  if (answer.status !== 0) card.append(label('p', 'status', answer.status, { class: 'failure' }));
  if (!answer.mag.length) return;

  const canvases = [];
  const previews = element('div', { class: 'previews' });
  const bitmap = await previewPromise;
  if (bitmap) {
    canvases.push(bitmap);
    previews.append(figure('bitmap', bitmap));
  }
  if (answer.picture && answer.picture.ok) {
    const mag = previewCanvas('mag', answer.picture.width, answer.picture.height);
    drawRgba(mag, answer.picture);
    canvases.push(mag);
    previews.append(figure('magDecoded', mag));
  }
  if (!bitmap) previews.append(label('p', 'noPreview', undefined, { class: 'note' }));
  card.append(zoomControl(canvases), previews);
  magFiles.push({ name: answer.magName, bytes: answer.mag });
  card.append(element('div', { class: 'actions' },
                      downloadLink('download', answer.magName,
                                   new Blob([answer.mag], { type: 'application/octet-stream' })),
                      label('span', 'took', answer.milliseconds, { class: 'note' })));
  renewZip();
}

async function showMag(card, file, bytes) {
  const answer = await ask({ kind: 'mag', bytes }, [bytes.buffer]);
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
  const canvas = previewCanvas('mag', answer.picture.width, answer.picture.height);
  drawRgba(canvas, answer.picture);
  const png = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
  const dot = file.name.lastIndexOf('.');
  const pngName = `${dot > 0 ? file.name.slice(0, dot) : file.name}.PNG`;
  card.append(zoomControl([canvas]), element('div', { class: 'previews' }, figure('mag', canvas)),
              element('div', { class: 'actions' }, downloadLink('downloadPng', pngName, png)));
}

function isMag(bytes) {
  return String.fromCharCode(...bytes.subarray(0, 6)) === 'MAKI02';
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
          await convertBitmap(card, file, bytes);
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
