// Small text and colour helpers used everywhere markup is built.

const HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

// Text safe as element content and inside a quoted attribute value.
export function escapeHtml(value) {
  if (value === null || value === undefined) return '';
  return String(value).replace(/[&<>"']/g, (c) => HTML_ESCAPES[c]);
}

const HEX_COLOR = /^#[0-9a-fA-F]{3,8}$/;

// A "#" and 3 to 8 hex digits, else null. Every colour from the server or a user passes here
// before it reaches a style.
export function safeHexColor(value) {
  return typeof value === 'string' && HEX_COLOR.test(value) ? value : null;
}

export function userNameColor(user) {
  if (!user) return 'var(--text-muted)';
  return safeHexColor(user.subColor)
    || safeHexColor(user.role && user.role.color)
    || 'var(--text-muted)';
}

const EFFECT_NAME = /^[A-Za-z0-9_-]+$/;

// " un-fx <effect>" for a user whose role carries a name effect, else "".
export function nameEffectClass(user) {
  const effect = user && user.role && user.role.text_effect;
  return typeof effect === 'string' && EFFECT_NAME.test(effect) ? ` un-fx ${effect}` : '';
}
