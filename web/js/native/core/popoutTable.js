// The pop-out kinds as data: title, size, minimum size, window options and the query keys each
// kind carries. popouts.js turns a row into a window; nothing here touches the page or host,
// so the table can be checked on its own.
//
// size: {width, height} in logical pixels, each either a number or a range against the
// screen's available area: {less, min, max} = (screen side - less) clamped to [min, max];
// a `min` of "height" means the computed height.
//
// connect: what a utility pop-out of the kind asks for on each connect, given
// { emit, seams, first, code, user, render } (render draws the view once).

export const UNKNOWN_SCREEN = Object.freeze({ width: 1280, height: 800 });

const fixed = (width, height) => ({ width, height });
const range = (less, min, max) => ({ less, min, max });

const ask = (...events) => ({ emit }) => {
  for (const e of events) emit(e);
};

const rows = {
  dm: { title: 'Direct Message', size: fixed(380, 560), min: fixed(320, 400), query: ['buzz', 'buzzFrom', 'buzzUser'] },
  room: { title: 'Room', size: fixed(716, 672), min: fixed(715, 600) },
  rooms: { title: 'Available Rooms', size: fixed(700, 640), min: fixed(700, 420), single: true,
    connect: ({ emit, seams }) => {
      emit('get-channels');
      emit('get-welcome-room-counts');
      seams.callAsync('reloadServicesCatalogue').then(() => seams.call('renderRoomList'));
    },
  },
  roominvite: {
    title: 'Room Invitation', size: fixed(404, 232), min: fixed(404, 232),
    options: { resizable: false, maximizable: false },
    query: ['mode', 'channelName', 'inviterUsername', 'invitationId', 'channelId'],
  },
  connections: { title: 'My Connections', size: fixed(440, 600), min: fixed(380, 440), single: true,
    connect: ({ emit, seams }) => {
      emit('get-channels');
      if (seams.call('connectionsActiveTab') === 'blocked') seams.call('reloadBlockedAndIgnored');
    },
  },
  addfriend: { title: 'Add Friend', size: fixed(400, 520), min: fixed(340, 400), single: true,
    connect: ask('get-friends', 'get-blocked-users', 'get-ignored-users'),
  },
  leaderboard: { title: 'Leaderboard', size: fixed(720, 640), min: fixed(600, 460), single: true,
    connect: ({ seams }) => seams.call('reloadRankings'),
  },
  wallet: { title: 'QZ Coins', size: fixed(440, 660), min: fixed(400, 480), single: true,
    connect: ask('get-wallet-balance', 'get-my-subscription'),
  },
  settings: { title: 'Settings', size: fixed(860, 640), min: fixed(680, 460), single: true,
    connect: ask('get-server-settings', 'get-my-subscription'),
  },
  editprofile: { title: 'Edit Profile', size: fixed(420, 660), min: fixed(380, 520), single: true,
    connect: ({ emit, user }) => {
      if (user && user.id !== undefined) emit('get-user-profile', { userId: user.id });
    },
  },
  profile: { title: 'Profile', titleFormat: '{name}’s Profile', size: fixed(360, 580), min: fixed(320, 480), query: ['name', 'color', 'crown', 'subTier'],
    connect: ({ emit, code }) => {
      const userId = Number(code);
      emit('get-user-profile', { userId: Number.isFinite(userId) ? userId : code });
    },
  },
  services: { title: 'Services', size: fixed(860, 700), min: fixed(680, 500), single: true, query: ['room', 'seniors'],
    connect: ask('get-server-settings', 'get-my-subscription', 'get-wallet-balance', 'get-channels'),
  },
  gift: {
    title: 'Send a Gift',
    titleByGiftKind: { color: 'Gift a Color', badge: 'Gift a Badge', crown: 'Gift a Crown', highlight: 'Gift a Highlight' },
    size: fixed(460, 600), min: fixed(380, 460), single: true,
    query: ['giftKind', 'targetUserId', 'name', 'tier', 'room', 'bal'],
  },
  members: { title: 'All Members', size: fixed(860, 720), min: fixed(680, 480), single: true,
    connect: ({ render }) => render(),
  },
  subscriptions: { title: 'Subscriptions', size: fixed(760, 680), min: fixed(560, 440), single: true, staffOnly: true,
    connect: ({ emit, first, render }) => (first ? render() : emit('admin-get-subscriptions')),
  },
  auditlogs: { title: 'Audit Logs', size: fixed(900, 720), min: fixed(640, 460), single: true, staffOnly: true },
  cam: {
    title: 'Camera', size: fixed(360, 300), min: fixed(240, 180),
    options: { maximizable: false }, query: ['targetUserId', 'title', 'name', 'color'],
  },
  screen: {
    title: 'Screen share', size: fixed(336, 288), min: fixed(240, 180),
    options: { maximizable: false }, query: ['targetUserId', 'title', 'name', 'color'],
  },
  karaoke: { title: 'Karaoke', roomSuffix: true, size: { width: range(32, 380, 620), height: range(32, 400, 760) }, min: fixed(380, 400) },
  music: { title: 'Music', roomSuffix: true, size: { width: range(40, 'height', 560), height: range(40, 380, 420) }, min: fixed(300, 380) },
  ntt: { title: 'Name That Tune', roomSuffix: true, size: { width: range(32, 380, 460), height: range(32, 400, 560) }, min: fixed(380, 400) },
  trivia: { title: 'Trivia Bot', roomSuffix: true, size: { width: range(32, 380, 460), height: range(32, 400, 560) }, min: fixed(380, 400) },
  viewers: { title: 'Viewers', size: fixed(224, 320), min: fixed(224, 150) },
  dmcall: { title: 'Video call', titleFormat: 'Video call — {name}', size: fixed(560, 460), min: fixed(360, 320) },
};

export const POPOUT_TABLE = Object.freeze(rows);
export const POPOUT_KIND_NAMES = Object.freeze(Object.keys(rows));

// The options every pop-out window is created with (the factory adds backgroundThrottling).
export const COMMON_OPTIONS = Object.freeze({
  decorations: false, transparent: true, shadow: false, resizable: true, center: true,
});

export function popoutRow(kind) {
  return Object.prototype.hasOwnProperty.call(rows, kind) ? rows[kind] : null;
}

// Window labels name a kind and its code parts one-to-one, so two codes never share a window.
// A part of letters, digits and "_" (the last part may hold "-" too) stands as it is; any other
// becomes ":" and the hex of its UTF-8 bytes. ":" is in the host's label pattern and never in a
// plain part, so "a.b" (":612e62") and "a_b" stay apart. Lone surrogates are encoded as their
// own code points, so even those texts keep distinct labels.
const PLAIN_LAST_PART = /^[A-Za-z0-9_-]*$/;
const PLAIN_PART = /^[A-Za-z0-9_]*$/;

function utf8Hex(text) {
  let out = '';
  const byte = (b) => {
    out += b.toString(16).padStart(2, '0');
  };
  for (const ch of text) {
    const cp = ch.codePointAt(0);
    if (cp < 0x80) {
      byte(cp);
    } else if (cp < 0x800) {
      byte(0xc0 | (cp >> 6));
      byte(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
      byte(0xe0 | (cp >> 12));
      byte(0x80 | ((cp >> 6) & 0x3f));
      byte(0x80 | (cp & 0x3f));
    } else {
      byte(0xf0 | (cp >> 18));
      byte(0x80 | ((cp >> 12) & 0x3f));
      byte(0x80 | ((cp >> 6) & 0x3f));
      byte(0x80 | (cp & 0x3f));
    }
  }
  return out;
}

function labelPart(value, last) {
  const text = String(value ?? '');
  return (last ? PLAIN_LAST_PART : PLAIN_PART).test(text) ? text : `:${utf8Hex(text)}`;
}

// The label of a kind's window: windowLabel('dm', code), windowLabel('cam', code, userId).
export function windowLabel(kind, ...parts) {
  return [kind, ...parts.map((p, i) => labelPart(p, i === parts.length - 1))].join('-');
}

function clamp(v, lo, hi) {
  return Math.min(hi, Math.max(lo, v));
}

function side(spec, screenSide, height) {
  if (typeof spec === 'number') return spec;
  const lo = spec.min === 'height' ? height : spec.min;
  return clamp(screenSide - spec.less, lo, spec.max);
}

function usableScreen(screen) {
  const w = screen && Number(screen.width);
  const h = screen && Number(screen.height);
  return w > 0 && h > 0 ? { width: w, height: h } : UNKNOWN_SCREEN;
}

// {width, height, minWidth, minHeight} of a kind on a screen of the given available area.
export function popoutSize(kind, screen) {
  const row = popoutRow(kind);
  if (!row) return null;
  const area = usableScreen(screen);
  const height = side(row.size.height, area.height, 0);
  const width = side(row.size.width, area.width, height);
  return { width, height, minWidth: row.min.width, minHeight: row.min.height };
}

// The window title of a kind. info: {name, roomName, giftKind, title}.
export function popoutTitle(kind, info = {}) {
  const row = popoutRow(kind);
  if (!row) return '';
  const text = (v) => (typeof v === 'string' && v ? v : '');
  if (row.titleByGiftKind) return row.titleByGiftKind[info.giftKind] || row.title;
  if (row.roomSuffix) return text(info.roomName) ? `${row.title} — ${info.roomName}` : row.title;
  if (row.titleFormat) return text(info.name) ? row.titleFormat.replace('{name}', info.name) : row.title;
  return text(info.title) || text(info.name) || row.title;
}

// "&key=value" for each given key of the kind's query, in the table's order; empty and
// missing values are left out unless `keepEmpty` names the key.
export function popoutQuery(kind, values = {}, keepEmpty = []) {
  const row = popoutRow(kind);
  if (!row || !row.query) return '';
  let out = '';
  for (const key of row.query) {
    const v = values[key];
    const given = v !== undefined && v !== null && (v !== '' || keepEmpty.includes(key));
    if (given) out += `&${key}=${encodeURIComponent(String(v))}`;
  }
  return out;
}

export function popoutPage(kind, code, extraQuery = '') {
  return `index.html?popout=${encodeURIComponent(kind)}&code=${encodeURIComponent(String(code))}${extraQuery || ''}`;
}
