// The dev server's room games over real sockets: who may start and control Name That Tune, a
// chat guess winning the round and the win score ending the game; Trivia Bot's start rules,
// chat answers, pause and resume on the server's clock; the batches over REST for hosts only.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { got, settle, socketFor, srv, useDevServer } from '../harness/devserver.mjs';

useDevServer();

const SONG = { videoId: 'bbbbbbbbbb1', title: 'Night Drive (Official Video)', channel: 'Synth Lane', thumbnail: '' };
const SONG2 = { videoId: 'bbbbbbbbbb2', title: 'Harbour Lights', channel: 'Dock', thumbnail: '' };
let n = 0;

// A room whose members have it open; the first created it.
async function gameRoom(users, room = {}) {
  n += 1;
  const who = users.map((fields, i) => srv.control.createUser({ username: `g${n}u${i}`, ...fields }));
  const code = `gr${n}`;
  srv.control.addRoom({ code, creator: who[0].user.id, members: who.map((w) => w.user.id), ...room });
  const socks = await Promise.all(who.map((w) => socketFor(w, { sessionId: `s-${w.user.id}` })));
  for (const s of socks) s.emit('request-online-users', { code });
  await settle(...socks);
  for (const s of socks) s.inbox.length = 0;
  return { code, who, socks, ids: who.map((w) => w.user.id) };
}
const last = (s, event) => got(s, event).at(-1);
const errors = (s) => got(s, 'error-msg');
const say = (s, code, content) => s.emit('send-message', { code, content });
const announcements = (code) => srv.control.messagesOf(code).filter((m) => m.ntt_announcement || m.trivia_announcement);

test('Name That Tune: who may start, controls by the Game Master and hosts only, a chat guess wins, the win score ends the game', async () => {
  const host = { extra: { effectiveLevel: 30 } };
  const { code, socks: [owner, gm, plain], ids: [, gmId, plainId] } = await gameRoom([{}, host, {}]);
  for (const [s, fields] of [[plain, {}], [gm, { videoId: 'short' }]]) {
    s.emit('ntt-start', { code, ...SONG, ...fields });
  }
  await settle(plain, gm);
  assert.equal(errors(plain).length, 1, 'level 0 may not start');
  assert.equal(errors(gm).length, 1, 'a start needs a song');
  gm.emit('ntt-start', { code, ...SONG, continuous: false, winScore: 2, queue: [SONG2], genres: ['pop'] });
  await settle(gm, owner, plain);
  assert.deepEqual(last(plain, 'ntt-active'), { channelCode: code, active: true, gameMasterId: gmId });
  assert.equal(last(plain, 'ntt-state').currentSong.videoId, SONG.videoId);
  assert.equal(srv.control.musicState(code).current.title, SONG.title, 'the song plays through the room music');

  plain.emit('ntt-skip', { code });
  plain.emit('ntt-manual-approve', { code, userId: plainId, username: 'x' });
  await settle(plain);
  assert.equal(errors(plain).length, 3, 'a plain member controls nothing');
  assert.equal(srv.control.nttGame(code).currentSong.videoId, SONG.videoId);

  say(gm, code, 'night drive');
  say(plain, code, 'NIGHT   drive!');
  await settle(gm, plain, owner);
  const win = last(owner, 'ntt-round-win');
  assert.deepEqual(win, { channelCode: code, scores: { [plainId]: { username: `g${n}u2`, score: 1 } }, continuous: false }, 'the Game Master guesses nothing');
  const card = announcements(code).find((m) => m.ntt_type === 'win');
  assert.equal(card.ntt_winner_id, plainId);
  assert.equal(srv.control.nttGame(code).currentSong.videoId, SONG2.videoId, 'the queue plays next');

  owner.emit('ntt-manual-approve', { code, userId: plainId, username: `g${n}u2` });
  await settle(owner, plain);
  assert.equal(last(plain, 'ntt-active').active, false, 'the win score ends the game; the creator may approve');
  assert.equal(announcements(code).at(-1).ntt_type, 'gameover');
});

test('Name That Tune\'s clock: a masked hint at 30 s, the 1-minute limit only while on, paused rounds wait, continuous play from the genres', async () => {
  const { code, socks: [gm, plain] } = await gameRoom([{ extra: { effectiveLevel: 30 } }, {}]);
  const bank = [
    { videoId: 'cccccccccc1', title: 'Rock One', channel: 'R', genre: 'rock' },
    { videoId: 'cccccccccc2', title: 'Pop One', channel: 'P', genre: 'pop' },
    { videoId: 'cccccccccc3', title: 'Pop Two', channel: 'P', genre: 'pop' },
  ];
  srv.control.setNttGenreSongs(bank);
  gm.emit('ntt-start', { code, ...SONG, continuous: true, timeLimitEnabled: false, winScore: 0, queue: [], genres: ['pop'] });
  await settle(gm, plain);
  assert.deepEqual(srv.control.nttTimers(code), { hint: 30000 }, 'no limit while the box is off');

  assert.equal(srv.control.runNttTimer(code, 'hint'), true);
  assert.equal(announcements(code).at(-1).content, 'Hint: _ _ _ _ _   _ _ _ _ _   ( _ _ _ _ _ _ _ _   _ _ _ _ _ )');
  assert.equal(announcements(code).at(-1).ntt_type, 'hint');

  gm.emit('ntt-toggle-time-limit', { code, timeLimitEnabled: true });
  await settle(gm);
  assert.deepEqual(srv.control.nttTimers(code), { hint: 30000, round: 60000 }, 'turning the limit on starts the minute');
  gm.emit('ntt-pause', { code });
  await settle(gm);
  assert.deepEqual(srv.control.nttTimers(code), {}, 'a paused round runs no clock');
  gm.emit('ntt-resume', { code });
  await settle(gm);

  // Unanswered rounds go on with the chosen genres, never a song twice; then the game ends.
  const played = [];
  for (let i = 0; i < 2; i++) {
    assert.equal(srv.control.runNttTimer(code, 'round'), true);
    assert.match(announcements(code).at(-1).content, /^⏱ Nobody got it\. The song was /);
    played.push(srv.control.nttGame(code).currentSong.videoId);
  }
  await settle(gm, plain);
  assert.equal(last(plain, 'ntt-state').currentSong.videoId, played[1], 'the room hears of each new round');
  assert.deepEqual(played.sort(), ['cccccccccc2', 'cccccccccc3']);

  gm.emit('ntt-toggle-continuous', { code, continuous: false });
  await settle(gm);
  srv.control.runNttTimer(code, 'round');
  await settle(gm, plain);
  assert.equal(srv.control.nttGame(code).active, false, 'no queue and no continuous play: the last round ends the game');
  assert.equal(announcements(code).at(-1).ntt_type, 'gameover');
  assert.deepEqual(srv.control.nttTimers(code), {});
});

test('Trivia Bot: start rules, loading and its failure, chat answers, pause and resume keep the time left', async () => {
  const { code, socks: [owner, plain], ids: [ownerId] } = await gameRoom([{ extra: { effectiveLevel: 30 } }, {}]);
  const bad = [
    { categories: [], questionCount: 10, winScore: 0 },
    { categories: ['nonsense'], questionCount: 10, winScore: 0 },
    { categories: ['math'], questionCount: 2, winScore: 0 },
    { categories: ['math'], questionCount: 201, winScore: 0 },
    { categories: ['math'], questionCount: 10, winScore: 51 },
    { categories: ['math'], questionCount: '10', winScore: 0 },
  ];
  for (const p of bad) owner.emit('trivia-start', { code, ...p });
  plain.emit('trivia-start', { code, categories: ['math'], questionCount: 10, winScore: 0 });
  await settle(owner, plain);
  assert.equal(got(owner, 'trivia-load-error').length, bad.length);
  assert.equal(got(plain, 'trivia-load-error').length, 1, 'a plain member may not start');

  srv.control.setTriviaLoading(code, 'fail');
  owner.emit('trivia-start', { code, categories: ['math'], questionCount: 3, winScore: 0 });
  await settle(owner, plain);
  assert.equal(got(plain, 'trivia-loading').length, 1);
  assert.equal(got(plain, 'trivia-load-error').length, 2, 'the failed loading reaches the room');

  owner.emit('trivia-start', { code, categories: ['math', 'geography'], questionCount: 3, winScore: 0 });
  await settle(owner, plain);
  await settle(owner, plain);
  const state = last(plain, 'trivia-state');
  assert.equal(state.active, true);
  assert.deepEqual({ ...state.currentQuestion, question: undefined, category: undefined }, { question: undefined, category: undefined, hint: '', questionIndex: 0, totalQuestions: 3 });
  assert.ok(state.roundEnd - Date.now() > 115000 && state.roundEnd - Date.now() <= 120000, 'two minutes on the server clock');

  const q = srv.control.triviaGame(code).questions[0];
  say(plain, code, `  ${q.answers.at(-1).toUpperCase()} `);
  await settle(plain, owner);
  assert.deepEqual(Object.values(last(owner, 'trivia-state').scores), [{ username: `g${n}u1`, score: 1 }], 'case and spaces aside');
  assert.equal(last(owner, 'trivia-state').currentQuestion.questionIndex, 1);

  plain.emit('trivia-pause', { code });
  owner.emit('trivia-pause', { code });
  await settle(plain, owner);
  assert.equal(errors(plain).length, 2, 'only the starter or a host controls');
  const paused = last(plain, 'trivia-state');
  assert.deepEqual([paused.paused, paused.roundEnd], [true, null]);
  owner.emit('trivia-resume', { code });
  owner.emit('trivia-skip', { code });
  owner.emit('trivia-end', { code });
  await settle(owner, plain);
  assert.equal(last(plain, 'trivia-active').active, false);
  assert.equal(srv.control.triviaGame(code).starterId, ownerId);
});

async function upload(token, code, name, body, batchName) {
  const form = new FormData();
  form.append('file', new Blob([body], { type: 'text/csv' }), name);
  if (batchName) form.append('name', batchName);
  const res = await fetch(`${srv.chatOrigin}/api/rooms/${encodeURIComponent(code)}/trivia/batches`, { method: 'POST', body: form, headers: { Authorization: `Bearer ${token}` } });
  return { status: res.status, body: await res.json() };
}

test('batches: hosts only, quoted fields and ";" answers, skipped rows, own deletes, the update event', async () => {
  const { code, who: [owner, plain, other], socks: [ownerSock] } = await gameRoom([{}, {}, { extra: { effectiveLevel: 50 } }]);
  const csv = 'question,answers,hint,category\n"What is 2, plus 2?","4;four",Small,Math\n,"no question",,\n"Only a question",,,\n';
  assert.equal((await upload(plain.token, code, 'q.csv', csv)).status, 403, 'a plain member may not upload');
  assert.equal((await upload(owner.token, code, 'q.pdf', csv)).status, 400);
  assert.deepEqual((await upload(owner.token, code, 'q.csv', 'nothing,here\nx,y\n')).body, { error: 'The header row must name question and answers' });
  const ok = await upload(owner.token, code, 'q.csv', csv, '  Round 1 ');
  assert.equal(ok.status, 200);
  assert.deepEqual({ inserted: ok.body.inserted, skipped: ok.body.errors.length }, { inserted: 1, skipped: 2 });
  assert.deepEqual(srv.control.batchesOf(owner.user.id, code).map((b) => [b.name, b.questions[0]]), [['Round 1', { question: 'What is 2, plus 2?', answers: ['4', 'four'], hint: 'Small', category: 'Math' }]]);
  await settle(ownerSock);
  assert.equal(got(ownerSock, 'room-trivia-batches-updated').length, 1);

  const list = async (token) => (await fetch(`${srv.chatOrigin}/api/rooms/${code}/trivia/batches`, { headers: { Authorization: `Bearer ${token}` } }));
  assert.equal((await list(plain.token)).status, 403);
  const mine = (await (await list(owner.token)).json()).batches;
  assert.deepEqual(mine.map((b) => [b.name, b.questionCount]), [['Round 1', 1]]);
  assert.deepEqual((await (await list(other.token)).json()).batches, [], 'each host sees their own');
  const del = (token) => fetch(`${srv.chatOrigin}/api/rooms/${code}/trivia/batches/${mine[0].id}`, { method: 'DELETE', headers: { Authorization: `Bearer ${token}` } });
  assert.equal((await del(other.token)).status, 404, 'not their batch');
  assert.equal((await del(owner.token)).status, 200);
  assert.deepEqual(srv.control.batchesOf(owner.user.id, code), []);
});
