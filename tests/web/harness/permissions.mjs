// The permission tables the host applies by window label, read from the same file the host
// embeds (config/permissions.json). Without that file nothing is granted.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const PERMISSIONS_FILE = path.join(root, 'config', 'permissions.json');

export function loadPermissionTables(file = PERMISSIONS_FILE) {
  try {
    const data = JSON.parse(fs.readFileSync(file, 'utf8'));
    return {
      capabilities: Array.isArray(data.capabilities) ? data.capabilities : [],
      openerScope: Array.isArray(data.openerScope) ? data.openerScope : [],
      hostEvents: Array.isArray(data.hostEvents) ? data.hostEvents : [],
      hostCommands: Array.isArray(data.hostCommands) ? data.hostCommands : [],
    };
  } catch {
    return { capabilities: [], openerScope: [], hostEvents: [], hostCommands: [] };
  }
}

// "*" matches any run of characters, everything else itself.
export function globMatch(glob, text) {
  const g = String(glob);
  const s = String(text);
  const parts = g.split('*');
  if (parts.length === 1) return g === s;
  if (!s.startsWith(parts[0])) return false;
  let pos = parts[0].length;
  for (let i = 1; i < parts.length - 1; i++) {
    const at = s.indexOf(parts[i], pos);
    if (at < 0) return false;
    pos = at + parts[i].length;
  }
  const last = parts[parts.length - 1];
  return s.length - last.length >= pos && s.endsWith(last);
}

export function capabilitiesFor(tables, label) {
  return tables.capabilities.filter((c) => Array.isArray(c.windows) && c.windows.some((g) => globMatch(g, label)));
}

export function isAllowed(tables, label, key) {
  return capabilitiesFor(tables, label).some(
    (c) => Array.isArray(c.permissions) && c.permissions.some((p) => globMatch(p, key)),
  );
}

// Scope entries are patterns, or objects {url: pattern}.
export function openerAllows(tables, url) {
  return tables.openerScope.some((p) => globMatch(typeof p === 'string' ? p : p && p.url, url));
}

// Events only the host sends: no page may emit them.
export function isHostEvent(tables, event) {
  return (tables.hostEvents || []).includes(event);
}

// Host commands by label, deny by default: only a grant naming the command and the label.
export function allowsHostCommand(tables, label, cmd) {
  return (tables.hostCommands || []).some(
    (d) => Array.isArray(d.commands) && d.commands.includes(cmd) && Array.isArray(d.windows) && d.windows.some((g) => globMatch(g, label)),
  );
}
