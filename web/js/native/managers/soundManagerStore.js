// The sound manager's rules without DOM: which answers are a list, which sounds were uploaded
// (and may be deleted), and the texts of its states.

export const UPLOADED_PREFIX = '/uploads/';

// The sounds of an answer: a JSON answer's `sounds` entries that have a name and an address;
// an error answer (or one without a list) reads as none. Null when the answer is no JSON.
export function soundsOf(res) {
  if (!res || !res.json || res.status === 0) return null;
  const list = res.data && Array.isArray(res.data.sounds) ? res.data.sounds : [];
  return list.filter((s) => s && typeof s === 'object' && typeof s.name === 'string' && s.name && typeof s.url === 'string' && s.url)
    .map((s) => ({ name: s.name, url: s.url, uploaded: s.url.startsWith(UPLOADED_PREFIX) }));
}

export const deleteQuestion = (name) => `Delete "${name}"?`;

// The upload's outcome from the REST answer: {ok} or {error}.
export function uploadOutcome(res) {
  if (!res || res.status === 0 || !res.json) return { error: 'Network error.' };
  if (!res.ok) return { error: res.data && typeof res.data.error === 'string' && res.data.error ? res.data.error : 'Upload failed.' };
  return { ok: true };
}
