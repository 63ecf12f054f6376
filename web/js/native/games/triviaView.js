// Trivia Bot: the game window's setup, running game (question, countdown, scoreboard, controls)
// and the host's question batches (list, upload, delete, the template), the room toolbar's
// running mark, and the game's events.
import { escapeHtml, isGamePopout, rest, safeUrl, showDialog } from '../core/index.js';
import { rankedScores, statusBadge } from './nttStore.js';
import { gameEmit } from './relay.js';
import {
  allCategories, batchLine, CATEGORIES, clickCategory, countdown, progressPercent, questionNumber, readBatches, readTriviaState,
  startPayload, TEMPLATE, TEMPLATE_NAME, TEMPLATE_TYPE, uploadResult,
} from './triviaStore.js';
import { canHostGames } from './nttView.js';

export const triviaStates = new Map();
export const triviaActive = new Map();
export const triviaPanels = new Map();
const triviaTimers = new Map();
const selections = new Map();

const QMARK_ICON = '<svg width="14" height="14" viewBox="0 0 16 16" aria-hidden="true"><circle cx="8" cy="8" r="7" fill="none" stroke="currentColor" stroke-width="1.4"/><path fill="none" stroke="currentColor" stroke-width="1.4" d="M6 6.2a2 2 0 1 1 2.8 1.8c-.5.3-.8.7-.8 1.3v.5"/><circle cx="8" cy="11.8" r=".9" fill="currentColor"/></svg>';
const startHtml = '<span class="trivia-start-icon" aria-hidden="true">▶</span> Start Trivia';
const CHOOSE_TEXT = 'Choose a .csv or .txt file…';
const $ = (name, code) => document.getElementById(`room-trivia-${name}-${code}`);
const show = (el, on) => {
  if (el) el.style.display = on ? '' : 'none';
};
const batchesPath = (code, id) => `/api/rooms/${encodeURIComponent(code)}/trivia/batches${id === undefined ? '' : `/${encodeURIComponent(String(id))}`}`;

function panelHtml(code, host) {
  const c = escapeHtml(code);
  const id = (n) => `room-trivia-${n}-${c}`;
  const chips = CATEGORIES.map(([v, label]) => `<button type="button" class="trivia-cat-chip active" data-cat="${escapeHtml(v)}">${escapeHtml(label)}</button>`).join('');
  return `<div id="${id('drag')}" class="room-karaoke-header room-trivia-header">`
    + `<span class="room-trivia-title-icon" aria-hidden="true">${QMARK_ICON}</span><span class="room-karaoke-title room-trivia-title">Trivia Bot</span>`
    + (host ? `<button type="button" id="${id('manage-btn')}" class="trivia-manage-btn" title="Manage my trivia questions">Manage</button>` : '')
    + `<span id="${id('status')}" class="trivia-status-badge">Idle</span><span class="room-trivia-header-gap"></span>`
    + `<button type="button" id="${id('close')}" class="room-karaoke-close room-trivia-close" title="Close" aria-label="Close Trivia">✕</button></div>`
    + '<div class="room-trivia-body">'
    + `<div id="${id('setup-panel')}" class="trivia-panel trivia-setup-panel">`
    + `<div class="trivia-section-title">Categories</div><div id="${id('cats')}" class="trivia-cats">${chips}</div>`
    + '<div class="trivia-section-title">Settings</div><div class="trivia-settings">'
    + `<label class="trivia-field">Questions <input type="number" id="${id('count')}" min="3" max="200" value="10"></label>`
    + `<label class="trivia-field">Win Score <span class="trivia-muted">(0 = play all)</span> <input type="number" id="${id('winscore')}" min="0" max="50" value="0"></label></div>`
    + '<div class="trivia-hint">⏱ 2 minutes per question · Hint after 1 min · Type answers in chat</div>'
    + `<button type="button" id="${id('start-btn')}" class="trivia-start-btn">${startHtml}</button></div>`
    + `<div id="${id('game-panel')}" class="trivia-panel trivia-game-panel" style="display:none">`
    + `<div class="trivia-progress-track"><div id="${id('progress')}" class="trivia-progress" style="width:0%"></div></div>`
    + `<div class="trivia-question-card"><div id="${id('qmeta')}" class="trivia-qmeta"></div>`
    + `<div id="${id('qtext')}" class="trivia-qtext">Waiting for question…</div>`
    + `<div id="${id('hint-row')}" class="trivia-hint-row" style="display:none"><span class="trivia-hint-label">Hint:</span> <span id="${id('hint')}" class="trivia-hint-text"></span></div>`
    + `<div class="trivia-timer-row"><span aria-hidden="true">⏱</span> <span id="${id('timer')}" class="trivia-timer">120s</span>`
    + `<span id="${id('paused-badge')}" class="trivia-paused-badge" style="display:none">Paused</span></div></div>`
    + `<div class="trivia-section-title">Scoreboard</div><div id="${id('score-list')}" class="trivia-score-list"><div class="trivia-empty">No scores yet</div></div>`
    + '<div class="trivia-controls">'
    + `<button type="button" id="${id('pause-btn')}" class="trivia-ctrl-btn">Pause</button>`
    + `<button type="button" id="${id('resume-btn')}" class="trivia-ctrl-btn" style="display:none">Resume</button>`
    + `<button type="button" id="${id('skip-btn')}" class="trivia-ctrl-btn" title="Skip question">Skip</button>`
    + `<button type="button" id="${id('end-btn')}" class="trivia-ctrl-btn trivia-end-btn" title="End game">End Game</button></div></div>`
    + `<div id="${id('manage-panel')}" class="trivia-panel trivia-manage-panel" style="display:none">`
    + `<div class="trivia-section-title">My Trivia Batches</div><div id="${id('batch-list')}" class="trivia-batch-list"><div class="trivia-empty">Loading…</div></div>`
    + '<div class="trivia-section-title">Upload New Batch</div>'
    + '<div class="trivia-upload-hint">.csv or .txt file, columns: <code>question, answers, hint, category</code>. Separate multiple accepted answers with <code>;</code>.'
    + ` <button type="button" id="${id('template')}" class="trivia-link-btn">Download template</button></div>`
    + `<input type="text" id="${id('batch-name')}" class="trivia-batch-name" placeholder="Batch name (e.g. Movie Night Round 1)" maxlength="80">`
    + `<label id="${id('file-drop')}" class="trivia-file-drop"><input type="file" id="${id('file-input')}" accept=".csv,.txt,text/csv,text/plain" style="display:none">`
    + `<span id="${id('file-label')}" class="trivia-file-label">${CHOOSE_TEXT}</span></label>`
    + `<button type="button" id="${id('upload-btn')}" class="trivia-start-btn trivia-upload-btn" disabled>Upload Batch</button>`
    + `<div id="${id('upload-status')}" class="trivia-upload-status"></div>`
    + `<div class="trivia-manage-footer"><button type="button" id="${id('manage-back')}" class="trivia-link-btn">← Back</button></div></div>`
    + '</div>';
}

// --- panels ------------------------------------------------------------------------------------

export function setTriviaStatus(code, status) {
  const badge = $('status', code);
  if (!badge) return;
  const b = statusBadge(status, 'Active');
  badge.textContent = b.text;
  for (const cls of ['active', 'paused']) badge.classList.toggle(cls, b.cls === cls);
}

function stopCountdown(code) {
  clearInterval(triviaTimers.get(code));
  triviaTimers.delete(code);
}

function startCountdown(code, state) {
  stopCountdown(code);
  const timer = $('timer', code);
  if (!timer) return;
  const tick = () => {
    const c = countdown(state, Date.now());
    timer.textContent = c.text;
    timer.classList.toggle('trivia-timer-urgent', c.urgent);
    if (c.done) stopCountdown(code);
  };
  tick();
  if (!state.paused && state.roundEnd !== null && !countdown(state, Date.now()).done) triviaTimers.set(code, setInterval(tick, 500));
}

function resetStart(code) {
  const b = $('start-btn', code);
  if (!b) return;
  b.disabled = false;
  b.innerHTML = startHtml;
}
function loadingStart(code) {
  const b = $('start-btn', code);
  if (!b) return;
  b.disabled = true;
  b.textContent = 'Loading questions…';
}

export function showTriviaSetup(code) {
  show($('setup-panel', code), true);
  show($('game-panel', code), false);
  show($('manage-panel', code), false);
  stopCountdown(code);
}

function renderScores(code, scores) {
  const list = $('score-list', code);
  if (!list) return;
  const rows = rankedScores(scores);
  list.innerHTML = scoreRowsHtml(rows);
}

function scoreRowsHtml(rows) {
  return rows.length ? rows.map((r, i) => `<div class="trivia-score-row${i === 0 ? ' first' : ''}"><span class="trivia-rank">${escapeHtml(r.rank)}</span>`
    + `<span class="trivia-score-name">${escapeHtml(r.username)}</span><span class="trivia-points">${escapeHtml(r.points)}</span></div>`).join('')
    : '<div class="trivia-empty">No scores yet</div>';
}

export function showTriviaGame(code, state) {
  show($('setup-panel', code), false);
  show($('manage-panel', code), false);
  show($('game-panel', code), true);
  const q = state.currentQuestion;
  if (q) {
    const meta = $('qmeta', code);
    if (meta) meta.innerHTML = `<span class="trivia-q-cat">${escapeHtml(q.category)}</span> <span class="trivia-q-num">${escapeHtml(questionNumber(q))}</span>`;
    const text = $('qtext', code);
    if (text) text.textContent = q.question;
    show($('hint-row', code), !!q.hint);
    const hint = $('hint', code);
    if (hint) hint.textContent = q.hint;
    const bar = $('progress', code);
    if (bar) bar.style.width = `${progressPercent(q)}%`;
  }
  show($('pause-btn', code), !state.paused);
  show($('resume-btn', code), state.paused);
  show($('paused-badge', code), state.paused);
  renderScores(code, state.scores);
  startCountdown(code, state);
}

// --- batches -----------------------------------------------------------------------------------

export async function loadTriviaBatches(code) {
  const list = $('batch-list', code);
  if (!list) return;
  list.innerHTML = '<div class="trivia-empty">Loading…</div>';
  const res = await rest.apiGet(batchesPath(code), { auth: true, cache: 'no-store' });
  if (res.status === 0) {
    list.innerHTML = '<div class="trivia-empty">Failed to load batches</div>';
    return;
  }
  const batches = res.ok ? readBatches(res.data) : [];
  list.innerHTML = batchRowsHtml(batches);
}

function batchRowsHtml(batches) {
  return batches.length ? batches.map((b) => `<div class="trivia-batch-row" data-id="${escapeHtml(String(b.id))}">`
    + `<div class="trivia-batch-info"><div class="trivia-batch-name-text">${escapeHtml(b.name)}</div><div class="trivia-batch-meta">${escapeHtml(batchLine(b))}</div></div>`
    + '<button type="button" class="trivia-batch-delete" title="Delete batch">🗑</button></div>').join('')
    : '<div class="trivia-empty">No custom batches yet. Upload one below to get started.</div>';
}

function chosenFile(code) {
  const input = $('file-input', code);
  return input && input.files && input.files[0] ? input.files[0] : null;
}
function fileChanged(code) {
  const file = chosenFile(code);
  const label = $('file-label', code);
  if (label) label.textContent = file ? file.name : CHOOSE_TEXT;
  const b = $('upload-btn', code);
  if (b) b.disabled = !file;
}

async function upload(code) {
  const file = chosenFile(code);
  const b = $('upload-btn', code);
  const status = $('upload-status', code);
  if (!file || !b) return;
  b.disabled = true;
  b.textContent = 'Uploading…';
  if (status) {
    status.textContent = '';
    status.className = 'trivia-upload-status';
  }
  const form = new FormData();
  form.append('file', file);
  const name = String($('batch-name', code)?.value || '').trim();
  if (name) form.append('name', name);
  const res = await rest.apiRequest(batchesPath(code), { method: 'POST', body: form, auth: true });
  const result = res.status === 0 ? { text: 'Upload failed', ok: false } : uploadResult(res.ok, res.data);
  if (status) {
    status.textContent = result.text;
    status.className = `trivia-upload-status ${result.ok ? 'success' : 'error'}`;
  }
  if (result.ok) {
    const input = $('file-input', code);
    if (input) input.value = '';
    const nameInput = $('batch-name', code);
    if (nameInput) nameInput.value = '';
    fileChanged(code);
    loadTriviaBatches(code);
  }
  b.textContent = 'Upload Batch';
  b.disabled = !chosenFile(code);
}

async function removeBatch(code, id) {
  const ok = await showDialog({ title: 'Delete Batch', text: 'Delete this trivia batch and all its questions? This cannot be undone.', okLabel: 'Delete', danger: true });
  if (!ok) return;
  const res = await rest.apiRequest(batchesPath(code, id), { method: 'DELETE', auth: true });
  if (res.ok) loadTriviaBatches(code);
}

function downloadTemplate() {
  const url = URL.createObjectURL(new Blob([TEMPLATE], { type: TEMPLATE_TYPE }));
  const a = document.createElement('a');
  a.href = safeUrl(url);
  a.download = TEMPLATE_NAME;
  a.style.display = 'none';
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

// --- wiring ------------------------------------------------------------------------------------

function renderChips(code) {
  const selected = selections.get(code);
  for (const chip of $('cats', code)?.querySelectorAll('.trivia-cat-chip') || []) chip.classList.toggle('active', selected.has(chip.dataset.cat));
}

function wire(code, root, close) {
  const on = (name, fn, type = 'click') => $(name, code)?.addEventListener(type, fn);
  for (const input of root.querySelectorAll('input')) input.addEventListener('keydown', (e) => e.stopPropagation());
  on('close', close);
  on('cats', (e) => {
    const chip = e.target instanceof Element ? e.target.closest('.trivia-cat-chip') : null;
    if (!chip) return;
    selections.set(code, clickCategory(selections.get(code), chip.dataset.cat));
    renderChips(code);
  });
  on('start-btn', () => {
    const b = $('start-btn', code);
    if (b && b.disabled) return;
    const payload = startPayload(code, selections.get(code), $('count', code)?.value, $('winscore', code)?.value);
    loadingStart(code);
    gameEmit(code, 'trivia-start', payload);
  });
  for (const [name, event] of [['pause-btn', 'trivia-pause'], ['resume-btn', 'trivia-resume'], ['skip-btn', 'trivia-skip']]) {
    on(name, () => gameEmit(code, event, { code }));
  }
  on('end-btn', async () => {
    if (await showDialog({ title: 'End Trivia', text: 'End the current trivia game?', okLabel: 'End', danger: true })) gameEmit(code, 'trivia-end', { code });
  });
  on('manage-btn', () => {
    show($('setup-panel', code), false);
    show($('game-panel', code), false);
    show($('manage-panel', code), true);
    loadTriviaBatches(code);
  });
  on('manage-back', () => showTriviaSetup(code));
  on('file-input', () => fileChanged(code), 'change');
  on('upload-btn', () => upload(code));
  on('template', downloadTemplate);
  on('batch-list', (e) => {
    const del = e.target instanceof Element ? e.target.closest('.trivia-batch-delete') : null;
    const row = del && del.closest('.trivia-batch-row');
    if (row) removeBatch(code, row.dataset.id);
  });
}

// Builds the panel into the pop-out's view (once per room). ctx as for Name That Tune.
export function openTriviaPanel(code, ctx) {
  if (triviaPanels.has(code) || !ctx.root) return;
  const root = ctx.root;
  root.classList.add('room-karaoke-popup', 'room-trivia-popup');
  root.innerHTML = panelHtml(code, canHostGames(code));
  triviaPanels.set(code, root);
  selections.set(code, allCategories());
  ctx.frame(root, $('drag', code), $('close', code));
  wire(code, root, ctx.close);
  const state = triviaStates.get(code);
  if (state && state.active) {
    setTriviaStatus(code, state.paused ? 'paused' : 'active');
    showTriviaGame(code, state);
  }
  gameEmit(code, 'trivia-get-state', { code });
}

// --- events ------------------------------------------------------------------------------------

const codeOf = (p) => String(p.channelCode);
const manageShown = (code) => {
  const panel = $('manage-panel', code);
  return !!panel && panel.style.display !== 'none';
};

export function onTriviaLoading(p) {
  if (triviaPanels.has(codeOf(p))) loadingStart(codeOf(p));
}
export function onTriviaLoadError(p) {
  if (triviaPanels.has(codeOf(p))) resetStart(codeOf(p));
}
export function onTriviaState(p) {
  const code = codeOf(p);
  const state = readTriviaState(p);
  const was = triviaStates.get(code);
  triviaStates.set(code, state);
  if (!triviaPanels.has(code)) return;
  if (state.active) {
    if (manageShown(code)) return;
    setTriviaStatus(code, state.paused ? 'paused' : 'active');
    showTriviaGame(code, state);
  } else {
    // Only a game's end closes the batch manager; an idle state again (a pop-out's hello is
    // answered twice) leaves it open.
    if (!manageShown(code) || (was && was.active)) showTriviaSetup(code);
    setTriviaStatus(code, 'idle');
    resetStart(code);
  }
}
export function onTriviaActive(p) {
  const code = codeOf(p);
  const active = p.active === true;
  triviaActive.set(code, active);
  if (!isGamePopout) document.getElementById(`room-float-tb-trivia-${code}`)?.classList.toggle('trivia-game-on', active);
  const stored = triviaStates.get(code);
  if (active && triviaPanels.has(code) && !(stored && stored.active) && canHostGames(code)) gameEmit(code, 'trivia-get-state', { code });
}
export function onBatchesUpdated(p) {
  const code = codeOf(p);
  if (triviaPanels.has(code) && manageShown(code)) loadTriviaBatches(code);
}

export function forgetTriviaRoom(code) {
  stopCountdown(code);
  for (const m of [triviaStates, triviaActive, triviaPanels, selections]) m.delete(code);
}

export function triviaHelloEvents(code) {
  const out = [];
  const s = triviaStates.get(code);
  if (s) out.push(['trivia-state', { channelCode: code, ...s }]);
  if (triviaActive.get(code) === true) out.push(['trivia-active', { channelCode: code, active: true }]);
  return out;
}
