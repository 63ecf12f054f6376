// The owner and game tools a member sees in a room window, and the room's controls switched by
// its settings and the member's own restrictions.
import { currentUser, findChannel, hasPermission, isAdmin, seams } from '../core/index.js';
import { ownerTools } from './rightsStore.js';
import { controlStates } from './controlsStore.js';
import { myRestrictions, openFrame, part, rolesIn } from './roomAccess.js';

const show = (el, on) => {
  if (el) el.style.display = on ? '' : 'none';
};

export function renderOwnerTools(code) {
  const key = String(code);
  const frame = openFrame(key);
  if (!frame) return;
  const tools = ownerTools(rolesIn(key), { topicPermission: hasPermission('set_channel_topic') });
  show(part(key, 'tb-owner'), tools.owner);
  show(part(key, 'tb-ntt'), tools.ntt);
  show(part(key, 'tb-trivia'), tools.trivia);
  for (const el of frame.querySelectorAll('.room-menu-action-set-topic')) show(el, tools.topic);
  for (const el of frame.querySelectorAll('.room-menu-action-greeter')) show(el, tools.greeter);
}

function setControl(el, on) {
  if (!el) return;
  if ('disabled' in el && el.tagName !== 'DIV') el.disabled = !on;
  el.classList.toggle('room-setting-disabled', !on);
}

// The user's feature rights for the controls.
function rights(code) {
  const roles = rolesIn(code);
  const sub = seams.call('mySubscription');
  const tier = sub && typeof sub === 'object' ? sub.tier : null;
  const channel = findChannel(code);
  return {
    admin: isAdmin(currentUser),
    level: roles.level,
    tierHas: (feature) => !!tier && !!seams.call('tierHasFeature', tier, feature),
    roomTierGames: !!(channel && channel.owner_sub_tier) && !!seams.call('roomTierHasGames', channel.owner_sub_tier),
    screen: !!seams.call('mayShareScreen'),
  };
}

// Settings and own restrictions to the room window's controls; nothing before the room has
// settings.
export function applyRoomSettings(code, fallback = null) {
  const key = String(code);
  const settings = seams.call('roomSettings', key) || fallback;
  if (!openFrame(key) || !settings) return;
  const states = controlStates(settings, myRestrictions(key), rights(key));
  show(part(key, 'voice-join'), false);
  for (const [name, on] of Object.entries(states.enabled)) setControl(part(key, name), on);
  show(part(key, 'tb-screen'), states.screenShown);
  const input = part(key, 'input');
  if (input) {
    seams.call('setEditorEnabled', input, states.enabled.input);
    seams.call('setEditorPlaceholder', input, states.placeholder);
  }
  if (states.releaseMic) giveUpMic(key);
}

// A member who lost the microphone's right lowers the hand and lets the microphone go.
function giveUpMic(code) {
  const engine = seams.call('voiceFor', code);
  if (!engine || typeof engine.isMicOwner !== 'function' || !engine.isMicOwner()) return;
  if (engine.socket) engine.socket.emit('lower-hand', { code });
  engine.releaseMicOwnership();
}

// The own restrictions apply with the room's settings (a room without settings counts every
// switch as on here).
export function applyMyRestrictions(code) {
  applyRoomSettings(code, {});
}
