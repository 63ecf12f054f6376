// The one module that talks REST to the chat server. Every call goes to apiUrl of its /api/
// path; the result never throws: {ok, status, data, json, error}.
import { apiUrl } from './server.js';
import { sessionToken } from './session.js';

// opts: method, body (object → JSON), auth (true: bearer token from the session; a text: that
// token), headers, cache (fetch cache mode), signal, timeoutMs.
export async function apiRequest(path, opts = {}) {
  const headers = { Accept: 'application/json', ...(opts.headers || {}) };
  const token = opts.auth === true ? sessionToken() : typeof opts.auth === 'string' ? opts.auth : '';
  if (token) headers.Authorization = `Bearer ${token}`;
  let body;
  if (opts.body !== undefined) {
    if (typeof FormData !== 'undefined' && opts.body instanceof FormData) {
      body = opts.body;
    } else {
      headers['Content-Type'] = 'application/json';
      body = JSON.stringify(opts.body);
    }
  }
  let timer = null;
  let signal = opts.signal;
  if (opts.timeoutMs && typeof AbortController !== 'undefined') {
    const ctl = new AbortController();
    timer = setTimeout(() => ctl.abort(), opts.timeoutMs);
    if (signal) signal.addEventListener('abort', () => ctl.abort(), { once: true });
    signal = ctl.signal;
  }
  try {
    const res = await fetch(apiUrl(path), {
      method: opts.method || (body !== undefined ? 'POST' : 'GET'),
      headers,
      body,
      cache: opts.cache || 'default',
      signal,
    });
    const text = await res.text();
    let data = null;
    let json = false;
    try {
      data = text ? JSON.parse(text) : null;
      json = !!text;
    } catch {
      data = null;
    }
    return { ok: res.ok, status: res.status, data, json, error: res.ok ? null : errorText(data, res.status) };
  } catch (err) {
    return { ok: false, status: 0, data: null, json: false, error: err && err.name === 'AbortError' ? 'Request timed out' : 'Network error' };
  } finally {
    if (timer) clearTimeout(timer);
  }
}

function errorText(data, status) {
  if (data && typeof data === 'object') {
    if (typeof data.error === 'string' && data.error) return data.error;
    if (typeof data.message === 'string' && data.message) return data.message;
  }
  return `Request failed (${status})`;
}

export const apiGet = (path, opts = {}) => apiRequest(path, { ...opts, method: 'GET' });
export const apiPost = (path, body, opts = {}) => apiRequest(path, { ...opts, method: 'POST', body });
