// Custom emojis of the chat server: the catalogue (name, optional code, url, size, category)
// with its image files under /uploads/emojis/, the categories in their order, and each user's
// favourites. Writes (categories, the bulk upload, an emoji's size, category and code, deletes)
// take an administrator, a developer or "manage_emojis"; every change is pushed as the chat
// server pushes it.
import zlib from 'node:zlib';
import { multipartBody } from './attachments.mjs';
import { imageKind } from './profiles.mjs';

const NAME_MAX = 30;
const CODE_MAX = 20;
const SIZES = new Set(['xxs', 'xs', 's', 'm', 'l', 'xl', 'xxl']);
// The body cap of one bulk upload; each file is held to max_emoji_kb besides.
const BULK_MAX = 32 * 1024 * 1024;

// The setting max_emoji_kb as a whole number of KiB (256 when unreadable).
export function emojiLimitKb(value) {
  const n = Number.parseInt(String(value ?? ''), 10);
  return Number.isSafeInteger(n) && n > 0 ? n : 256;
}

// An emoji name from an uploaded file's name: its base without the extension, other
// characters than letters, digits, "_", "-" and "`" dropped.
function nameFromFile(filename) {
  const base = String(filename || '').split(/[\\/]/).pop().replace(/\.[^.]*$/, '');
  return base.replace(/[^\w`-]/g, '').slice(0, NAME_MAX);
}

// A small solid PNG, coloured by the name, so each emoji image is told apart in pictures.
function pngFor(name, side = 32) {
  let h = 0;
  for (const ch of String(name)) h = (h * 31 + ch.codePointAt(0)) >>> 0;
  const rgb = [(h & 0xff) | 0x40, ((h >> 8) & 0xff) | 0x40, ((h >> 16) & 0xff) | 0x40];
  const row = Buffer.alloc(1 + side * 4);
  for (let x = 0; x < side; x++) row.set([...rgb, 255], 1 + x * 4);
  const raw = Buffer.concat(Array.from({ length: side }, () => row));
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(side, 0);
  ihdr.writeUInt32BE(side, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0)),
  ]);
}

export function register({ app, state, users, sockets, expose, use }) {
  const settings = use('serverSettings');
  state.emojis = []; // {name, code, url, size, category}
  state.categories = []; // {key, name, icon, is_system, sort_order}
  state.picks = new Map(); // user id -> names
  state.emojiFiles = new Map(); // file name -> {type, data} of uploaded images
  const { emitToAll, emitToUser } = sockets.controls;

  const mayManage = (u) => !!u && (!!u.isAdmin || !!u.isDev
    || (Array.isArray(u.permissions) && u.permissions.some((p) => p === 'manage_emojis' || p === '*' || (p && p.name === 'manage_emojis'))));
  const ordered = () => state.categories.slice().sort((a, b) => a.sort_order - b.sort_order);
  const categoryOf = (key) => state.categories.find((c) => c.key === key) || null;
  const categoriesChanged = () => emitToAll('emoji-categories-updated', {});
  const publicCategory = (c) => ({ key: c.key, name: c.name, icon: c.icon, is_system: c.is_system, sort_order: c.sort_order });

  function manager(req, res, next) {
    const user = users.fromRequest(req);
    if (!user) {
      res.status(401).json({ error: 'Authentication required' });
      return;
    }
    if (!mayManage(user)) {
      res.status(403).json({ error: 'You do not have permission to manage emojis' });
      return;
    }
    req.user = user;
    next();
  }

  app.get('/uploads/emojis/:file', (req, res) => {
    const stored = state.emojiFiles.get(String(req.params.file));
    const name = String(req.params.file).replace(/\.png$/i, '');
    res.setHeader('Access-Control-Allow-Origin', '*');
    res.setHeader('Content-Type', stored ? stored.type : 'image/png');
    res.setHeader('X-Content-Type-Options', 'nosniff');
    res.setHeader('Cache-Control', 'no-store');
    res.end(stored ? stored.data : pngFor(name));
  });

  app.get('/api/emojis', users.requireUser, (req, res) => {
    res.setHeader('Cache-Control', 'no-store');
    res.json({ emojis: state.emojis.map((e) => ({ ...e })) });
  });

  // Open without a token too: the sign-in card may draw tabs before a session exists.
  app.get('/api/emoji-categories', (req, res) => {
    res.setHeader('Cache-Control', 'no-store');
    res.json({ categories: ordered().map(publicCategory) });
  });

  app.post('/api/emoji-categories', manager, (req, res) => {
    const name = typeof req.body?.name === 'string' ? req.body.name.trim() : '';
    if (!name) return res.status(400).json({ error: 'Category name is required' });
    if (name.length > NAME_MAX) return res.status(400).json({ error: `Category name must be at most ${NAME_MAX} characters` });
    if (state.categories.some((c) => c.key.toLowerCase() === name.toLowerCase())) return res.status(409).json({ error: 'Category already exists' });
    const sort = state.categories.reduce((m, c) => Math.max(m, c.sort_order + 1), 0);
    const c = { key: name, name, icon: '', is_system: false, sort_order: sort };
    state.categories.push(c);
    categoriesChanged();
    return res.status(201).json({ category: publicCategory(c) });
  });

  app.put('/api/emoji-categories/:key', manager, (req, res) => {
    const c = categoryOf(req.params.key);
    if (!c) return res.status(404).json({ error: 'Category not found' });
    const body = req.body || {};
    if (typeof body.name === 'string') {
      const name = body.name.trim();
      if (!name || name.length > NAME_MAX) return res.status(400).json({ error: 'Invalid category name' });
      c.name = name;
    } else if (typeof body.icon_code === 'string') {
      if (body.icon_code.length > 64) return res.status(400).json({ error: 'Invalid icon' });
      c.icon = body.icon_code.trim();
    } else if (Number.isInteger(body.sort_order) && body.sort_order >= 0) {
      c.sort_order = body.sort_order;
    } else {
      return res.status(400).json({ error: 'Nothing to change' });
    }
    categoriesChanged();
    return res.json({ success: true });
  });

  app.delete('/api/emoji-categories/:key', manager, (req, res) => {
    const c = categoryOf(req.params.key);
    if (!c) return res.status(404).json({ error: 'Category not found' });
    if (c.is_system) return res.status(400).json({ error: 'System categories cannot be deleted' });
    state.categories.splice(state.categories.indexOf(c), 1);
    for (const e of state.emojis) if (e.category === c.key) e.category = 'Others';
    categoriesChanged();
    return res.json({ success: true });
  });

  // --- the emoji library's writes ----------------------------------------------------------------

  app.post('/api/upload-emojis', manager, multipartBody(BULK_MAX, 'Upload too large'), (req, res) => {
    const files = (req.parts || []).filter((p) => p.name === 'emojis' && p.filename !== undefined);
    if (!files.length) return res.status(400).json({ error: 'No files uploaded' });
    const limit = emojiLimitKb(settings.get('max_emoji_kb'));
    const uploaded = [];
    const errors = [];
    for (const f of files) {
      const name = nameFromFile(f.filename);
      const kind = imageKind(f.data);
      let refusal = '';
      if (f.data.length > limit * 1024) refusal = `File exceeds the ${limit} KB limit`;
      else if (!kind) refusal = 'Not a PNG, GIF, WebP or JPEG image';
      else if (!name) refusal = 'Invalid emoji name';
      else if (state.emojis.some((e) => e.name.toLowerCase() === name.toLowerCase())) refusal = 'An emoji with that name already exists';
      if (refusal) {
        errors.push({ file: String(f.filename), error: refusal });
        continue;
      }
      const file = `${encodeURIComponent(name)}.${kind.ext}`;
      state.emojiFiles.set(decodeURIComponent(file), { type: kind.type, data: Buffer.from(f.data) });
      const e = { name, code: '', url: `/uploads/emojis/${file}`, size: 'm', category: 'others' };
      state.emojis.push(e);
      uploaded.push({ ...e });
    }
    if (uploaded.length) emitToAll('emoji-updated', { added: uploaded.map((e) => e.name) });
    return res.json({ uploaded, errors });
  });

  // The emoji of the (already decoded) path name, or a 404.
  function emojiOf(req, res) {
    const e = state.emojis.find((x) => x.name === String(req.params.name));
    if (!e) res.status(404).json({ error: 'Emoji not found' });
    return e || null;
  }
  const categoryKeys = () => new Set(['others', ...state.categories.map((c) => c.key)]);
  const FIELDS = {
    size: (v) => typeof v === 'string' && SIZES.has(v),
    category: (v) => typeof v === 'string' && categoryKeys().has(v),
    code: (v) => typeof v === 'string' && v.length <= CODE_MAX && !/\s/.test(v),
  };
  for (const [field, valid] of Object.entries(FIELDS)) {
    app.put(`/api/emojis/:name/${field}`, manager, (req, res) => {
      const e = emojiOf(req, res);
      if (!e) return;
      const value = req.body && typeof req.body === 'object' ? req.body[field] : undefined;
      if (!valid(value)) {
        res.status(400).json({ error: `Invalid ${field}` });
        return;
      }
      e[field] = value;
      const payload = { added: [], name: e.name };
      if (field !== 'category') payload[field] = value;
      emitToAll('emoji-updated', payload);
      res.json({ success: true });
    });
  }

  app.delete('/api/emojis/:name', manager, (req, res) => {
    const e = emojiOf(req, res);
    if (!e) return;
    state.emojis.splice(state.emojis.indexOf(e), 1);
    state.emojiFiles.delete(decodeURIComponent(e.url.split('/').pop()));
    emitToAll('emoji-updated', { added: [], name: e.name });
    res.json({ success: true });
  });

  app.get('/api/emoji-picks', users.requireUser, (req, res) => {
    res.setHeader('Cache-Control', 'no-store');
    res.json({ names: (state.picks.get(req.user.id) || []).slice() });
  });

  app.put('/api/emoji-picks', users.requireUser, (req, res) => {
    const names = req.body && req.body.names;
    if (!Array.isArray(names) || names.some((n) => typeof n !== 'string') || names.length > 500) {
      return res.status(400).json({ error: 'names must be a list of texts' });
    }
    state.picks.set(req.user.id, [...new Set(names)]);
    emitToUser(req.user.id, 'emoji-picks-updated', { names: state.picks.get(req.user.id).slice() });
    return res.json({ success: true });
  });

  // --- controls ----------------------------------------------------------------------------------

  const record = (e) => {
    const name = String(e.name);
    const out = { name, url: e.url || `/uploads/emojis/${encodeURIComponent(name)}.png`, category: e.category ?? '' };
    if (e.code !== undefined) out.code = e.code;
    if (e.size !== undefined) out.size = e.size;
    return out;
  };
  const emojiOrThrow = (name) => {
    const e = state.emojis.find((x) => x.name === name);
    if (!e) throw new Error(`no emoji ${name}`);
    return e;
  };

  // Replaces the catalogue without a push (raw records are kept as given).
  expose('setEmojis', (list) => {
    state.emojis = (Array.isArray(list) ? list : []).map(record);
    return state.emojis.map((e) => ({ ...e }));
  });
  // Adds an emoji and announces it to everyone.
  expose('addEmoji', (fields) => {
    const e = record(fields);
    state.emojis.push(e);
    emitToAll('emoji-updated', { added: [e.name], name: e.name, size: e.size, code: e.code ?? '' });
    return { ...e };
  });
  // Changes an emoji's size, code or category; the announcement carries what changed.
  expose('changeEmoji', (name, fields) => {
    const e = emojiOrThrow(name);
    const payload = { added: [], name };
    if (fields.size !== undefined) {
      e.size = fields.size;
      payload.size = fields.size;
    }
    if (fields.code !== undefined) {
      e.code = fields.code;
      payload.code = fields.code;
    }
    if (fields.category !== undefined) e.category = fields.category;
    emitToAll('emoji-updated', payload);
    return { ...e };
  });
  expose('removeEmoji', (name) => {
    const e = emojiOrThrow(name);
    state.emojis.splice(state.emojis.indexOf(e), 1);
    emitToAll('emoji-updated', { added: [], name });
  });
  expose('emojiCount', () => state.emojis.length);
  expose('emojiList', () => state.emojis.map((e) => ({ ...e })));
  expose('emojiImage', (name) => pngFor(name).toString('base64'));
  expose('setEmojiCategories', (list, { push = false } = {}) => {
    state.categories = (Array.isArray(list) ? list : []).map((c, i) => ({
      key: String(c.key), name: c.name ?? String(c.key), icon: c.icon ?? '', is_system: !!c.is_system, sort_order: c.sort_order ?? i,
    }));
    if (push) categoriesChanged();
  });
  expose('emojiCategories', () => ordered().map(publicCategory));
  expose('emojiPicksOf', (who) => (state.picks.get(users.get(who).id) || []).slice());
  expose('setEmojiPicks', (who, names) => {
    state.picks.set(users.get(who).id, names.slice());
  });
}
