// The page query, read once at load, and the kind flags derived from it.

function readQuery(search) {
  const out = {};
  const params = new URLSearchParams(search || '');
  for (const [k, v] of params) if (!(k in out)) out[k] = v;
  return out;
}

const WITH_CODE = new Set(['dm', 'room', 'karaoke', 'viewers', 'music', 'ntt', 'trivia', 'profile', 'dmcall']);
const WITH_CODE_AND_TARGET = new Set(['cam', 'screen']);
const KIND_ALONE = new Set([
  'rooms', 'connections', 'addfriend', 'leaderboard', 'wallet', 'settings', 'editprofile',
  'members', 'subscriptions', 'auditlogs', 'services', 'gift',
]);
const UTILITY = new Set([
  'rooms', 'connections', 'addfriend', 'leaderboard', 'wallet', 'settings', 'editprofile',
  'roominvite', 'members', 'services', 'gift', 'profile', 'dmcall', 'subscriptions', 'auditlogs',
]);

// Whether a query describes a pop-out window; anything else is the main window.
export function isPopoutQuery(q) {
  const kind = q.popout || '';
  if (WITH_CODE.has(kind)) return !!q.code;
  if (WITH_CODE_AND_TARGET.has(kind)) return !!q.code && !!q.targetUserId;
  if (kind === 'roominvite') return q.mode === 'invite' || q.mode === 'ping';
  return KIND_ALONE.has(kind);
}

export function kindFlags(q) {
  const popout = isPopoutQuery(q);
  const kind = popout ? q.popout : '';
  return {
    isPopout: popout,
    popoutKind: kind,
    popoutCode: popout ? q.code || '' : '',
    isUtilityPopout: popout && UTILITY.has(kind),
    isStreamPopout: kind === 'cam' || kind === 'screen',
    isMusicPopout: kind === 'music',
    isGamePopout: kind === 'ntt' || kind === 'trivia',
    isDmCallPopout: kind === 'dmcall',
    isGiftPopout: kind === 'gift',
    profilePopoutUserId: kind === 'profile' ? Number(q.code) || null : null,
  };
}

export const query = Object.freeze(readQuery(typeof location !== 'undefined' ? location.search : ''));
const flags = kindFlags(query);

export const isPopout = flags.isPopout;
export const popoutKind = flags.popoutKind;
export const popoutCode = flags.popoutCode;
export const isUtilityPopout = flags.isUtilityPopout;
export const isStreamPopout = flags.isStreamPopout;
export const isMusicPopout = flags.isMusicPopout;
export const isGamePopout = flags.isGamePopout;
export const isDmCallPopout = flags.isDmCallPopout;
export const isGiftPopout = flags.isGiftPopout;
export const profilePopoutUserId = flags.profilePopoutUserId;
