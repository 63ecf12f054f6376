// Bringing a Discord community over, for staff: an export file (one channel's .json, or a
// .zip of them) streamed to disk under a cap and read by its content, or a bot token used
// against a scripted stand-in for Discord (no network). Either path ends in an import that
// `execute` turns into rooms and messages marked `imported_from`.
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

const DEFAULT_CAP = 256 * 1024 * 1024;
// Exports are parsed in memory: the entries (not the file) must stay small.
const MAX_PARSED = 32 * 1024 * 1024;
const MAX_TOKEN = 200;

const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const str = (v) => (typeof v === 'string' ? v : '');
const idOf = (v) => (typeof v === 'string' && v ? v : Number.isSafeInteger(v) ? String(v) : '');

// One channel of a DiscordChatExporter-like export: {guild, channel, messages}.
function channelOfExport(doc) {
  if (!isObj(doc) || !isObj(doc.channel) || !Array.isArray(doc.messages)) return null;
  const id = idOf(doc.channel.id);
  if (!id) return null;
  return {
    guildName: str(doc.guild?.name),
    discordId: id,
    name: str(doc.channel.name) || id,
    topic: str(doc.channel.topic),
    category: str(doc.channel.category),
    messages: doc.messages.filter(isObj).map((m) => ({
      author: str(m.author?.name) || 'Unknown', content: str(m.content), timestamp: str(m.timestamp),
    })),
  };
}

function parseJsonExport(buf) {
  try {
    return channelOfExport(JSON.parse(buf.toString('utf8')));
  } catch {
    return null;
  }
}

// The .json entries of a zip, read through its central directory with zlib (stored or deflated).
function zipEntries(fd, size) {
  const tailLen = Math.min(size, 65557);
  const tail = Buffer.alloc(tailLen);
  fs.readSync(fd, tail, 0, tailLen, size - tailLen);
  const eocd = tail.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  if (eocd < 0) return null;
  const count = tail.readUInt16LE(eocd + 10);
  const cdSize = tail.readUInt32LE(eocd + 12);
  const cdStart = tail.readUInt32LE(eocd + 16);
  if (cdStart + cdSize > size || cdSize > MAX_PARSED) return null;
  const cd = Buffer.alloc(cdSize);
  fs.readSync(fd, cd, 0, cdSize, cdStart);
  const out = [];
  let at = 0;
  let parsed = 0;
  for (let i = 0; i < count; i += 1) {
    if (at + 46 > cd.length || cd.readUInt32LE(at) !== 0x02014b50) return null;
    const method = cd.readUInt16LE(at + 10);
    const packed = cd.readUInt32LE(at + 20);
    const plain = cd.readUInt32LE(at + 24);
    const nameLen = cd.readUInt16LE(at + 28);
    const extraLen = cd.readUInt16LE(at + 30);
    const commentLen = cd.readUInt16LE(at + 32);
    const local = cd.readUInt32LE(at + 42);
    const name = cd.subarray(at + 46, at + 46 + nameLen).toString('utf8');
    at += 46 + nameLen + extraLen + commentLen;
    if (!name.toLowerCase().endsWith('.json')) continue;
    parsed += plain;
    if (parsed > MAX_PARSED || (method !== 0 && method !== 8)) return null;
    const head = Buffer.alloc(30);
    if (local + 30 > size || fs.readSync(fd, head, 0, 30, local) !== 30 || head.readUInt32LE(0) !== 0x04034b50) return null;
    const dataAt = local + 30 + head.readUInt16LE(26) + head.readUInt16LE(28);
    if (dataAt + packed > size) return null;
    const data = Buffer.alloc(packed);
    fs.readSync(fd, data, 0, packed, dataAt);
    try {
      out.push(method === 8 ? zlib.inflateRawSync(data, { maxOutputLength: MAX_PARSED }) : data);
    } catch {
      return null;
    }
  }
  return out;
}

// The channels of a saved export, judged by its first bytes, not by its name; null: no export.
function readExport(file, size) {
  const fd = fs.openSync(file, 'r');
  try {
    const magic = Buffer.alloc(4);
    fs.readSync(fd, magic, 0, 4, 0);
    if (magic.equals(Buffer.from([0x50, 0x4b, 0x03, 0x04]))) {
      const entries = zipEntries(fd, size);
      return entries ? entries.map(parseJsonExport).filter(Boolean) : null;
    }
    if (magic[0] !== 0x7b || size > MAX_PARSED) return null;
    const one = parseJsonExport(fs.readFileSync(fd));
    return one ? [one] : null;
  } finally {
    fs.closeSync(fd);
  }
}

// Streams the `file` part of a multipart request to `dest`, hashing it; never holds the body.
// Resolves {size, sha256} or {error, status}.
function saveFilePart(req, dest, cap) {
  return new Promise((resolve) => {
    const m = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(req.headers['content-type'] || '');
    if (!m) {
      resolve({ status: 400, error: 'Expected a multipart upload' });
      return;
    }
    const delim = Buffer.from(`\r\n--${(m[1] || m[2]).trim()}`);
    const out = fs.createWriteStream(dest);
    const hash = createHash('sha256');
    let buf = Buffer.from('\r\n'); // the first boundary has no line break before it
    let mode = 'preamble'; // preamble | head | file | skip | done
    let size = 0;
    let found = false;
    let over = false;
    let finished = false;
    const finish = (result) => {
      if (finished) return;
      finished = true;
      out.end(() => resolve(result));
    };
    const write = (chunk) => {
      size += chunk.length;
      // Over the cap: the rest is read and dropped, so that the answer still reaches the page.
      over = over || size > cap;
      if (over) return;
      hash.update(chunk);
      if (!out.write(chunk)) {
        req.pause();
        out.once('drain', () => req.resume());
      }
    };
    const step = () => {
      for (;;) {
        if (mode === 'head') {
          const end = buf.indexOf('\r\n\r\n');
          if (end < 0) return;
          const head = buf.subarray(0, end).toString('utf8');
          buf = buf.subarray(end + 4);
          const isFile = /content-disposition:[^\r\n]*\bname="file"/i.test(head) && !found;
          mode = isFile ? 'file' : 'skip';
          found = found || isFile;
          continue;
        }
        if (mode === 'done') return;
        const at = buf.indexOf(delim);
        if (at < 0) {
          // Keep what could still be the start of a boundary.
          const keep = Math.min(buf.length, delim.length + 1);
          if (mode === 'file') write(buf.subarray(0, buf.length - keep));
          buf = buf.subarray(buf.length - keep);
          return;
        }
        if (mode === 'file') write(buf.subarray(0, at));
        if (finished) return;
        const after = buf.subarray(at + delim.length, at + delim.length + 2).toString();
        if (after.length < 2) return;
        buf = buf.subarray(at + delim.length + 2);
        mode = after === '--' ? 'done' : 'head';
      }
    };
    req.on('data', (chunk) => {
      if (finished) return;
      buf = buf.length ? Buffer.concat([buf, chunk]) : chunk;
      step();
    });
    req.on('end', () => {
      if (over) finish({ status: 413, error: 'File too large' });
      else finish(found && mode === 'done' ? { size, sha256: hash.digest('hex') } : { status: 400, error: 'No file in the upload' });
    });
    req.on('error', () => finish({ status: 400, error: 'Upload interrupted' }));
  });
}

// Fixture messages for a scripted channel: a count, or the list itself.
function scriptedMessages(spec, channelName) {
  if (Array.isArray(spec)) return spec.filter(isObj).map((m) => ({ author: str(m.author) || 'Unknown', content: str(m.content), timestamp: str(m.timestamp) }));
  const n = Number.isSafeInteger(spec) && spec > 0 ? spec : 0;
  return Array.from({ length: n }, (_, i) => ({ author: 'discorduser', content: `${channelName} message ${i + 1}`, timestamp: new Date(Date.UTC(2024, 0, 1, 0, i)).toISOString() }));
}

export function registerChatImport({ app, state, users, use, expose }) {
  const channels = use('channels');
  const messages = use('messages');
  const own = (state.chatImport = { imports: new Map(), nextId: 1, cap: DEFAULT_CAP, uploads: [], nextUpload: 1, remote: null, held: [] });

  function staffOnly(req, res) {
    const user = users.fromRequest(req);
    if (!user) res.status(401).json({ error: 'Authentication required' });
    else if (!user.isAdmin && !user.isDev) res.status(403).json({ error: 'Staff only' });
    else return user;
    return null;
  }

  function keepImport(list) {
    const importId = `imp${own.nextId++}`;
    own.imports.set(importId, list);
    return {
      importId,
      totalMessages: list.reduce((n, c) => n + c.messages.length, 0),
      channels: list.map((c) => ({ discordId: c.discordId, name: c.name, messageCount: c.messages.length })),
    };
  }

  app.post('/api/import/discord/upload', async (req, res) => {
    if (!staffOnly(req, res)) return;
    // Each copy lives only while it is read.
    const file = path.join(os.tmpdir(), `bramlyne-import-${process.pid}-${own.nextUpload++}`);
    try {
      const saved = await saveFilePart(req, file, own.cap);
      if (saved.error) {
        res.status(saved.status).json({ error: saved.error });
        return;
      }
      own.uploads.push({ size: saved.size, sha256: saved.sha256 });
      const list = readExport(file, saved.size);
      if (!list) res.status(400).json({ error: 'Not a Discord export: expected a .json export or a .zip of them' });
      else if (!list.length) res.status(400).json({ error: 'No channels found in the export' });
      else res.json(keepImport(list));
    } finally {
      fs.rm(file, { force: true }, () => {});
    }
  });

  // The scripted remote answers after its delay for the step (ms), or when a test lets it go.
  function remoteAnswer(step, res, answer) {
    const delay = own.remote?.delays?.[step];
    if (delay === 'hold') own.held.push(answer);
    else if (Number.isFinite(delay) && delay > 0) setTimeout(answer, delay);
    else answer();
    res.on('close', () => {
      own.held = own.held.filter((a) => a !== answer);
    });
  }
  function tokenOk(req, res) {
    const token = req.body?.discordToken;
    if (typeof token !== 'string' || !token.trim() || token.length > MAX_TOKEN) {
      res.status(400).json({ error: 'A bot token is required' });
      return false;
    }
    if (!own.remote || token.trim() !== own.remote.token) {
      res.status(401).json({ error: 'Discord refused the token' });
      return false;
    }
    return true;
  }
  const guildOf = (id) => (own.remote?.guilds || []).find((g) => String(g.id) === String(id)) || null;
  const pick = (c) => ({ id: String(c.id), name: str(c.name), topic: str(c.topic), category: str(c.category) });

  app.post('/api/import/discord/connect', (req, res) => {
    if (!staffOnly(req, res)) return;
    remoteAnswer('connect', res, () => {
      if (!tokenOk(req, res)) return;
      res.json({ user: { username: own.remote.username || 'ImportBot' }, guilds: (own.remote.guilds || []).map((g) => ({ id: String(g.id), name: str(g.name) })) });
    });
  });

  app.post('/api/import/discord/guild-channels', (req, res) => {
    if (!staffOnly(req, res)) return;
    remoteAnswer('guild-channels', res, () => {
      if (!tokenOk(req, res)) return;
      const guild = guildOf(req.body.guildId);
      if (!guild) res.status(404).json({ error: 'The bot is not in that server' });
      else res.json({ channels: (guild.channels || []).map(pick), threads: (guild.threads || []).map(pick) });
    });
  });

  app.post('/api/import/discord/fetch', (req, res) => {
    if (!staffOnly(req, res)) return;
    remoteAnswer('fetch', res, () => {
      if (!tokenOk(req, res)) return;
      const wanted = Array.isArray(req.body.channels) ? req.body.channels.filter(isObj).map((c) => String(c.id)) : [];
      const known = (own.remote.guilds || []).flatMap((g) => [...(g.channels || []), ...(g.threads || [])]);
      const list = known.filter((c) => wanted.includes(String(c.id))).map((c) => ({
        guildName: str(req.body.guildName), discordId: String(c.id), name: str(c.name) || String(c.id), topic: str(c.topic), category: str(c.category),
        messages: scriptedMessages(c.messages, str(c.name)),
      }));
      if (!list.length) res.status(400).json({ error: 'No channels to fetch' });
      else res.json(keepImport(list));
    });
  });

  function freeCode(name) {
    const base = name.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 40) || 'imported';
    let code = base;
    for (let n = 2; channels.get(code); n += 1) code = `${base}-${n}`;
    return code;
  }

  app.post('/api/import/discord/execute', (req, res) => {
    const user = staffOnly(req, res);
    if (!user) return;
    const list = own.imports.get(str(req.body?.importId));
    const chosen = Array.isArray(req.body?.selectedChannels) ? req.body.selectedChannels.map(String) : [];
    if (!list) {
      res.status(404).json({ error: 'Import not found — upload or fetch again' });
      return;
    }
    const picked = list.filter((c) => chosen.includes(c.discordId));
    if (!picked.length) {
      res.status(400).json({ error: 'No channels selected' });
      return;
    }
    own.imports.delete(str(req.body.importId));
    let messagesImported = 0;
    for (const c of picked) {
      const room = channels.add({ code: freeCode(c.name), name: c.name, topic: c.topic, id: channels.nextId(), imported_from: 'discord' });
      for (const m of c.messages) {
        const at = Date.parse(m.timestamp);
        messages.post(room.code, user, m.content, {
          user_id: null, username: m.author, avatar: '', role: null, imported_from: 'discord',
          ...(Number.isNaN(at) ? {} : { created_at: new Date(at).toISOString() }),
        });
        messagesImported += 1;
      }
    }
    res.json({ channelsCreated: picked.length, messagesImported });
  });

  // remote: {token, username, guilds: [{id, name, channels, threads: [{id, name, topic, category, messages}]}],
  // delays: {connect, 'guild-channels', fetch: ms or 'hold'}}.
  expose('setDiscordRemote', (remote) => {
    own.remote = isObj(remote) ? remote : null;
  });
  expose('releaseDiscordRemote', () => {
    const held = own.held.splice(0);
    for (const answer of held) answer();
    return held.length;
  });
  expose('heldDiscordRemote', () => own.held.length);
  expose('setImportCap', (bytes) => {
    own.cap = Number.isSafeInteger(bytes) && bytes > 0 ? bytes : DEFAULT_CAP;
  });
  // What reached the server of each upload: its size and SHA-256.
  expose('importUploads', () => own.uploads.map((u) => ({ ...u })));
  expose('pendingImports', () => own.imports.size);
}
