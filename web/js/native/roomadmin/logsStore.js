// The moderation log's lines: the verb shown for an action and the reason inside its metadata.
// No DOM.
export const ROOM_LOG_VERBS = Object.freeze({
  room_ban_user: 'banned',
  room_unban_user: 'unbanned',
  room_kick_user: 'kicked',
  unkick_user: 'unkicked',
  room_enable_user: 're-enabled',
  room_disable_user: 'disabled',
  assign_enforcer: 'made tanod',
  revoke_enforcer: 'removed tanod',
  assign_senior_enforcer: 'made kagawad',
  revoke_senior_enforcer: 'removed kagawad',
  room_voice_disable: 'disabled voice for',
  room_voice_enable: 're-enabled voice for',
  room_text_disable: 'disabled text for',
  room_text_enable: 're-enabled text for',
  room_camera_disable: 'disabled camera for',
  room_camera_enable: 're-enabled camera for',
});

export function logVerb(action) {
  const a = typeof action === 'string' ? action : '';
  return Object.prototype.hasOwnProperty.call(ROOM_LOG_VERBS, a) ? ROOM_LOG_VERBS[a] : a.replace(/_/g, ' ');
}

// metadata as an object or its JSON text; anything else has no reason.
export function logReason(metadata) {
  let m = metadata;
  if (typeof m === 'string') {
    try {
      m = JSON.parse(m);
    } catch {
      return '';
    }
  }
  return m && typeof m === 'object' && typeof m.reason === 'string' ? m.reason : '';
}

const text = (v) => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');

export function logLine(entry) {
  const e = entry && typeof entry === 'object' ? entry : {};
  return {
    actor: text(e.actor_name) || 'Someone',
    verb: logVerb(e.action),
    target: text(e.target_user_name),
    when: text(e.created_at),
    reason: logReason(e.metadata),
  };
}
