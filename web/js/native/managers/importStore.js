// The Discord import's rules without the page: the state an opening resets, the answers read
// with their defaults, the rows of both channel lists and what the action button does.

export const STAGE_FETCH = 'fetch';
export const STAGE_EXECUTE = 'execute';
export const BUTTON_TEXT = { [STAGE_FETCH]: 'Fetch Selected Channels', [STAGE_EXECUTE]: 'Import Selected Channels' };
export const NETWORK_ERROR = 'Network error — please try again.';
export const TEXTS = Object.freeze({
  noFile: 'Choose a file first.',
  uploading: 'Uploading & parsing…',
  uploadFailed: 'Upload failed.',
  noToken: 'Enter a Discord bot token.',
  connecting: 'Connecting…',
  connectFailed: 'Connection failed.',
  loadingChannels: 'Loading channels…',
  channelsFailed: 'Failed to load channels.',
  noneTicked: 'Select at least one channel.',
  fetching: 'Fetching messages from Discord — this can take a while…',
  fetchFailed: 'Fetch failed.',
  nothingToImport: 'Nothing to import — start over.',
  importing: 'Importing…',
  importFailed: 'Import failed.',
});

const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const text = (v) => (typeof v === 'string' ? v : '');
const idOf = (v) => (typeof v === 'string' && v ? v : Number.isSafeInteger(v) ? String(v) : '');
const count = (v) => (Number.isSafeInteger(v) && v >= 0 ? v : 0);
const listOf = (v) => (Array.isArray(v) ? v : []);

// The token lives here only, in page memory, until the next opening empties it.
export function freshImportState() {
  return { importId: null, channels: [], discordToken: '', selectedGuild: null, stage: STAGE_EXECUTE };
}

// The status line of a failed call: the server's own `error`, else the step's text.
export function failureText(res, fallback) {
  if (!res || res.status === 0) return NETWORK_ERROR;
  const own = isObj(res.data) ? res.data.error : null;
  return typeof own === 'string' && own.trim() ? own : fallback;
}
// A call counts as done only with a JSON object and no `error` in it.
export const succeeded = (res) => !!res && res.ok && isObj(res.data) && !res.data.error;

export function importChannels(list) {
  return listOf(list).filter(isObj).map((c) => ({ discordId: idOf(c.discordId), name: text(c.name), messageCount: count(c.messageCount) }))
    .filter((c) => c.discordId);
}

// An upload or fetch answer: the import's handle, its total and channels.
export function readImport(data) {
  const channels = importChannels(data.channels);
  const importId = idOf(data.importId) || null;
  return { importId, totalMessages: count(data.totalMessages), channels };
}
export const uploadedText = (r) => `${r.totalMessages} messages found across ${r.channels.length} channel(s).`;
export const fetchedText = (r) => `${r.totalMessages} messages ready across ${r.channels.length} channel(s). Click Import to finish.`;

export function readConnect(data) {
  const name = text(isObj(data.user) ? data.user.username : '') || 'bot';
  const guilds = listOf(data.guilds).filter(isObj).map((g) => ({ id: idOf(g.id), name: text(g.name) || idOf(g.id) })).filter((g) => g.id);
  return { status: `Connected as ${name}. Choose a server:`, guilds };
}

const discordChannel = (c) => ({ id: idOf(c.id), name: text(c.name), topic: text(c.topic), category: text(c.category) });
// Channels first, then threads.
export function readGuildChannels(data) {
  const rows = [...listOf(data.channels), ...listOf(data.threads)].filter(isObj).map(discordChannel).filter((c) => c.id);
  return { rows, status: `${rows.length} channel(s) found. Select which to import, then click Fetch.` };
}

// The fetch body: each ticked channel as drawn, the category null when empty.
export function fetchBody(state, ticked) {
  return {
    discordToken: state.discordToken,
    guildName: state.selectedGuild ? state.selectedGuild.name : '',
    channels: ticked.map((c) => ({ id: c.id, name: c.name, topic: c.topic, category: c.category || null })),
  };
}

// What the action button does in its stage: a status text to show and nothing to send, or a
// request ({path, body, busy}).
export function actionFor(state, ticked) {
  if (!ticked.length) return { refuse: TEXTS.noneTicked };
  if (state.stage === STAGE_FETCH) {
    return { path: '/api/import/discord/fetch', body: fetchBody(state, ticked), busy: TEXTS.fetching, failed: TEXTS.fetchFailed };
  }
  if (!state.importId) return { refuse: TEXTS.nothingToImport };
  return {
    path: '/api/import/discord/execute', body: { importId: state.importId, selectedChannels: ticked }, busy: TEXTS.importing, failed: TEXTS.importFailed,
  };
}

export function doneText(data) {
  return `Import complete: ${count(data.channelsCreated)} channel(s), ${count(data.messagesImported)} message(s).`;
}
