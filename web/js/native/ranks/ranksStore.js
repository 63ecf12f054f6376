// Patron ranks without the DOM: tiers, levels and bands from points, amounts in QZ, the
// rankings record and the leaderboard positions.
import { serverNumber } from '../core/index.js';

export const PATRON_TIERS = Object.freeze([
  { name: 'Premium', start: '#10b981', end: '#059669', glow: 'rgba(16,185,129,0.6)', stars: 1 },
  { name: 'VIP', start: '#f59e0b', end: '#d97706', glow: 'rgba(245,158,11,0.6)', stars: 2 },
  { name: 'Elite', start: '#8b5cf6', end: '#7c3aed', glow: 'rgba(139,92,246,0.6)', stars: 3 },
  { name: 'Legend', start: '#06b6d4', end: '#0891b2', glow: 'rgba(6,182,212,0.6)', stars: 4 },
  { name: 'Sovereign', start: '#ec4899', end: '#db2777', glow: 'rgba(236,72,153,0.6)', stars: 5 },
  { name: 'Champion', start: '#f97316', end: '#ea580c', glow: 'rgba(249,115,22,0.6)', stars: 5 },
  { name: 'Celestial', start: '#3b82f6', end: '#2563eb', glow: 'rgba(59,130,246,0.6)', stars: 5 },
  { name: 'Mythic', start: '#f4a261', end: '#e76f51', glow: 'rgba(244,162,97,0.6)', stars: 5 },
  { name: 'Apex', start: '#ef4444', end: '#b91c1c', glow: 'rgba(239,68,68,0.7)', stars: 5 },
].map(Object.freeze));

export const POSITION_COLOURS = Object.freeze([
  { start: '#f59e0b', end: '#d97706', glow: '#f59e0b' },
  { start: '#94a3b8', end: '#64748b', glow: '#94a3b8' },
  { start: '#cd7f32', end: '#a56520', glow: '#cd7f32' },
]);
const OTHER_POSITION = Object.freeze({ start: '#6366f1', end: '#6366f1', glow: '#6366f1' });

export const STAR_COLOURS = Object.freeze(['#fde68a', '#fca5a5', '#86efac', '#7dd3fc', '#f9a8d4', '#fdba74', '#c4b5fd', '#99f6e4']);
export const MEDALS = Object.freeze(['🥇', '🥈', '🥉']);

const POINTS_PER_LEVEL = 50000;
const num = (v) => {
  const n = serverNumber(v);
  return Number.isFinite(n) ? n : 0;
};
const isObject = (v) => !!v && typeof v === 'object' && !Array.isArray(v);

export function patronRank(points, deduction) {
  const p = Math.max(0, num(points) - num(deduction));
  const level = Math.floor(p / POINTS_PER_LEVEL);
  const tierIndex = Math.min(Math.floor(level / 100), PATRON_TIERS.length - 1);
  return {
    tier: PATRON_TIERS[tierIndex],
    tierIndex,
    level: (level % 100) + 1,
    progress: Math.floor(((p % POINTS_PER_LEVEL) / POINTS_PER_LEVEL) * 100),
  };
}

export function bandOfTier(tierIndex) {
  if (tierIndex <= 1) return 1;
  if (tierIndex <= 3) return 2;
  if (tierIndex <= 6) return 3;
  return 4;
}

const hasId = (u) => isObject(u) && Number.isFinite(serverNumber(u.id));
export const pointsOf = (u) => num(u.patronSpent) + num(u.patronReceived);

export function patronBand(user) {
  if (!hasId(user)) return null;
  const points = pointsOf(user);
  if (points <= 0) return null;
  const rank = patronRank(points, user.patronRankDeduction);
  return { ...rank, band: bandOfTier(rank.tierIndex) };
}

export function starColour(level) {
  const i = Math.min(Math.floor((Math.max(1, num(level)) - 1) / 12), STAR_COLOURS.length - 1);
  return STAR_COLOURS[i];
}

export function formatQzAmount(amount) {
  const n = Math.floor(num(amount) / 100);
  if (n >= 1000000) return `${(n / 1000000).toFixed(2)}M QZ`;
  if (n >= 1000) return `${(n / 1000).toFixed(1)}k QZ`;
  return `${n} QZ`;
}

export function positionColour(position) {
  return POSITION_COLOURS[position - 1] || OTHER_POSITION;
}

export function medalOf(position) {
  return MEDALS[position - 1] || `#${position}`;
}

// The rankings record kept: only entries that are objects; an absent record is an empty one.
export function readRankings(record) {
  const patrons = isObject(record) && Array.isArray(record.patrons) ? record.patrons.filter(isObject) : [];
  return { patrons };
}

export function positionsOf(rankings) {
  const map = new Map();
  rankings.patrons.forEach((p, i) => {
    const id = serverNumber(p.user_id);
    if (Number.isFinite(id) && !map.has(id)) map.set(id, i + 1);
  });
  return map;
}

// A leaderboard row's figures.
export function patronRow(entry, position) {
  const points = entry.rank_points !== undefined && entry.rank_points !== null ? entry.rank_points : entry.total_qz;
  const rank = patronRank(points, entry.rank_deduction);
  const name = [entry.display_name, entry.username].find((v) => typeof v === 'string' && v) || '?';
  return {
    position,
    medal: medalOf(position),
    top3: position <= 3,
    colour: positionColour(position),
    rank,
    name,
    total: `${formatQzAmount(entry.total_qz)} total`,
    split: `${formatQzAmount(entry.total_spent)} spent · ${formatQzAmount(entry.total_received)} received`,
  };
}

// The mini badge's figures: null without a numeric id, {placeholder} for no points.
export function miniBadge(user, positions) {
  if (!hasId(user)) return null;
  const points = pointsOf(user);
  if (points <= 0) return { placeholder: true };
  const rank = patronRank(points, user.patronRankDeduction);
  const position = positions instanceof Map ? positions.get(serverNumber(user.id)) : undefined;
  const title = `${rank.tier.name} Lv.${rank.level}${position ? ` · #${position} Patron` : ''}`;
  return { placeholder: false, rank, position: position || null, pulse: position === 1, title, star: starColour(rank.level) };
}

// Leaderboard avatars: corners by the shape the server stores.
export function leaderboardRadius(shape) {
  if (shape === 'square' || shape === 'rounded') return '6px';
  if (shape === 'hexagon' || shape === 'hex' || shape === 'squircle') return '30%';
  if (shape === 'diamond') return '4px';
  return '50%';
}
