// Karaoke without the page: the per-room queue and what was started last, the search results
// as rows, the "Load more" offset, the "Next" button's text and the watch window's size.
import { isVideoId } from '../core/index.js';

export const SUGGESTIONS_QUERY = 'popular karaoke songs';
export const QUERY_MAX = 200;
export const FOCUS_DELAY_MS = 60;
const UNKNOWN_SCREEN_WATCH = { width: 1280, height: 800 };

const text = (v) => (typeof v === 'string' ? v : '');

// One result or queue entry {videoId, title, thumbnail, channel, embeddable}, or null without
// a valid id. The title defaults to "Result {n}" (n counts from 1).
export function readSong(raw, n) {
  if (!raw || typeof raw !== 'object' || !isVideoId(raw.videoId)) return null;
  return {
    videoId: raw.videoId,
    title: text(raw.title).trim() || (n ? `Result ${n}` : ''),
    thumbnail: text(raw.thumbnail),
    channel: text(raw.channel),
    embeddable: raw.embeddable !== false,
  };
}

// The rows of a results payload: numbering from offset + 1, rows without an id dropped.
export function readResults(p) {
  const offset = Number.isSafeInteger(p && p.offset) && p.offset >= 0 ? p.offset : 0;
  const list = p && Array.isArray(p.results) ? p.results : [];
  const rows = [];
  list.forEach((r, i) => {
    const song = readSong(r, offset + i + 1);
    if (song) rows.push(song);
  });
  return {
    rows,
    count: list.length,
    offset,
    query: text(p && p.query),
    hasMore: !!(p && p.hasMore === true),
    nextOffset: p && typeof p.nextOffset === 'number' && Number.isSafeInteger(p.nextOffset) && p.nextOffset >= 0 ? p.nextOffset : offset + list.length,
  };
}

export class KaraokeQueue {
  constructor() {
    this.entries = [];
    this.nowPlaying = null; // {videoId, title}
  }

  add(song) {
    if (song) this.entries.push({ ...song });
  }

  // The first entry, taken out; null when empty.
  takeNext() {
    return this.entries.shift() || null;
  }

  // The entry at an index, taken out; null outside the queue.
  takeAt(index) {
    if (!Number.isSafeInteger(index) || index < 0 || index >= this.entries.length) return null;
    return this.entries.splice(index, 1)[0];
  }

  removeAt(index) {
    this.takeAt(index);
  }

  started(videoId, title) {
    this.nowPlaying = { videoId, title: text(title) };
  }

  // "Next" shows once a song started and while songs wait.
  nextButton() {
    if (!this.nowPlaying || !this.entries.length) return null;
    return { title: `Play next: ${this.entries[0].title || 'song'}` };
  }
}

// The watch window's size: screen minus 40 each way, at most 1024 × 640 (or the fixed size
// when the screen is unknown).
export function watchWindowSize(screen) {
  if (!screen || !(screen.width > 0) || !(screen.height > 0)) return { ...UNKNOWN_SCREEN_WATCH };
  return { width: Math.min(1024, screen.width - 40), height: Math.min(640, screen.height - 40) };
}

export const watchTitle = (title) => `YouTube — ${text(title).trim() || 'Karaoke'}`;
export const karaokeTitle = (roomName) => (text(roomName) ? `Karaoke — ${roomName}` : 'Karaoke');
