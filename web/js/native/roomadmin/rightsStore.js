// Who the signed-in user is in a room, and what each role may see of the room's tools. No DOM:
// the caller passes the user, the room's channel record and its enforcer lists.

const idOf = (v) => {
  const n = Number(v);
  return v !== null && v !== undefined && v !== '' && Number.isFinite(n) ? n : null;
};
const has = (list, id) => Array.isArray(list) && id !== null && list.some((x) => idOf(x) === id);

// {admin, creator, kagawad (senior enforcer), tanod (enforcer), level}
export function roomRoles({ user, channel, enforcers = [], seniors = [] } = {}) {
  const id = user ? idOf(user.id) : null;
  const creatorId = channel ? idOf(channel.created_by) : null;
  const level = user ? Number(user.effectiveLevel) : NaN;
  return {
    admin: !!(user && user.isAdmin),
    creator: id !== null && creatorId !== null && id === creatorId,
    kagawad: has(seniors, id),
    tanod: has(enforcers, id),
    level: Number.isFinite(level) ? level : 0,
  };
}

// Room Options: settings, lists, avatar, lifting measures.
export const holdsOptionsRule = (r) => r.admin || r.creator || r.kagawad || r.level >= 50;
export const mayViewLogs = (r) => r.admin || r.creator;

// Which owner and game tools show: the options button, the two game buttons, the topic item and
// the greeter item with its separator.
export function ownerTools(r, { topicPermission = false } = {}) {
  return {
    owner: holdsOptionsRule(r),
    ntt: r.admin || r.creator || r.kagawad || r.tanod || r.level >= 30,
    trivia: r.admin || r.creator || r.kagawad || r.level >= 30,
    topic: r.admin || r.creator || r.tanod || !!topicPermission,
    greeter: r.admin || r.creator || r.kagawad,
  };
}
