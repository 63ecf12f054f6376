// The ICE server list of the page, shared by every room's voice: fetched once per 10 minutes,
// one fetch at a time, three attempts when the server fails. A join waits for it at most 4 s;
// the fetch goes on for the connections made later.
import { PUBLIC_STUN_SERVERS, rest, sessionToken } from '../core/index.js';
import { readIceList } from './voiceStore.js';

export const ICE_TTL_MS = 600000;
export const ICE_JOIN_WAIT_MS = 4000;
const ATTEMPTS = 3;

const ice = { list: null, fetchedAt: 0, fetch: null };

const delay = (ms) => new Promise((r) => { setTimeout(r, ms); });

export const fallbackIceServers = () => PUBLIC_STUN_SERVERS.map((e) => ({ ...e }));
export const cachedIceServers = () => ice.list;
export const iceFetchedOnce = () => ice.fetchedAt > 0;

async function fetchList() {
  for (let n = 1; n <= ATTEMPTS; n++) {
    if (!sessionToken()) return;
    const res = await rest.apiGet('/api/ice-servers', { auth: true });
    if (res.ok && res.json) {
      const list = readIceList(res.data);
      if (list) {
        ice.list = list;
        ice.fetchedAt = Date.now();
      }
      return;
    }
    if (n < ATTEMPTS) await delay(500 * n);
  }
}

// Resolves with the list to use (the fetched one, else null) once the cache is fresh or the
// shared fetch settled.
export function refreshIceServers() {
  if (ice.fetchedAt && Date.now() - ice.fetchedAt < ICE_TTL_MS) return Promise.resolve(ice.list);
  if (!ice.fetch) {
    ice.fetch = fetchList().catch(() => {}).finally(() => {
      ice.fetch = null;
    });
  }
  return ice.fetch.then(() => ice.list);
}

// The same, but a join gives up waiting after the bound; the fetch is not cancelled.
export function iceServersForJoin() {
  let timer = null;
  const bound = new Promise((r) => { timer = setTimeout(() => r(ice.list), ICE_JOIN_WAIT_MS); });
  return Promise.race([refreshIceServers(), bound]).finally(() => clearTimeout(timer));
}
