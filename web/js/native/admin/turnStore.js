// The TURN relay section without the DOM: the configuration answer read field by field, the
// save and reset bodies, the probe's candidate reading and the test's result text. The typed
// secrets and the test's ICE list only pass through here; nothing keeps or prints them.

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const text = (v) => (typeof v === 'string' ? v : '');

export const PROBE_TIMEOUT_MS = 12000;
export const STATUS_MS = 4000;
export const TURN_FIELDS = Object.freeze(['urls', 'username', 'password', 'secret']);

const SOURCES = { db: ['saved', 'saved'], env: ['from .env', 'env'] };
export const sourceChip = (source) => SOURCES[source] || ['not set', 'none'];

// The GET answer as the form shows it, or null when it changes nothing.
export function readTurnConfig(res) {
  if (!res || !res.ok || !isObject(res.data) || res.data.success === false) return null;
  const d = res.data;
  const fields = isObject(d.fields) ? d.fields : {};
  const field = (name) => (isObject(fields[name]) ? fields[name] : {});
  const secretPlaceholder = (f, none) => (f.configured === true ? `current: ${text(f.preview)} — blank keeps it` : none);
  return {
    urls: text(field('urls').value),
    username: text(field('username').value),
    passwordPlaceholder: secretPlaceholder(field('password'), 'not set'),
    secretPlaceholder: secretPlaceholder(field('secret'), 'not set (optional)'),
    chips: Object.fromEntries(TURN_FIELDS.map((f) => [f, sourceChip(field(f).source)])),
    pill: d.relayActive === true
      ? { text: `Relay active · ${text(d.mode) || '?'} auth`, state: 'active' }
      : { text: 'STUN only — no relay', state: 'stun' },
  };
}

// Save: trimmed address list and user name, or their names in `clear`; secrets only when typed.
export function saveBody(values) {
  const fields = {};
  const clear = [];
  for (const name of ['urls', 'username']) {
    const v = text(values[name]).trim();
    if (v) fields[name] = v;
    else clear.push(name);
  }
  for (const name of ['password', 'secret']) if (text(values[name]) !== '') fields[name] = text(values[name]);
  return { fields, clear };
}
export const RESET_BODY = Object.freeze({ fields: {}, clear: [...TURN_FIELDS] });

export function saveOutcome(res) {
  if (res && res.ok && isObject(res.data) && res.data.ok === true) return { ok: true, message: 'Saved — new calls use the updated relay.' };
  if (!res || res.status === 0) return { ok: false, message: 'Network error' };
  const error = isObject(res.data) ? text(res.data.error) : '';
  return { ok: false, message: error || 'Save failed' };
}

// One gathered candidate: its own fields, else read from its text.
export function readCandidate(c) {
  const line = text(c && c.candidate);
  const type = text(c && c.type) || (/ typ (\S+)/.exec(line)?.[1] ?? '');
  const protocol = (text(c && c.protocol) || (/ (udp|tcp) /i.exec(line)?.[1] ?? '')).toLowerCase();
  const address = text(c && c.address) || text(c && c.ip);
  const port = c && Number.isFinite(c.port) ? c.port : null;
  return { type, protocol, address, port };
}

export function iceErrorText(e) {
  let t = `ICE error ${e.errorCode}`;
  if (text(e.errorText)) t += ` (${e.errorText})`;
  if (text(e.url)) t += ` @ ${e.url}`;
  return t;
}

// The test's answer: {iceServers, urls, mode} or {error}.
export function readTestAnswer(res) {
  const d = res && isObject(res.data) ? res.data : null;
  if (!res || !res.ok || !d || !Array.isArray(d.iceServers)) {
    return { ok: false, error: (d && text(d.error)) || 'Could not build test config' };
  }
  return { ok: true, iceServers: d.iceServers, urls: Array.isArray(d.urls) ? d.urls.map(text) : [], mode: text(d.mode) };
}

// The result box's final text and colour for a probe's result.
export function probeVerdict(result, mode) {
  const relay = result.candidates.find((c) => c.type === 'relay');
  const firstError = result.errors[0] ? `\n${result.errors[0]}` : '';
  if (result.relay) {
    const where = relay && relay.address ? `${relay.address}:${relay.port}` : 'received';
    return { text: `✓ TURN relay works (${mode || '?'} auth). Relay candidate ${where}.`, ok: true };
  }
  if (result.srflx) return { text: `✗ Server answered (STUN reply) but TURN allocation failed — usually a wrong username / password / secret.${firstError}`, ok: false };
  return { text: `✗ No answer from the TURN server. It may be offline, the URL/port wrong, or blocked on this network.${firstError}`, ok: false };
}
