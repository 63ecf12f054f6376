// A member's own restrictions in a room from the room's entries ({user_id, voice_disabled,
// text_disabled, camera_disabled}, any true value restricting). No DOM.
const truthy = (v) => v === true || v === 1 || v === '1' || v === 'true';

export function restrictionOfMine(entries, userId) {
  const out = { voice: false, text: false, camera: false };
  const id = Number(userId);
  if (!Array.isArray(entries) || userId === null || userId === undefined || !Number.isFinite(id)) return out;
  const row = entries.find((e) => e && typeof e === 'object' && Number(e.user_id ?? e.userId) === id);
  if (!row) return out;
  for (const kind of Object.keys(out)) out[kind] = truthy(row[`${kind}_disabled`]) || truthy(row[kind]);
  return out;
}
