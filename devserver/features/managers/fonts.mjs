// The chat font catalogue's administration (administrators): uploads checked by content
// (TrueType, OpenType, WOFF, WOFF2) and size, a change of one field, deletes of uploaded
// fonts; every change tells everyone "fonts-updated". The catalogue and its files are the
// messaging feature's (`chatFonts`).
import crypto from 'node:crypto';
import { isAdministrator, readForm, userWith } from './uploads.mjs';

export const FONT_MAX = 5 * 1024 * 1024;
const LABEL_MAX = 40;
const FALLBACKS = new Set(['cursive', 'sans-serif', 'serif', 'monospace']);
// format: the name the face rules' format() hint takes.
const KINDS = [
  { magic: [0x00, 0x01, 0x00, 0x00], ext: 'ttf', format: 'truetype', type: 'font/ttf' },
  { magic: [0x74, 0x72, 0x75, 0x65], ext: 'ttf', format: 'truetype', type: 'font/ttf' }, // "true"
  { magic: [0x4f, 0x54, 0x54, 0x4f], ext: 'otf', format: 'opentype', type: 'font/otf' }, // "OTTO"
  { magic: [0x77, 0x4f, 0x46, 0x46], ext: 'woff', format: 'woff', type: 'font/woff' }, // "wOFF"
  { magic: [0x77, 0x4f, 0x46, 0x32], ext: 'woff2', format: 'woff2', type: 'font/woff2' }, // "wOF2"
];

export const fontKind = (buf) => (buf.length >= 12 ? KINDS.find((k) => k.magic.every((b, i) => buf[i] === b)) || null : null);

// The name from a file name as the window proposes it.
const nameFromFile = (name) => String(name || '').replace(/\.(?:ttf|otf|woff2?)$/i, '').replace(/[_-]+/g, ' ').trim().slice(0, LABEL_MAX);

export function registerFonts({ app, users, use, expose }) {
  const fonts = use('chatFonts');
  const admin = (req, res) => userWith(users, req, res, isAdministrator, 'Administrators only');
  const byKey = (key) => fonts.list().find((f) => f && f.key === key) || null;

  function freshKey(label) {
    const stem = label.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 32) || 'font';
    let key = stem;
    for (let n = 2; byKey(key); n++) key = `${stem}-${n}`;
    return key;
  }

  app.post('/api/upload-font', async (req, res) => {
    if (!admin(req, res)) {
      req.resume();
      return;
    }
    const form = await readForm(req, 'font', FONT_MAX);
    if (!form) return res.status(400).json({ error: 'Expected a form upload' });
    if (form.tooLarge) return res.status(413).json({ error: 'Font file is larger than 5 MB' });
    if (!form.file || !form.file.data.length) return res.status(400).json({ error: 'No font file' });
    const kind = fontKind(form.file.data);
    if (!kind) return res.status(415).json({ error: 'Only TTF, OTF, WOFF or WOFF2 fonts' });
    const label = (typeof form.fields.label === 'string' ? form.fields.label.trim() : '') || nameFromFile(form.file.name) || 'Custom font';
    if (label.length > LABEL_MAX) return res.status(400).json({ error: 'Font names are at most 40 characters' });
    const fallback = FALLBACKS.has(form.fields.fallback) ? form.fields.fallback : 'cursive';
    const key = freshKey(label);
    const file = `${key}-${crypto.randomBytes(6).toString('hex')}.${kind.ext}`;
    fonts.addFile(file, kind.type, form.file.data);
    const list = fonts.list();
    const last = list.reduce((m, f) => Math.max(m, Number.isFinite(f?.sort_order) ? f.sort_order : 0), 0);
    // A family of its own, so that two uploads named alike never share a face.
    const family = list.some((f) => f && f.family === label) ? `${label} ${key}` : label;
    const font = { key, label, family, fallback, src_url: `/fonts/${file}`, format: kind.format, enabled: true, is_system: false, sort_order: last + 1 };
    list.push(font);
    fonts.changed();
    res.json({ ok: true, font: { ...font } });
  });

  // Exactly one of label (1 to 40 characters once trimmed), enabled (boolean), sort_order (a whole number).
  app.put('/api/fonts/:id', (req, res) => {
    if (!admin(req, res)) return;
    const font = byKey(req.params.id);
    if (!font) return res.status(404).json({ error: 'Font not found' });
    const body = req.body && typeof req.body === 'object' && !Array.isArray(req.body) ? req.body : {};
    const keys = Object.keys(body);
    if (keys.length !== 1) return res.status(400).json({ error: 'Change one field at a time' });
    const [field] = keys;
    const value = body[field];
    if (field === 'label') {
      const label = typeof value === 'string' ? value.trim() : '';
      if (!label || label.length > LABEL_MAX) return res.status(400).json({ error: 'Font names are 1 to 40 characters' });
      font.label = label;
    } else if (field === 'enabled') {
      if (typeof value !== 'boolean') return res.status(400).json({ error: 'enabled must be true or false' });
      font.enabled = value;
    } else if (field === 'sort_order') {
      if (!Number.isSafeInteger(value)) return res.status(400).json({ error: 'sort_order must be a whole number' });
      font.sort_order = value;
    } else {
      return res.status(400).json({ error: 'Unknown field' });
    }
    fonts.changed();
    res.json({ ok: true });
  });

  app.delete('/api/fonts/:id', (req, res) => {
    if (!admin(req, res)) return;
    const list = fonts.list();
    const at = list.findIndex((f) => f && f.key === req.params.id);
    if (at < 0) return res.status(404).json({ error: 'Font not found' });
    if (list[at].is_system) return res.status(403).json({ error: "Built-in fonts can't be deleted" });
    const [gone] = list.splice(at, 1);
    const file = /^\/fonts\/([^/]+)$/.exec(String(gone.src_url || ''));
    if (file) fonts.removeFile(file[1]);
    fonts.changed();
    res.json({ ok: true });
  });

  // The catalogue as the server holds it, for tests.
  expose('fontCatalogue', () => fonts.list().map((f) => ({ ...f })));
}
