// Trivia Bot: the chip rule, the start fields as parsed, loading and its failure, the running
// question with its countdown on the page clock, scores, the end dialog, the toolbar mark, and
// the host's batches (list, upload, delete, reload, the template).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { flushSocket, gameRoom, gameSent, HOST, mainWith, mark, openGame, until, useGamesEnv, waitInPage } from './support.mjs';

const t = useGamesEnv();

async function triviaHost() {
  const room = gameRoom(t, [HOST]);
  const main = await mainWith(t, room.who[0], room.code);
  const win = await openGame(main, 'trivia', room.code);
  return { ...room, id: room.ids[0], main, win, page: win.page };
}

const view = (page, code) => page.evaluate((c) => {
  const $ = (n) => document.getElementById(`room-trivia-${n}-${c}`);
  const shown = (el) => !!el && el.style.display !== 'none';
  return {
    panel: ['setup', 'game', 'manage'].filter((p) => shown($(`${p}-panel`))).join(','),
    status: $('status').textContent,
    chips: [...$('cats').querySelectorAll('.trivia-cat-chip.active')].map((e) => e.dataset.cat),
    start: [$('start-btn').disabled, $('start-btn').textContent],
    meta: $('qmeta').textContent, question: $('qtext').textContent, hint: shown($('hint-row')) ? $('hint').textContent : null,
    progress: $('progress').style.width, timer: $('timer').textContent, urgent: $('timer').classList.contains('trivia-timer-urgent'),
    paused: shown($('paused-badge')), scores: [...$('score-list').children].map((r) => r.textContent),
    batches: [...$('batch-list').children].map((r) => r.textContent), upload: [$('upload-btn').disabled, $('upload-btn').textContent],
    status2: [$('upload-status').textContent, $('upload-status').className], label: $('file-label').textContent,
  };
}, code);
const shows = (page, code, probe, what) => until(async () => {
  const v = await view(page, code);
  return probe(v) ? v : null;
}, { what });

test('chips, the start as parsed, a failed loading, then the game and the end dialog; the question, countdown, pause and scores on the page clock', async () => {
  const { code, id, main, page } = await triviaHost();
  const chip = (cat) => page.click(`#room-trivia-cats-${code} [data-cat="${cat}"]`);
  await chip('math');
  assert.deepEqual((await view(page, code)).chips, ['math'], 'from all, only the clicked one');
  await chip('math');
  assert.equal((await view(page, code)).chips.length, 13, 'none left selects all');
  await chip('math');
  await chip('science');
  assert.deepEqual((await view(page, code)).chips, ['science', 'math']);

  t.env.control.setTriviaLoading(code, 'fail');
  const since = mark(t.env);
  await page.fill(`#room-trivia-count-${code}`, '');
  await page.fill(`#room-trivia-winscore-${code}`, '');
  await page.click(`#room-trivia-start-btn-${code}`);
  assert.deepEqual((await view(page, code)).start, [true, 'Loading questions…']);
  await shows(page, code, (v) => !v.start[0], 'the failed loading');
  assert.equal((await view(page, code)).start[1], '▶ Start Trivia');
  await flushSocket(t.env, main.page, id);
  assert.deepEqual(gameSent(t, id, since, ['trivia-start']).map(([, p]) => p), [{ code, categories: ['science', 'math'], questionCount: 10, winScore: 0 }]);

  await page.click(`#room-trivia-start-btn-${code}`);
  let v = await shows(page, code, (s) => s.panel === 'game', 'the game');
  assert.deepEqual([v.status, v.progress], ['Active', '0%']);
  assert.match(v.meta, /^(Science|Math) 1 \/ 3$/);
  await waitInPage(main.page, (c) => document.getElementById(`room-float-tb-trivia-${c}`).classList.contains('trivia-game-on'), code);

  await page.click(`#room-trivia-end-btn-${code}`);
  await waitInPage(page, () => document.getElementById('native-dialog').style.display === 'flex');
  assert.equal(await page.textContent('#native-dialog-text'), 'End the current trivia game?');
  await page.click('#native-dialog-ok');
  await shows(page, code, (s) => s.panel === 'setup' && s.status === 'Idle', 'the setup again');
  await waitInPage(main.page, (c) => !document.getElementById(`room-float-tb-trivia-${c}`).classList.contains('trivia-game-on'), code);

  // The countdown runs on the page's clock: states pushed with ends of its time.
  const now = await page.evaluate(() => Date.now());
  const state = (fields) => t.env.control.pushGameEvent(code, 'trivia-state', {
    channelCode: code, active: true, paused: false, roundEnd: now + 9200,
    currentQuestion: { question: '<b>Five?</b>', hint: 'Think hand', category: 'Math', questionIndex: 4, totalQuestions: 10 },
    scores: { 7: { username: 'ann', score: 1 }, 8: { username: 'bob', score: 2 } }, ...fields,
  });
  state();
  v = await shows(page, code, (s) => s.question === '<b>Five?</b>', 'the pushed question');
  assert.deepEqual([v.meta, v.progress, v.hint, v.timer, v.urgent], ['Math 5 / 10', '40%', 'Think hand', '10s', true]);
  assert.deepEqual(v.scores, ['🥇bob2 pts', '🥈ann1 pt']);
  await page.clock.runFor(1000);
  assert.equal((await view(page, code)).timer, '9s', 'whole seconds, rounded up');
  await page.clock.runFor(20000);
  assert.equal((await view(page, code)).timer, '0s', 'never below 0');
  state({ paused: true, roundEnd: null, currentQuestion: { question: 'Again', questionIndex: 99, totalQuestions: 3 } });
  v = await shows(page, code, (s) => s.paused, 'the paused state');
  assert.deepEqual([v.timer, v.urgent, v.status, v.progress], ['—', false, 'Paused', '0%'], 'an index out of range reads as none');

});

test('Manage: the empty list, upload with skipped rows and a refused file, delete after the dialog, reloads only while shown, the template', async () => {
  const { code, page, who: [who] } = await triviaHost();
  await page.click(`#room-trivia-manage-btn-${code}`);
  let v = await shows(page, code, (s) => s.batches[0] === 'No custom batches yet. Upload one below to get started.', 'the empty list');
  assert.deepEqual(v.upload, [true, 'Upload Batch'], 'no file, no upload');

  const csv = 'question,answers,hint,category\n"Two, plus two?","4;four",Small,Math\n,"x",,\n"No answers",,,\n';
  await page.setInputFiles(`#room-trivia-file-input-${code}`, { name: 'round.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
  v = await view(page, code);
  assert.deepEqual([v.label, v.upload[0]], ['round.csv', false]);
  await page.fill(`#room-trivia-batch-name-${code}`, 'Movie Night');
  await page.click(`#room-trivia-upload-btn-${code}`);
  v = await shows(page, code, (s) => s.status2[0] !== '' && s.batches.length === 1 && s.batches[0].startsWith('Movie Night'), 'the upload and the reloaded list');
  assert.deepEqual(v.status2, ['Uploaded 1 question (2 rows skipped)', 'trivia-upload-status success']);
  assert.match(v.batches[0], /^Movie Night1 question · /);
  assert.deepEqual([v.label, v.upload], ['Choose a .csv or .txt file…', [true, 'Upload Batch']]);

  await page.setInputFiles(`#room-trivia-file-input-${code}`, { name: 'empty.txt', mimeType: 'text/plain', buffer: Buffer.from('question,answers\n') });
  await page.click(`#room-trivia-upload-btn-${code}`);
  v = await shows(page, code, (s) => s.status2[1].includes('error'), 'the refusal');
  assert.deepEqual([v.status2[0], v.upload[0]], ['No valid questions found', false]);

  // A change made elsewhere reloads the shown list; after "Back" nothing reloads.
  const form = new FormData();
  form.append('file', new Blob(['question,answers\nQ,A\n']), 'other.csv');
  await fetch(`${t.env.chatOrigin}/api/rooms/${code}/trivia/batches`, { method: 'POST', body: form, headers: { Authorization: `Bearer ${who.token}` } });
  await shows(page, code, (s) => s.batches.length === 2, 'the list reloaded on the update');
  await page.click(`#room-trivia-batch-list-${code} .trivia-batch-row:first-child .trivia-batch-delete`);
  await waitInPage(page, () => document.getElementById('native-dialog').style.display === 'flex');
  assert.equal(await page.textContent('#native-dialog-title'), 'Delete Batch');
  await page.click('#native-dialog-ok');
  await shows(page, code, (s) => s.batches.length === 1 && s.batches[0].startsWith('other'), 'the batch deleted');

  await page.evaluate(() => {
    window.__saved = [];
    HTMLAnchorElement.prototype.click = function keep() {
      const a = this;
      window.__saved.push(fetch(a.href).then((r) => r.blob()).then(async (b) => ({ name: a.download, type: b.type, text: await b.text() })));
    };
  });
  await page.click(`#room-trivia-template-${code}`);
  const [saved] = await page.evaluate(() => Promise.all(window.__saved));
  assert.deepEqual(saved, {
    name: 'trivia-template.csv', type: 'text/csv',
    text: 'question,answers,hint,category\n"What is the capital of Japan?","Tokyo",Populated since 1457,Geography\n"Name two primary colors","red;blue;yellow",Think paint,General\n',
  });
});

test('Manage stays open through an idle state again and closes for a game that ends', async () => {
  const { code, main, page } = await triviaHost();
  await page.click(`#room-trivia-manage-btn-${code}`);
  await shows(page, code, (s) => s.panel === 'manage', 'the batch manager');
  const relayed = () => main.host.calls((e) => e.label === 'main' && e.args?.event === 'game-panel-event' && e.args.payload?.event === 'trivia-state').length;
  const push = async (state) => {
    const before = relayed();
    t.env.control.pushGameEvent(code, 'trivia-state', state);
    await main.host.waitFor(() => relayed() > before, 'the state relayed');
    await main.host.settle();
    return (await view(page, code)).panel;
  };
  const idle = { channelCode: code, active: false, scores: {} };
  assert.equal(await push(idle), 'manage', 'an idle state again');
  // A game that starts behind the manager, then ends: the setup.
  assert.equal(await push({ ...idle, active: true, currentQuestion: { question: 'Q?', questionIndex: 0, totalQuestions: 3 } }), 'manage', 'a game starting');
  assert.equal(await push(idle), 'setup', 'the game ended');
});
