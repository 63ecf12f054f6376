// Trivia Bot without the page: the categories and the chip rule, the start fields as parsed,
// the state as received, the countdown's text, progress, upload and batch texts, the template.
import { serverText } from '../core/index.js';
import { readScores } from './nttStore.js';

export const CATEGORIES = [
  ['general', 'General'], ['science', 'Science'], ['history', 'History'], ['geography', 'Geography'], ['entertainment', 'Entertainment'],
  ['sports', 'Sports'], ['technology', 'Technology'], ['philippines', 'Philippines'], ['math', 'Math'], ['definition', 'Definition'],
  ['scramble', 'Scramble'], ['wordplay', 'Word Play'], ['custom', 'My Trivia'],
];
export const URGENT_SECONDS = 10;
export const TEMPLATE_NAME = 'trivia-template.csv';
export const TEMPLATE_TYPE = 'text/csv';
export const TEMPLATE = 'question,answers,hint,category\n'
  + '"What is the capital of Japan?","Tokyo",Populated since 1457,Geography\n'
  + '"Name two primary colors","red;blue;yellow",Think paint,General\n';

const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const ALL = CATEGORIES.map(([v]) => v);

// A chip click: from all selected only the clicked one stays; else it toggles, and none left
// selects all again.
export function clickCategory(selected, value) {
  if (!ALL.includes(value)) return new Set(selected);
  if (ALL.every((v) => selected.has(v))) return new Set([value]);
  const next = new Set(selected);
  if (next.has(value)) next.delete(value);
  else next.add(value);
  return next.size ? next : new Set(ALL);
}
export const allCategories = () => new Set(ALL);

const intOr = (text, fallback) => {
  const n = Number.parseInt(String(text ?? ''), 10);
  return Number.isFinite(n) ? n : fallback;
};
export function startPayload(code, selected, countText, winText) {
  return { code, categories: ALL.filter((v) => selected.has(v)), questionCount: intOr(countText, 10), winScore: intOr(winText, 0) };
}

// "trivia-state" as kept: a question only with its index inside the total.
export function readTriviaState(p) {
  const o = isObj(p) ? p : {};
  const q = isObj(o.currentQuestion) ? o.currentQuestion : null;
  const index = q ? Number(q.questionIndex) : NaN;
  const total = q ? Number(q.totalQuestions) : NaN;
  const fits = Number.isInteger(index) && Number.isInteger(total) && total > 0 && index >= 0 && index < total;
  const end = Number(o.roundEnd);
  return {
    active: o.active === true, paused: o.paused === true, scores: readScores(o.scores),
    roundEnd: o.roundEnd !== null && o.roundEnd !== undefined && Number.isFinite(end) ? end : null,
    currentQuestion: q ? {
      question: serverText(q.question), hint: serverText(q.hint), category: serverText(q.category),
      questionIndex: fits ? index : null, totalQuestions: fits ? total : null,
    } : null,
  };
}

export function progressPercent(q) {
  return q && q.totalQuestions ? (q.questionIndex / q.totalQuestions) * 100 : 0;
}
export const questionNumber = (q) => (q && q.totalQuestions ? `${q.questionIndex + 1} / ${q.totalQuestions}` : '');

// The countdown at `now`: {text, urgent, done}; paused or without an end it reads "—".
export function countdown(state, now) {
  if (!state || state.paused || state.roundEnd === null) return { text: '—', urgent: false, done: true };
  const left = Math.max(0, Math.ceil((state.roundEnd - now) / 1000));
  return { text: `${left}s`, urgent: left <= URGENT_SECONDS, done: left === 0 };
}

const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;
// An upload's answer as the status line shows it: {text, ok}.
export function uploadResult(ok, body) {
  const b = isObj(body) ? body : {};
  if (!ok) return { text: serverText(b.error) || 'Upload failed', ok: false };
  const inserted = Number(b.inserted);
  if (!Number.isInteger(inserted) || inserted < 0) return { text: 'Upload failed', ok: false };
  const skipped = Array.isArray(b.errors) ? b.errors.length : 0;
  return { text: `Uploaded ${plural(inserted, 'question', 'questions')}${skipped ? ` (${plural(skipped, 'row', 'rows')} skipped)` : ''}`, ok: true };
}

// A batch row's line: "{n} questions" and " · " with its local date.
export function batchLine(batch) {
  const n = Number(batch.questionCount);
  let line = plural(Number.isFinite(n) ? n : 0, 'question', 'questions');
  const at = typeof batch.createdAt === 'string' && batch.createdAt ? new Date(batch.createdAt) : null;
  if (at && !Number.isNaN(at.getTime())) line += ` · ${at.toLocaleDateString()}`;
  return line;
}
export const readBatches = (body) => (isObj(body) && Array.isArray(body.batches) ? body.batches.filter(isObj) : [])
  .map((b) => ({ id: b.id, name: serverText(b.name) || 'Untitled', questionCount: b.questionCount, createdAt: b.createdAt }))
  .filter((b) => (typeof b.id === 'number' && Number.isFinite(b.id)) || (typeof b.id === 'string' && b.id !== ''));
