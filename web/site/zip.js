// A zip archive of stored entries (MAG files gain nothing from compression), made as a Blob of
// the entries' own Blobs: the files are never copied, and each entry's local header is written
// once, when it is added. Only the central directory is written when the archive is asked for.
// The CRC-32 of each file comes with it (the worker has the module compute it, with zlib's
// crc32). The plain format holds up to 65,535 entries and 4 GiB, more than a page's memory.
const utf8 = new TextEncoder();

// The time and date fields of MS-DOS that zip keeps, of the local time `when`.
function dosTime(when) {
  return {
    time: (when.getHours() << 11) | (when.getMinutes() << 5) | (when.getSeconds() >> 1),
    date: ((Math.max(when.getFullYear(), 1980) - 1980) << 9) | ((when.getMonth() + 1) << 5) |
        when.getDate(),
  };
}

// The fields a local header and a central directory header share, from "version needed" on.
function commonFields(view, at, entry) {
  view.setUint16(at, 20, true);         // version needed to extract: 2.0
  view.setUint16(at + 2, 0x0800, true);  // the name is UTF-8
  view.setUint16(at + 4, 0, true);       // stored
  view.setUint16(at + 6, entry.time, true);
  view.setUint16(at + 8, entry.date, true);
  view.setUint32(at + 10, entry.crc, true);
  view.setUint32(at + 14, entry.size, true);  // compressed size: the same
  view.setUint32(at + 18, entry.size, true);
  view.setUint16(at + 22, entry.name.length, true);
  view.setUint16(at + 24, 0, true);  // no extra field
}

// An entry for the archive: the file `blob` of `size` bytes under `name`, made at `when`.
export function zipEntry(name, blob, crc, when = new Date()) {
  const entry = { name: utf8.encode(name), blob, crc, size: blob.size, ...dosTime(when) };
  const header = new Uint8Array(30 + entry.name.length);
  const view = new DataView(header.buffer);
  view.setUint32(0, 0x04034b50, true);
  commonFields(view, 4, entry);
  header.set(entry.name, 30);
  entry.header = header;
  return entry;
}

// The archive of `entries` (zipEntry's) in their order, as a Blob.
export function zipBlob(entries) {
  const parts = [];
  const central = [];
  let offset = 0;
  for (const entry of entries) {
    parts.push(entry.header, entry.blob);
    const record = new Uint8Array(46 + entry.name.length);
    const view = new DataView(record.buffer);
    view.setUint32(0, 0x02014b50, true);
    view.setUint16(4, 20, true);  // made by: MS-DOS, 2.0
    commonFields(view, 6, entry);
    view.setUint16(32, 0, true);  // no comment
    view.setUint16(34, 0, true);  // disk 0
    view.setUint16(36, 0, true);  // internal attributes
    view.setUint32(38, 0, true);  // external attributes
    view.setUint32(42, offset, true);
    record.set(entry.name, 46);
    central.push(record);
    offset += entry.header.length + entry.size;
  }
  const centralSize = central.reduce((sum, record) => sum + record.length, 0);
  const end = new Uint8Array(22);
  const view = new DataView(end.buffer);
  view.setUint32(0, 0x06054b50, true);
  view.setUint16(8, entries.length, true);
  view.setUint16(10, entries.length, true);
  view.setUint32(12, centralSize, true);
  view.setUint32(16, offset, true);
  return new Blob([...parts, ...central, end], { type: 'application/zip' });
}
