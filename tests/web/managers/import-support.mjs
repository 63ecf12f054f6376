// Discord exports for the import tests: one channel's .json, a .zip of them (optionally with a
// sparse gap that makes a file of any size at no cost), the file's hash read from disk, and the
// recorders the import window's tests read in the page.
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import zlib from 'node:zlib';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// One channel's export: {guild, channel, messages}.
export function exportOf({ id, name, messages, category = '', topic = '' }) {
  return {
    guild: { id: '900', name: 'Old Haunt' },
    channel: { id, name, category, topic },
    messages: Array.from({ length: messages }, (_, i) => ({
      id: `${id}-${i}`, timestamp: new Date(Date.UTC(2023, 4, 1, 12, i)).toISOString(), content: `${name} line ${i + 1}`, author: { name: `poster${i % 3}` },
    })),
  };
}

// Writes a zip of the entries ({name, data}) to `file`; the first is stored, the rest deflated.
// gap: bytes of hole between the entries and the central directory (sparse on disk).
export function writeZip(file, entries, { gap = 0 } = {}) {
  const fd = fs.openSync(file, 'w');
  try {
    let at = 0;
    const central = [];
    entries.forEach(({ name, data }, i) => {
      const method = i === 0 ? 0 : 8;
      const packed = method === 8 ? zlib.deflateRawSync(data) : data;
      const nameBuf = Buffer.from(name);
      const head = Buffer.alloc(30);
      head.writeUInt32LE(0x04034b50, 0);
      head.writeUInt16LE(20, 4);
      head.writeUInt16LE(method, 8);
      head.writeUInt32LE(crc32(data), 14);
      head.writeUInt32LE(packed.length, 18);
      head.writeUInt32LE(data.length, 22);
      head.writeUInt16LE(nameBuf.length, 26);
      const cd = Buffer.alloc(46);
      cd.writeUInt32LE(0x02014b50, 0);
      cd.writeUInt16LE(20, 4);
      cd.writeUInt16LE(20, 6);
      head.copy(cd, 8, 6, 30);
      cd.writeUInt32LE(at, 42);
      central.push(Buffer.concat([cd, nameBuf]));
      for (const part of [head, nameBuf, packed]) {
        fs.writeSync(fd, part, 0, part.length, at);
        at += part.length;
      }
    });
    at += gap;
    const cd = Buffer.concat(central);
    const end = Buffer.alloc(22);
    end.writeUInt32LE(0x06054b50, 0);
    end.writeUInt16LE(entries.length, 8);
    end.writeUInt16LE(entries.length, 10);
    end.writeUInt32LE(cd.length, 12);
    end.writeUInt32LE(at, 16);
    const tail = Buffer.concat([cd, end]);
    fs.writeSync(fd, tail, 0, tail.length, at);
  } finally {
    fs.closeSync(fd);
  }
}

export const jsonEntry = (doc, name = `${doc.channel.name}.json`) => ({ name, data: Buffer.from(JSON.stringify(doc)) });

export function sha256Of(file) {
  return new Promise((resolve, reject) => {
    const hash = createHash('sha256');
    fs.createReadStream(file, { highWaterMark: 1 << 20 }).on('data', (c) => hash.update(c)).on('end', () => resolve(hash.digest('hex'))).on('error', reject);
  });
}

// An init script: counts every way the page could read a file's bytes (window.__fileReads),
// and keeps each text and stage the import window's status line and action button take
// (window.__importTrail), and the REST answers the page has read (window.__answersRead), so that short-lived stages are seen without racing them.
export function importSpies() {
  window.__fileReads = [];
  const spy = (proto, names, label) => {
    for (const name of names) {
      const orig = proto[name];
      if (typeof orig !== 'function') continue;
      proto[name] = function spied(...args) {
        if (this instanceof Blob || this instanceof FileReader) window.__fileReads.push(`${label}.${name}`);
        return orig.apply(this, args);
      };
    }
  };
  spy(Blob.prototype, ['arrayBuffer', 'text', 'stream', 'slice'], 'Blob');
  spy(FileReader.prototype, ['readAsArrayBuffer', 'readAsText', 'readAsDataURL', 'readAsBinaryString'], 'FileReader');
  // Each REST answer's address once the page has read it and run what followed.
  window.__answersRead = [];
  const text = Response.prototype.text;
  Response.prototype.text = function read(...args) {
    const p = text.apply(this, args);
    const url = this.url;
    p.finally(() => setTimeout(() => window.__answersRead.push(url)));
    return p;
  };
  window.__importTrail = { status: [], button: [] };
  const watch = () => {
    const status = document.getElementById('import-status-msg');
    const btn = document.getElementById('import-execute-btn');
    if (!status || !btn) return;
    const note = () => {
      const trail = window.__importTrail;
      const s = status.textContent;
      if (s && trail.status[trail.status.length - 1] !== s) trail.status.push(s);
      const b = `${btn.textContent}|${btn.dataset.stage}|${btn.disabled ? 'disabled' : 'enabled'}`;
      if (trail.button[trail.button.length - 1] !== b) trail.button.push(b);
    };
    new MutationObserver(note).observe(status, { childList: true, characterData: true, subtree: true });
    new MutationObserver(note).observe(btn, { childList: true, attributes: true, subtree: true });
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', watch);
  else watch();
}
