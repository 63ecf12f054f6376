// One room's view of the window's connection: the engine hears only the events of its own room
// (by `channelCode` or `code`), except the window-wide ones, and every registration is undone
// by cleanup.
import { roomCodeOf } from './voiceStore.js';

const UNSCOPED = new Set(['error-msg', 'ping-check', 'disconnect']);

export class RoomSocketScope {
  constructor(socket, code) {
    this.socket = socket;
    this.code = String(code);
    this.handlers = [];
  }

  get connected() {
    return !!(this.socket && this.socket.connected);
  }

  on(event, handler) {
    const fn = UNSCOPED.has(event) ? handler : (payload) => {
      if (roomCodeOf(payload) === this.code || (payload && String(payload.code) === this.code)) handler(payload);
    };
    const guarded = (...args) => {
      try {
        const r = fn(...args);
        if (r && typeof r.catch === 'function') r.catch((err) => console.error(`[RoomVoice] ${event} failed:`, err));
      } catch (err) {
        console.error(`[RoomVoice] ${event} failed:`, err);
      }
    };
    this.socket.on(event, guarded);
    this.handlers.push([event, guarded]);
  }

  emit(event, data, ack) {
    if (!this.socket) return;
    if (typeof ack === 'function') this.socket.emit(event, data, ack);
    else if (typeof data === 'function') this.socket.emit(event, data);
    else this.socket.emit(event, data);
  }

  cleanup() {
    for (const [event, fn] of this.handlers.splice(0)) this.socket.off(event, fn);
  }
}
