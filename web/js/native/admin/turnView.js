// The TURN relay section: load, save, reset, the status line, and the test that dials the relay
// from this web view. Typed secrets go only into the request bodies; the test's ICE list only
// into the probe's connection.
import { rest, showDialog } from '../core/index.js';
import {
  iceErrorText, PROBE_TIMEOUT_MS, probeVerdict, readCandidate, readTestAnswer, readTurnConfig, RESET_BODY, saveBody,
  saveOutcome, STATUS_MS,
} from './turnStore.js';

const byId = (id) => document.getElementById(id);
const SUCCESS = 'var(--success,#27ae60)';
const DANGER = 'var(--danger,#e74c3c)';

let statusTimer = null;
function status(message, ok) {
  const line = byId('turn-status-msg');
  if (!line) return;
  line.textContent = message;
  line.style.color = ok ? SUCCESS : DANGER;
  line.style.display = '';
  clearTimeout(statusTimer);
  statusTimer = setTimeout(() => {
    line.style.display = 'none';
  }, STATUS_MS);
}

export async function loadTurnSettings() {
  const config = readTurnConfig(await rest.apiGet('/api/admin/turn', { auth: true, cache: 'no-store' }));
  if (!config) return;
  byId('turn-urls-input').value = config.urls;
  byId('turn-username-input').value = config.username;
  const password = byId('turn-password-input');
  password.value = '';
  password.placeholder = config.passwordPlaceholder;
  const secret = byId('turn-secret-input');
  secret.value = '';
  secret.placeholder = config.secretPlaceholder;
  for (const [name, [label, state]] of Object.entries(config.chips)) {
    const chip = byId(`turn-${name}-src`);
    if (!chip) continue;
    chip.textContent = label;
    chip.dataset.state = state;
  }
  const pill = byId('turn-active-state');
  pill.textContent = config.pill.text;
  pill.dataset.state = config.pill.state;
}

const typed = () => ({
  urls: byId('turn-urls-input').value,
  username: byId('turn-username-input').value,
  password: byId('turn-password-input').value,
  secret: byId('turn-secret-input').value,
});

async function post(body) {
  const outcome = saveOutcome(await rest.apiPost('/api/admin/turn', body, { auth: true }));
  status(outcome.message, outcome.ok);
  if (outcome.ok) await loadTurnSettings();
}

async function resetTurn() {
  const ok = await showDialog({ title: 'Reset to .env', text: 'Clear all saved TURN settings and fall back to the server\'s environment variables?', danger: true });
  if (ok === true) await post(RESET_BODY);
}

// Gathers candidates against the given ICE servers; ends once (relay, end of gathering or the
// timer) with the connection closed.
export function probeIceServers(iceServers) {
  return new Promise((resolve) => {
    let pc;
    try {
      pc = new RTCPeerConnection({ iceServers });
    } catch (err) {
      resolve({ relay: false, srflx: false, candidates: [], errors: [`RTCPeerConnection unavailable: ${err && err.message}`] });
      return;
    }
    const candidates = [];
    const errors = [];
    let ended = false;
    let timer = null;
    const end = () => {
      if (ended) return;
      ended = true;
      clearTimeout(timer);
      pc.onicecandidate = null;
      pc.onicecandidateerror = null;
      pc.onicegatheringstatechange = null;
      try {
        pc.close();
      } catch {
        // already closed
      }
      resolve({ relay: candidates.some((c) => c.type === 'relay'), srflx: candidates.some((c) => c.type === 'srflx'), candidates, errors });
    };
    pc.onicecandidate = (e) => {
      if (!e.candidate) return;
      const c = readCandidate(e.candidate);
      candidates.push(c);
      if (c.type === 'relay') end();
    };
    pc.onicecandidateerror = (e) => {
      if (e && e.errorCode) errors.push(iceErrorText(e));
    };
    pc.onicegatheringstatechange = () => {
      if (pc.iceGatheringState === 'complete') end();
    };
    timer = setTimeout(end, PROBE_TIMEOUT_MS);
    try {
      pc.createDataChannel('probe');
      pc.createOffer().then((offer) => pc.setLocalDescription(offer)).catch((err) => {
        errors.push(String(err && err.message));
        end();
      });
    } catch (err) {
      errors.push(String(err && err.message));
      end();
    }
  });
}

export async function testTurnServer() {
  const btn = byId('turn-test-btn');
  const box = byId('turn-test-result');
  const contentHtml = btn.innerHTML;
  const say = (message, color) => {
    box.textContent = message;
    box.style.color = color;
    box.style.display = '';
  };
  btn.disabled = true;
  btn.textContent = 'Testing…';
  say('Requesting credentials…', 'var(--text-muted)');
  try {
    const answer = readTestAnswer(await rest.apiPost('/api/admin/turn/test', { fields: typed() }, { auth: true }));
    if (!answer.ok) {
      say(`✗ ${answer.error}`, DANGER);
      return;
    }
    say(`Dialing ${answer.urls.join(', ')} …`, 'var(--text-muted)');
    const verdict = probeVerdict(await probeIceServers(answer.iceServers), answer.mode);
    say(verdict.text, verdict.ok ? SUCCESS : DANGER);
  } catch (err) {
    say(`✗ ${(err && err.message) || 'Test failed'}`, DANGER);
  } finally {
    btn.disabled = false;
    if (contentHtml) btn.innerHTML = contentHtml;
    else btn.textContent = 'Test connection';
  }
}

let wired = false;
export function initTurnSettings() {
  if (!byId('section-turn')) return;
  if (!wired) {
    wired = true;
    const run = (fn) => () => {
      fn().catch(() => status('Network error', false));
    };
    byId('turn-save-btn').addEventListener('click', run(() => post(saveBody(typed()))));
    byId('turn-clear-btn').addEventListener('click', run(resetTurn));
    byId('turn-test-btn').addEventListener('click', () => {
      testTurnServer().catch(() => {});
    });
  }
  loadTurnSettings().catch(() => {});
}
