// Rights of the signed-in user, tested by the social features and by messaging and
// administration. Every predicate is false while nobody is signed in. Each takes an optional
// user record (tests, other windows' records); without one it asks for this window's user.
import { getCurrentUser } from './session.js';

function userOf(user) {
  const u = user === undefined ? getCurrentUser() : user;
  return u && typeof u === 'object' ? u : null;
}

function permissionNames(u) {
  const list = Array.isArray(u.permissions) ? u.permissions : [];
  const names = [];
  for (const p of list) {
    if (typeof p === 'string') names.push(p);
    else if (p && typeof p === 'object' && typeof p.name === 'string') names.push(p.name);
  }
  return names;
}

function level(u) {
  const n = Number(u.effectiveLevel);
  return Number.isFinite(n) ? n : 0;
}

export function isAdmin(user) {
  const u = userOf(user);
  return !!(u && u.isAdmin);
}

export function hasPermission(name, user) {
  const u = userOf(user);
  if (!u) return false;
  if (u.isAdmin) return true;
  return permissionNames(u).some((p) => p === '*' || p === name);
}

export function isDeveloper(user) {
  const u = userOf(user);
  return !!(u && u.isDev);
}

export function isStaff(user) {
  const u = userOf(user);
  return !!u && (!!u.isAdmin || !!u.isDev);
}

export function isModerator(user) {
  const u = userOf(user);
  return !!u && (!!u.isAdmin || level(u) >= 50);
}

export function mayViewAllMembers(user) {
  const u = userOf(user);
  return !!u && (!!u.isAdmin || level(u) >= 25 || hasPermission('view_all_members', u));
}

export function mayViewReports(user) {
  const u = userOf(user);
  if (!u) return false;
  if (typeof u.canViewReports === 'boolean') return u.canViewReports;
  return isStaff(u) || isModerator(u) || hasPermission('manage_reports', u);
}

export function mayCreateRooms(user) {
  const u = userOf(user);
  if (!u) return false;
  if (u.isAdmin) return true;
  return permissionNames(u).some((p) => p.startsWith('create_channel'));
}
