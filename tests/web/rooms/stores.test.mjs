// The room rules without a page: commands and announcements of the composer, the mention
// test, the closed-frame list, reaction groups, banner paths and topic rights.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  announcementText, awayLine, commandText, isBannerPath, isJoinLeave, maySetTopic, mentionsName, newerId, noteClosed, playQuery,
  pruneClosed, reactionGroups,
} from '../../../web/js/native/rooms/roomsStore.js';

test('commands: slash texts lose their tags; "/play" in any case with or without a query', () => {
  const cases = [
    ['[b]/play[/b] [i]Song[/i]', '/play Song', 'Song'], ['/PLAY', '/PLAY', ''], ['/play   two  words ', '/play   two  words', 'two  words'],
    ['/player', '/player', null], ['[color=#ff0000]hi[/color]', '[color=#ff0000]hi[/color]', null], ['play', 'play', null],
  ];
  for (const [tagged, text, query] of cases) {
    assert.equal(commandText(tagged), text, tagged);
    assert.equal(playQuery(commandText(tagged)), query, tagged);
  }
});

test('announcements: "/post" and "!" texts, leading tags kept, lone marks and other texts refused', () => {
  const cases = [
    ['[color=#ff0000]!Hello[/color]', undefined, '[color=#ff0000]Hello[/color]'],
    ['[b][i]!x[/i][/b]', undefined, '[b][i]x[/i][/b]'],
    ['!', undefined, null], ['! ', undefined, null], ['!!', undefined, '!'],
    ['/post line one\nline two', undefined, 'line one\nline two'], ['/POST  spaced ', undefined, 'spaced'], ['/post', undefined, null],
    ['/postman', undefined, null], ['hello !', undefined, null], ['\u200B!zw', '\u200B!zw', 'zw'],
  ];
  for (const [text, visible, want] of cases) assert.equal(announcementText(text, visible), want, JSON.stringify(text));
});

test('mentions: "@name" then a word boundary, any case, the name taken literally', () => {
  const cases = [
    ['hi @Zed', 'zed', true], ['@ZED!', 'zed', true], ['@zedd', 'zed', false], ['zed', 'zed', false], ['@zed_x', 'zed', false],
    ['mail a@b.c', 'b.c', true], ['@bxc', 'b.c', false], ['@zé', 'z', false], ['', 'zed', false], ['@zed', '', false], [null, 'zed', false],
  ];
  for (const [text, name, want] of cases) assert.equal(mentionsName(text, name), want, `${text} / ${name}`);
});

test('closed frames: the last six stay; older ones go unless open again', () => {
  let list = [];
  for (const c of ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h']) list = noteClosed(list, c);
  assert.deepEqual(pruneClosed(list, () => false), { destroy: ['a', 'b'], keep: ['c', 'd', 'e', 'f', 'g', 'h'] });
  assert.deepEqual(pruneClosed(list, (c) => c === 'a'), { destroy: ['b'], keep: ['c', 'd', 'e', 'f', 'g', 'h'] });
  assert.deepEqual(noteClosed(['a', 'b', 'c'], 'a'), ['b', 'c', 'a'], 'closing again moves it to the end');
  assert.deepEqual(pruneClosed(['a'], () => false), { destroy: [], keep: ['a'] });
});

test('reaction groups: first-seen order, my own first and marked, at most twelve labels', () => {
  const many = Array.from({ length: 15 }, (_, i) => ({ emoji: 'x', user_id: i + 10, username: `n${i}` }));
  const [g] = reactionGroups([...many, { emoji: 'x', user_id: 1 }], 1, (id, name) => name.toUpperCase());
  assert.equal(g.count, 16);
  assert.equal(g.own, true);
  assert.deepEqual(g.reactors[0], ['You', null]);
  assert.deepEqual(g.reactors.at(-1), ['+4 more', null]);
  assert.equal(g.reactors.length, 13);
  assert.equal(g.aria, 'You, N0, N1, N2, N3, N4, N5, N6, N7, N8, N9, N10 +4 more reacted with x');
  const order = reactionGroups([{ emoji: 'b', user_id: 2 }, { emoji: 'a', user_id: 3 }, { emoji: 'b', user_id: 4 }], null, () => 'S');
  assert.deepEqual(order.map((x) => [x.emoji, x.count, x.own]), [['b', 2, false], ['a', 1, false]]);
  assert.deepEqual(reactionGroups([{ user_id: 1 }, { emoji: '' }, 'x', null], 1, () => ''), []);
  assert.deepEqual(reactionGroups([{ emoji: 'c', user_id: 9, subColor: 'red', roleColor: '#abc' }], 1, () => '')[0].reactors, [['Someone', '#abc']]);
});

test('banner paths, join and away lines, ids, topic rights', () => {
  for (const [v, want] of [['/uploads/a_b-1.png', true], ['/uploads/x.webp', true], ['/uploads/x.svg', false], ['/uploads/../x.png', false],
    ['https://e.test/uploads/x.png', false], ['/uploads/x.png?y', false], [7, false]]) assert.equal(isBannerPath(v), want, String(v));
  assert.equal(isJoinLeave('Ann joined the room.'), true);
  assert.equal(isJoinLeave('Ann joined the room'), false);
  assert.deepEqual(awayLine('💤 Ann is away from keyboard'), { icon: '💤', body: 'Ann is away from keyboard' });
  assert.equal(awayLine('💤 Ann sleeps'), null);
  assert.equal(newerId(5, '12'), 12);
  assert.equal(newerId(12, 5), 12);
  assert.equal(newerId(null, 'x'), null);
  const room = { created_by: 3 };
  const cases = [[{ id: 1, isAdmin: true }, [], false, true], [{ id: 3 }, [], false, true], [{ id: 4 }, [4], false, true],
    [{ id: 5 }, [], true, true], [{ id: 6 }, [4], false, false], [null, [], true, false]];
  for (const [user, enforcers, right, want] of cases) assert.equal(maySetTopic(user, room, enforcers, right), want, JSON.stringify(user));
});
