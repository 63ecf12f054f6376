// The dev-server tests' cast of a room, over real sockets: its creator, a Kagawad, a Tanod, an
// administrator, members of level 50 and 30 and two plain members, each connected and in the room.
import { settle, socketFor, srv } from '../harness/devserver.mjs';

let n = 0;
export async function roomCast(prefix) {
  n += 1;
  const make = (name, fields = {}) => srv.control.createUser({ username: `${name}${prefix}${n}`, ...fields });
  const who = {
    creator: make('cre'), kagawad: make('kag'), tanod: make('tan'), admin: make('adm', { isAdmin: true }),
    l50: make('fif', { extra: { effectiveLevel: 50 } }), l30: make('thi', { extra: { effectiveLevel: 30 } }), member: make('mem'), other: make('oth'),
  };
  const id = (k) => who[k].user.id;
  const code = srv.control.addRoom({
    code: `${prefix}${n}`, name: `Room ${prefix}${n}`, creator: id('creator'), members: Object.keys(who).map(id),
    seniorEnforcers: [id('kagawad')], enforcers: [id('tanod')],
  }).code;
  const s = {};
  for (const k of Object.keys(who)) {
    s[k] = await socketFor(who[k]);
    s[k].emit('request-online-users', { code });
  }
  await settle(...Object.values(s));
  return { who, id, code, s, all: Object.values(s), n };
}

// Forgets what the sockets heard so far.
export const clearInboxes = (list) => list.forEach((sock) => sock.inbox.splice(0));
