// The games' cards in a room's messages: the hint's label and masked line, names coloured in
// one pass whatever they are called, Trivia Bot's bold stretches, escaping, and the list cap.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { gameRoom, mainWith, until, useGamesEnv, waitInPage } from './support.mjs';

const t = useGamesEnv();

const cards = (page, code) => page.evaluate((c) => [...document.querySelectorAll(`#room-float-messages-${c} .ntt-announcement-msg, #room-float-messages-${c} .trivia-announcement-msg`)]
  .map((el) => ({
    cls: el.className, text: el.textContent,
    names: [...el.querySelectorAll('.game-announce-name')].map((n) => [n.textContent, n.style.color]),
    bold: [...el.querySelectorAll('strong')].map((b) => b.textContent),
    label: el.querySelector('.ntt-hint-label')?.textContent ?? null, line: el.querySelector('.ntt-hint-text')?.textContent ?? null,
  })), code);

test('cards: the hint\'s two lines, tricky names coloured in one pass, bold answers, escaped text; the list keeps 120', async () => {
  const { code, who: [who] } = gameRoom(t, [{}]);
  const main = await mainWith(t, who, code);
  const post = (content, extra) => t.env.control.postMessage(code, who.user.id, content, { system: true, ...extra });
  const colours = { amp: '#ff0000', span: '#00aa00', 'a&b': '#0000ff', al: '#111111', alice: '#222222', 'x"y': 'red;background:url(x)' };
  post('Hint: _ _ _   _ _', { ntt_announcement: true, ntt_type: 'hint' });
  post('amp beat span & a&b; alice > al <b>x"y</b>', { ntt_announcement: true, ntt_type: 'win', ntt_score_colors: colours });
  post('🏆 Game over', { ntt_announcement: true, ntt_type: 'gameover', ntt_score_colors: 'nonsense' });
  post('✅ **alice** answered **<i>Tokyo</i>**! amp', { trivia_announcement: true, trivia_type: 'win', trivia_score_colors: { alice: '#abcdef', amp: '#123456' } });
  post('**Question 1/3** [Math] 2+2?', { trivia_announcement: true });
  await until(async () => (await cards(main.page, code)).length === 5, { what: 'the five cards' });
  const [hint, win, over, twin, question] = await cards(main.page, code);
  assert.deepEqual([hint.cls, hint.label, hint.line], ['ntt-announcement-msg hint', 'Hint', '_ _ _   _ _']);
  assert.equal(win.text, 'amp beat span & a&b; alice > al <b>x"y</b>', 'the text as sent');
  assert.deepEqual(win.names, [
    ['amp', 'rgb(255, 0, 0)'], ['span', 'rgb(0, 170, 0)'], ['a&b', 'rgb(0, 0, 255)'], ['alice', 'rgb(34, 34, 34)'], ['al', 'rgb(17, 17, 17)'],
  ], 'longest first, no name found inside markup, an unsafe colour left out');
  assert.deepEqual([over.cls, over.names], ['ntt-announcement-msg gameover', []]);
  assert.deepEqual([twin.cls, twin.bold, twin.names], ['trivia-announcement-msg win', ['alice', '<i>Tokyo</i>'], [['alice', 'rgb(171, 205, 239)'], ['amp', 'rgb(18, 52, 86)']]]);
  assert.deepEqual([question.cls, question.bold], ['trivia-announcement-msg question', ['Question 1/3']], 'a question when the type is missing');

  await main.page.evaluate((c) => {
    for (let i = 0; i < 130; i++) window.bramlyneCore.seams.call('showGameAnnouncement', c, { ntt_announcement: true, content: `line ${i}` });
  }, code);
  await waitInPage(main.page, (c) => document.getElementById(`room-float-messages-${c}`).children.length === 120, code);
  const texts = await main.page.evaluate((c) => [...document.getElementById(`room-float-messages-${c}`).children].map((e) => e.textContent), code);
  assert.deepEqual([texts[0], texts.at(-1)], ['line 10', 'line 129'], 'the oldest go');
});
