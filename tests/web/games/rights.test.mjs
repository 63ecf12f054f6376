// Two members and a running Name That Tune game: the plain member who opened the panel gets no
// controls or approve buttons and their forged control is refused; the Game Master's approve
// button asks once and sends one award; the room windows' marks while the game runs and after.
// Who may host games decides Trivia's "Manage".
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  flushSocket, gameRoom, gameSent, HOST, mainWith, mark, openGame, SONGS, until, useGamesEnv, waitInPage,
} from './support.mjs';

const t = useGamesEnv();

// The room window's marks of a game.
const marks = (page, code) => page.evaluate((c) => {
  const $ = (n) => document.getElementById(`room-float-${n}-${c}`);
  const list = $('messages');
  return {
    label: $('music-label').textContent, upNext: $('music-upnext').textContent, embed: $('music-embed').style.display !== 'none',
    music: $('tb-ytmusic').classList.contains('disabled'), ntt: $('tb-ntt').disabled, nttTitle: $('tb-ntt').title,
    approve: list.querySelectorAll('.ntt-approve-btn').length, gm: list.classList.contains('ntt-gm-active'),
  };
}, code);

test('a plain member\'s panel closes when the game starts, no approve buttons, a forged skip refused; the Game Master awards once; all back at the end', async () => {
  const { code, who: [gm, plain], ids: [gmId, plainId] } = gameRoom(t, [HOST, {}]);
  const gmMain = await mainWith(t, gm, code);
  const plainMain = await mainWith(t, plain, code);
  const plainWin = await openGame(plainMain, 'ntt', code);
  await plainWin.page.click(`#room-ntt-genre-chips-${code} [data-genre="pop"]`);

  await gmMain.page.evaluate(([c, s]) => window.bramlyneCore.getSocket().emit('ntt-start', { code: c, ...s, winScore: 1, queue: [], genres: [] }), [code, SONGS[0]]);
  await plainMain.host.waitFor(() => plainMain.host.destroyed.includes(`ntt-${code}`), 'the plain member\'s game window closed');
  await waitInPage(plainMain.page, (c) => document.getElementById(`room-float-tb-ntt-${c}`).disabled, code);
  await plainMain.page.clock.runFor(200);
  let m = await marks(plainMain.page, code);
  assert.deepEqual(m, {
    label: '', upNext: '', embed: false, music: true, ntt: true,
    nttTitle: 'NTT game in progress — only the Game Master, kapitan, or moderators can access controls', approve: 0, gm: false,
  });

  const since = mark(t.env);
  await plainMain.page.evaluate((c) => window.bramlyneCore.getSocket().emit('ntt-skip', { code: c }), code);
  await flushSocket(t.env, plainMain.page, plainId);
  assert.equal(t.env.control.nttGame(code).currentSong.videoId, SONGS[0].videoId, 'the forged skip changed nothing');

  await plainMain.page.evaluate((c) => window.bramlyneCore.getSocket().emit('send-message', { code: c, content: 'is it velvet?' }), code);
  await waitInPage(gmMain.page, (c) => [...document.querySelectorAll(`#room-float-messages-${c} [data-msg-id]`)].some((r) => r.textContent.includes('is it velvet?')), code);
  await until(async () => {
    await gmMain.page.clock.runFor(100);
    return (await marks(gmMain.page, code)).approve > 0;
  }, { what: 'the Game Master\'s approve buttons' });
  assert.equal((await marks(gmMain.page, code)).gm, true);
  const row = gmMain.page.locator(`#room-float-messages-${code} [data-msg-id]`, { hasText: 'is it velvet?' });
  await row.hover();
  await row.locator('.ntt-approve-btn').click();
  await waitInPage(gmMain.page, () => document.getElementById('native-dialog').style.display === 'flex');
  const text = await gmMain.page.textContent('#native-dialog-text');
  assert.equal(text, `Award a point to ${plain.user.username}?\n\nThis will mark their message as the correct NTT answer for the current round.`);
  await gmMain.page.click('#native-dialog-ok');
  await until(() => !t.env.control.nttGame(code).active, { what: 'the award ending the game at win score 1' });
  await flushSocket(t.env, gmMain.page, gmId);
  assert.deepEqual(gameSent(t, gmId, since, ['ntt-manual-approve']).map(([, p]) => p), [{ code, userId: plainId, username: plain.user.username }]);

  await waitInPage(plainMain.page, (c) => !document.getElementById(`room-float-tb-ntt-${c}`).disabled, code);
  m = await marks(plainMain.page, code);
  assert.deepEqual([m.music, m.ntt, m.nttTitle, m.upNext], [false, false, 'Name That Tune — guess songs and win points', 'Up next: Nothing queued']);
  assert.equal((await marks(gmMain.page, code)).approve, 0, 'the buttons go with the game');
});

test('"Manage" shows for an administrator, from level 50 and for the room\'s creator; not at level 49', async () => {
  const cases = [
    [{ isAdmin: true }, false, true],
    [{ extra: { effectiveLevel: 50 } }, false, true],
    [{ extra: { effectiveLevel: 49 } }, false, false],
    [{}, true, true],
  ];
  for (const [fields, creator, shown] of cases) {
    const { code, who } = gameRoom(t, creator ? [fields] : [{}, fields]);
    const me = creator ? who[0] : who[1];
    const main = await mainWith(t, me, code);
    const win = await openGame(main, 'trivia', code);
    assert.equal(await win.page.evaluate((c) => !!document.getElementById(`room-trivia-manage-btn-${c}`), code), shown, JSON.stringify(fields));
    await main.close();
  }
});
