// Message highlights in real pages against the dev server: the tiers' colours on the document
// root (only usable ids and colours), a drawn message following its tier's new colour, and
// "user-highlight-updated" marking and unmarking one member's room and DM messages, setting
// the user's own plan and running the rooms' hook; ids that are no member's change nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { defaultCatalog } from '../../../devserver/features/economy/catalog.mjs';
import { mainOf, openDmFrom, pair, useLobbyEnv, waitInPage } from '../dm/support.mjs';
import { openInMain, uniq } from '../rooms/support.mjs';

const t = useLobbyEnv();
let s = null;

// A's main window with A's room (messages of A, B, C and D, D's with a plan of its own) and
// A's DM window with B; one set for the file.
async function setup() {
  if (s) return s;
  const p = pair(t);
  const [c, d] = [t.env.control.createUser({}), t.env.control.createUser({})];
  const room = uniq('hl');
  t.env.control.addRoom({ name: 'Highlights', creator: p.a.user.id, members: [], code: room });
  for (const [who, text] of [[p.b, 'from b'], [c, 'from c'], [p.a, 'from a']]) t.env.control.seedMessages(room, who.user.id, [text]);
  t.env.control.seedMessages(room, d.user.id, [{ content: 'rose d', highlightTier: 'rose' }]);
  t.env.control.seedMessages(p.code, p.b.user.id, ['dm from b']);
  t.env.control.seedMessages(p.code, p.a.user.id, ['dm from a']);
  const main = await mainOf(t, p.a, { forFile: true });
  await openInMain(main.page, room);
  const dm = await openDmFrom(t, main, p.code);
  s = { ...p, room, main, dm, ids: { a: p.a.user.id, b: p.b.user.id, c: c.user.id } };
  return s;
}

const rootColours = (page, names) => page.evaluate((n) => n.map((x) => document.documentElement.style.getPropertyValue(x)), names);
const roomMsgs = (id) => `#room-float-messages-${s.room} .message[data-user-id="${id}"]`;
const dmMsgs = (id) => `#dm-float-messages-${s.code} .dm-float-msg-wrap[data-user-id="${id}"]`;
// Each matching message's tier when it carries all the markers, else null.
const marks = (page, selector) => page.evaluate((sel) => [...document.querySelectorAll(sel)].map((el) => {
  const on = el.classList.contains('premium-highlight');
  const value = el.style.getPropertyValue('--premium-highlight');
  return on && value === `var(--hl--${el.dataset.hlTier}, #F5B301)` ? el.dataset.hlTier : on || value || el.dataset.hlTier ? 'partial' : null;
}), selector);

test('root colours for usable tiers only; a drawn message follows its tier\'s new colour', async () => {
  const { main, room } = await setup();
  await waitInPage(main.page, () => document.documentElement.style.getPropertyValue('--hl--rose') !== '');
  assert.deepEqual(await rootColours(main.page, ['--hl--sun', '--hl--rose', '--premium-highlight']), ['#f5b301', '#e91e63', '#f5b301']);
  const roseDrawn = () => main.page.evaluate((c) => {
    const el = [...document.querySelectorAll(`#room-float-messages-${c} .message`)].find((e) => e.textContent.includes('rose d'));
    return [el.dataset.hlTier, getComputedStyle(el).getPropertyValue('--premium-highlight').trim()];
  }, room);
  assert.deepEqual(await roseDrawn(), ['rose', '#e91e63']);

  t.env.control.setCatalog({
    highlight: [
      { id: 'sun', color: '#abc' }, { id: 'rose', color: '#00ff0080' }, { id: 'bad id', color: '#123456' }, { id: 'nocolour' },
      { id: 'evil', color: 'red;color:blue' }, { id: 'five', color: '#12345' }, { color: '#654321' },
    ],
  });
  await waitInPage(main.page, () => document.documentElement.style.getPropertyValue('--hl--rose') === '#00ff00');
  assert.deepEqual(await rootColours(main.page, ['--hl--sun', '--premium-highlight']), ['#aabbcc', '#aabbcc']);
  assert.deepEqual(await roseDrawn(), ['rose', '#00ff00'], 'the message itself was not touched');
  const named = await main.page.evaluate(() => [...document.documentElement.style].filter((n) => n.startsWith('--hl--')).sort());
  assert.deepEqual(named, ['--hl--rose', '--hl--sun']);
  t.env.control.setCatalog(defaultCatalog(), { replace: true, silent: true });
});

test('"user-highlight-updated" marks and unmarks that member\'s room and DM messages, sets the own plan and runs the hook', async () => {
  const { main, dm, room, ids } = await setup();
  await main.page.evaluate(() => {
    window.__highlights = [];
    window.bramlyneCore.seams.addHook('highlightChanged', (userId, tier) => window.__highlights.push([userId, tier]));
  });
  // No member's id: nothing happens (the later valid event proves these were handled first).
  for (const userId of [0, 'abc', -4, null]) t.env.control.emitToAll('user-highlight-updated', { userId, tier: 'rose' });
  t.env.control.setHighlightTier(ids.b, 'rose');
  await waitInPage(main.page, (sel) => document.querySelector(sel)?.classList.contains('premium-highlight'), roomMsgs(ids.b));
  assert.deepEqual(await main.page.evaluate(() => window.__highlights), [[ids.b, 'rose']]);
  const seen = async () => ({
    roomB: await marks(main.page, roomMsgs(ids.b)), roomC: await marks(main.page, roomMsgs(ids.c)), roomA: await marks(main.page, roomMsgs(ids.a)),
    dmB: await marks(dm.page, dmMsgs(ids.b)), dmA: await marks(dm.page, dmMsgs(ids.a)),
  });
  await waitInPage(dm.page, (sel) => document.querySelector(sel)?.classList.contains('premium-highlight'), dmMsgs(ids.b));
  assert.deepEqual(await seen(), { roomB: ['rose'], roomC: [null], roomA: [null], dmB: ['rose'], dmA: [null] });

  // The user's own plan: the user record, the room's member entry, and a message drawn later.
  t.env.control.setHighlightTier(ids.a, 'sun');
  await waitInPage(main.page, () => window.bramlyneCore.getCurrentUser().highlightTier === 'sun');
  assert.equal(await main.page.evaluate(([c, id]) => window.bramlyneCore.seams.call('findRoomMember', c, id)?.highlightTier, [room, ids.a]), 'sun');
  assert.deepEqual(await marks(main.page, roomMsgs(ids.a)), ['sun']);
  t.env.control.postMessage(room, ids.a, 'after the plan');
  await waitInPage(main.page, (sel) => document.querySelectorAll(sel).length === 2, roomMsgs(ids.a));
  assert.deepEqual(await marks(main.page, roomMsgs(ids.a)), ['sun', 'sun']);

  // The plan ends (tier null): every marker goes.
  t.env.control.setHighlightTier(ids.b, null);
  await waitInPage(main.page, (sel) => !document.querySelector(`${sel}.premium-highlight`), roomMsgs(ids.b));
  await waitInPage(dm.page, (sel) => !document.querySelector(`${sel}.premium-highlight`), dmMsgs(ids.b));
  assert.deepEqual(await seen(), { roomB: [null], roomC: [null], roomA: ['sun', 'sun'], dmB: [null], dmA: ['sun'] });
  assert.deepEqual(await main.page.evaluate(() => window.__highlights), [[ids.b, 'rose'], [ids.a, 'sun'], [ids.b, null]]);
  assert.deepEqual([main.win.errors, dm.errors], [[], []], 'nothing thrown');
});
