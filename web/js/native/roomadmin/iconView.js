// A room's picture after it changed: stored in its channel record, then the window's header and
// the room lists (the directory's) drawn again from it.
import { findChannel, seams } from '../core/index.js';

export function roomSymbol(channel) {
  if (!channel) return '🔊';
  if (!!channel.is_private && channel.is_private !== '0') return '🔒';
  return channel.voice_enabled === 0 || channel.voice_enabled === '0' ? '#' : '🔊';
}

export function renderRoomListIcon(code, avatar) {
  const key = String(code);
  const channel = findChannel(key);
  if (channel) channel.avatar = typeof avatar === 'string' && avatar ? avatar : null;
  seams.call('renderRoomTitle', channel, key);
  seams.call('renderRoomList');
}
