// The login history's rules, without the page: the names behind the user-name drop-down, most
// recent first, one entry per name whatever its case, at most 15.
export const LOGIN_HISTORY_MAX = 15;

export const sameName = (a, b) => String(a).toLowerCase() === String(b).toLowerCase();

// The stored text as a list of names; anything else reads as empty.
export function parseHistory(text) {
  try {
    const list = JSON.parse(text || '[]');
    return Array.isArray(list) ? list.filter((n) => typeof n === 'string' && n) : [];
  } catch {
    return [];
  }
}

// The name (as the server spells it) at the head.
export function withLogin(list, name) {
  return [name, ...list.filter((n) => !sameName(n, name))].slice(0, LOGIN_HISTORY_MAX);
}

export function withoutLogin(list, name) {
  return list.filter((n) => !sameName(n, name));
}

// The names a typed filter keeps (a part of the name, any case).
export function matchingNames(list, filter) {
  const f = String(filter || '').toLowerCase();
  return f ? list.filter((n) => n.toLowerCase().includes(f)) : list;
}
