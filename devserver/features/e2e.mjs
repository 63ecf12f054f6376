// End-to-end encryption's server side: per user the published public key (kept and handed out
// exactly as published) and the password-wrapped key backup, which the server cannot open. A
// backup is replaced only on a forced store. Controls let tests set keys and backups of their
// own, hold back or delay any answer, and push key-sync or unsolicited key answers.
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const text = (v) => (typeof v === 'string' ? v : '');
// One key in two JWK texts (field order and optional fields may differ).
const sameKey = (a, b) => ['kty', 'crv', 'x', 'y'].every((f) => a[f] === b[f]);
// Answers a test may hold back or delay.
const ANSWERS = new Set(['encrypted-key-result', 'encrypted-key-stored', 'public-key-published', 'public-key-conflict', 'public-key-result']);

export function register({ io, state, users, sockets, log, expose }) {
  state.publicKeys = new Map(); // user id -> JWK as published
  state.backups = new Map(); // user id -> {encryptedKey, salt}
  state.answerRules = new Map(); // event -> {mode: 'withhold'|'delay', delayMs, times, held: [fn]}

  // Sends an answer unless a rule holds it back or delays it.
  function answer(socket, event, payload) {
    const send = () => {
      if (payload === undefined) socket.emit(event);
      else socket.emit(event, payload);
      log.add({ kind: 'answer', event, userId: socket.data.user.id, socketId: socket.id, payload });
    };
    const rule = state.answerRules.get(event);
    if (!rule || rule.times === 0) {
      send();
      return;
    }
    if (rule.times > 0) rule.times -= 1;
    if (rule.mode === 'delay') setTimeout(send, rule.delayMs);
    else rule.held.push(send);
  }

  io.on('connection', (socket) => {
    const user = socket.data.user;

    socket.on('publish-public-key', (payload) => {
      if (!isObject(payload) || !isObject(payload.jwk)) return;
      const held = state.publicKeys.get(user.id);
      if (held && !sameKey(held, payload.jwk) && payload.force !== true) {
        answer(socket, 'public-key-conflict', { existing: held });
        return;
      }
      state.publicKeys.set(user.id, payload.jwk);
      answer(socket, 'public-key-published');
    });

    socket.on('store-encrypted-key', (payload) => {
      if (!isObject(payload) || !text(payload.encryptedKey) || !text(payload.salt)) {
        answer(socket, 'encrypted-key-stored', { ok: false });
        return;
      }
      if (state.backups.has(user.id) && payload.force !== true) {
        answer(socket, 'encrypted-key-stored', { ok: false, exists: true });
        return;
      }
      state.backups.set(user.id, { encryptedKey: payload.encryptedKey, salt: payload.salt });
      answer(socket, 'encrypted-key-stored', { ok: true });
    });

    socket.on('get-encrypted-key', () => {
      const b = state.backups.get(user.id);
      answer(socket, 'encrypted-key-result', b ? { ...b } : { encryptedKey: '', salt: '' });
    });

    socket.on('get-public-key', (payload) => {
      const id = isObject(payload) ? Number(payload.userId) : NaN;
      if (!Number.isFinite(id)) return;
      answer(socket, 'public-key-result', { userId: id, jwk: state.publicKeys.get(id) || null });
    });
  });

  const idOf = (who) => users.get(who).id;

  expose('setPublicKey', (who, jwk) => {
    if (jwk === null) state.publicKeys.delete(idOf(who));
    else state.publicKeys.set(idOf(who), jwk);
  });
  expose('publicKeyOf', (who) => state.publicKeys.get(idOf(who)) || null);
  expose('setKeyBackup', (who, backup) => {
    if (backup === null) state.backups.delete(idOf(who));
    else state.backups.set(idOf(who), { ...backup });
  });
  expose('keyBackupOf', (who) => {
    const b = state.backups.get(idOf(who));
    return b ? { ...b } : null;
  });
  expose('setDifferentCountryLogin', (who, on = true) => {
    users.get(who).differentCountryLogin = !!on;
  });
  // mode 'withhold' keeps answers until releaseE2eAnswers; 'delay' sends them delayMs later;
  // times (default: every answer) counts the answers the rule takes; null clears it.
  expose('holdE2eAnswer', (event, rule) => {
    if (!ANSWERS.has(event)) throw new Error(`no e2e answer ${event}`);
    if (rule === null) {
      state.answerRules.delete(event);
      return;
    }
    const r = isObject(rule) ? rule : {};
    state.answerRules.set(event, {
      mode: r.mode === 'delay' ? 'delay' : 'withhold', delayMs: Number(r.delayMs) || 0,
      times: Number.isInteger(r.times) ? r.times : -1, held: [],
    });
  });
  // Sends the held answers and drops the rule; resolves to how many were sent.
  expose('releaseE2eAnswers', (event) => {
    const rule = state.answerRules.get(event);
    state.answerRules.delete(event);
    const held = rule ? rule.held : [];
    for (const send of held) send();
    return held.length;
  });
  expose('pushKeySync', (who) => sockets.emitToUser(who, 'e2e-key-sync'));
  expose('pushPublicKeyResult', (who, userId, jwk) => sockets.emitToUser(who, 'public-key-result', { userId, jwk }));
}
