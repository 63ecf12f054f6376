// What this feature reads of a room through the rooms seams: its channel record, registries and
// the signed-in user's roles there.
import { currentUser, findChannel, seams } from '../core/index.js';
import { roomRoles } from './rightsStore.js';
import { restrictionOfMine } from './restrictions.js';

export const frameOf = (code) => document.getElementById(`room-float-modal-${code}`);
export const part = (code, name) => document.getElementById(`room-float-${name}-${code}`);
// The room's window shown in this page (a closed frame kept hidden does not count).
export const openFrame = (code) => seams.call('roomWindow', String(code));

export function rolesIn(code) {
  return roomRoles({
    user: currentUser,
    channel: findChannel(code),
    enforcers: seams.call('roomEnforcers', code),
    seniors: seams.call('roomSeniorEnforcers', code),
  });
}

export const myRestrictions = (code) => restrictionOfMine(seams.call('roomRestrictions', code), currentUser && currentUser.id);
