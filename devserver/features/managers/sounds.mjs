// The chat server's notification sounds: a few built in (served under /sounds/) and those staff
// upload (served under /uploads/sounds/). Any signed-in user lists them (each picks their own
// notification sounds); uploading and deleting take an administrator or a developer; an upload is checked by content (a known audio format) and by the setting
// max_sound_kb; only uploaded sounds can be deleted.
import { multipartBody } from '../attachments.mjs';

const NAME_MAX = 32;
const BODY_MAX = 16 * 1024 * 1024;
const BUILT_IN = ['Chime', 'Ping', 'Knock'];

// The setting max_sound_kb as a whole number of KiB (1024 when unreadable).
export function soundLimitKb(value) {
  const n = Number.parseInt(String(value ?? ''), 10);
  return Number.isSafeInteger(n) && n > 0 ? n : 1024;
}

// The audio kind by its first bytes (WAV, MP3, Ogg, FLAC, MP4 audio, WebM), else null.
export function audioKind(buf) {
  const text = (from, to) => buf.subarray(from, to).toString('latin1');
  if (buf.length >= 12 && text(0, 4) === 'RIFF' && text(8, 12) === 'WAVE') return { ext: 'wav', type: 'audio/wav' };
  if (buf.length >= 3 && (text(0, 3) === 'ID3' || (buf[0] === 0xff && (buf[1] & 0xe0) === 0xe0))) return { ext: 'mp3', type: 'audio/mpeg' };
  if (buf.length >= 4 && text(0, 4) === 'OggS') return { ext: 'ogg', type: 'audio/ogg' };
  if (buf.length >= 4 && text(0, 4) === 'fLaC') return { ext: 'flac', type: 'audio/flac' };
  if (buf.length >= 12 && text(4, 8) === 'ftyp' && /^(M4A |M4B |mp42|isom|dash)$/.test(text(8, 12))) return { ext: 'm4a', type: 'audio/mp4' };
  if (buf.length >= 4 && buf[0] === 0x1a && buf[1] === 0x45 && buf[2] === 0xdf && buf[3] === 0xa3) return { ext: 'webm', type: 'audio/webm' };
  return null;
}

// A sine tone as a 16-bit mono WAV (the built-in sounds; the benchmarks' fake microphone).
export function toneWav({ hz = 440, ms = 180, rate = 8000, amplitude = 8000 } = {}) {
  const samples = Math.round((rate * ms) / 1000);
  const buf = Buffer.alloc(44 + samples * 2);
  buf.write('RIFF', 0, 'latin1');
  buf.writeUInt32LE(36 + samples * 2, 4);
  buf.write('WAVEfmt ', 8, 'latin1');
  buf.writeUInt32LE(16, 16);
  buf.writeUInt16LE(1, 20);
  buf.writeUInt16LE(1, 22);
  buf.writeUInt32LE(rate, 24);
  buf.writeUInt32LE(rate * 2, 28);
  buf.writeUInt16LE(2, 32);
  buf.writeUInt16LE(16, 34);
  buf.write('data', 36, 'latin1');
  buf.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i++) buf.writeInt16LE(Math.round(Math.sin((2 * Math.PI * hz * i) / rate) * amplitude), 44 + i * 2);
  return buf;
}

// The tone of the i-th built-in sound: a little higher for each.
const toneOf = (i) => toneWav({ hz: 440 * 2 ** (i / 4) });

export function registerSounds({ app, state, users, expose, use }) {
  const settings = use('serverSettings');
  const own = (state.sounds = { uploaded: [], files: new Map() }); // uploaded: {name, url}
  const builtIn = () => BUILT_IN.map((name) => ({ name, url: `/sounds/${name.toLowerCase()}.wav` }));
  const all = () => [...builtIn(), ...own.uploaded];

  function staff(req, res, next) {
    const user = users.fromRequest(req);
    if (!user) {
      res.status(401).json({ error: 'Authentication required' });
      return;
    }
    if (!user.isAdmin && !user.isDev) {
      req.resume();
      res.status(403).json({ error: 'Only administrators and developers can manage sounds' });
      return;
    }
    req.user = user;
    next();
  }

  const serve = (res, type, data) => {
    res.setHeader('Content-Type', type);
    res.setHeader('X-Content-Type-Options', 'nosniff');
    res.setHeader('Cache-Control', 'no-store');
    res.end(data);
  };
  app.get('/sounds/:file', (req, res) => {
    const i = BUILT_IN.findIndex((n) => `${n.toLowerCase()}.wav` === req.params.file);
    if (i < 0) return res.status(404).end();
    return serve(res, 'audio/wav', toneOf(i));
  });
  app.get('/uploads/sounds/:file', (req, res) => {
    const f = own.files.get(String(req.params.file));
    if (!f) return res.status(404).end();
    return serve(res, f.type, f.data);
  });

  app.get('/api/sounds', users.requireUser, (req, res) => {
    res.setHeader('Cache-Control', 'no-store');
    res.json({ sounds: all() });
  });

  app.post('/api/upload-sound', staff, multipartBody(BODY_MAX, 'File too large'), (req, res) => {
    const parts = req.parts;
    const file = parts && parts.find((p) => p.name === 'sound' && p.filename !== undefined);
    if (!file || !file.data.length) return res.status(400).json({ error: 'No sound file uploaded' });
    const limit = soundLimitKb(settings.get('max_sound_kb'));
    if (file.data.length > limit * 1024) return res.status(413).json({ error: `File too large (max ${limit} KB)` });
    const kind = audioKind(file.data);
    if (!kind) return res.status(415).json({ error: 'Not an audio file' });
    const given = parts.find((p) => p.name === 'name' && p.filename === undefined);
    const name = (given ? given.data.toString('utf8') : String(file.filename).replace(/\.[^.]*$/, '')).trim();
    if (!name) return res.status(400).json({ error: 'Sound name is required' });
    if (name.length > NAME_MAX) return res.status(400).json({ error: `Sound name must be at most ${NAME_MAX} characters` });
    if (all().some((s) => s.name.toLowerCase() === name.toLowerCase())) return res.status(409).json({ error: 'A sound with that name already exists' });
    const stored = `${Date.now().toString(36)}-${own.files.size}.${kind.ext}`;
    own.files.set(stored, { type: kind.type, data: Buffer.from(file.data) });
    const sound = { name, url: `/uploads/sounds/${stored}` };
    own.uploaded.push(sound);
    return res.json({ success: true, sound: { ...sound } });
  });

  app.delete('/api/sounds/:name', staff, (req, res) => {
    const name = String(req.params.name);
    const sound = own.uploaded.find((s) => s.name === name);
    if (!sound) {
      const builtInName = builtIn().some((s) => s.name === name);
      res.status(builtInName ? 403 : 404).json({ error: builtInName ? 'Built-in sounds cannot be deleted' : 'Sound not found' });
      return;
    }
    own.uploaded.splice(own.uploaded.indexOf(sound), 1);
    own.files.delete(sound.url.split('/').pop());
    res.json({ success: true });
  });

  // --- controls ----------------------------------------------------------------------------------

  expose('sounds', () => all().map((s) => ({ ...s })));
  // Uploaded sounds put in place without an upload: [{name, url?}] (a URL under /uploads/ unless given).
  expose('setUploadedSounds', (list) => {
    own.uploaded = (Array.isArray(list) ? list : []).map((s, i) => ({ name: String(s.name), url: s.url ?? `/uploads/sounds/seeded-${i}.wav` }));
    own.files.clear();
    own.uploaded.forEach((s, i) => {
      if (s.url.startsWith('/uploads/sounds/')) own.files.set(s.url.split('/').pop(), { type: 'audio/wav', data: toneOf(i + 3) });
    });
    return own.uploaded.map((s) => ({ ...s }));
  });
}
