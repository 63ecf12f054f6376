// The streams' rules without a page: who may share a screen from the toolbar, whose stream the
// viewer window shows, read from the stored user record each time, and the stored volumes as
// other windows left them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mayShareScreen } from '../../../web/js/native/streams/streamsStore.js';
import { isOwnStream, volumeOf, withVolume } from '../../../web/js/native/streams/viewerStore.js';

test('screen sharing: an administrator, level 30 or one of the fixed screen-share tiers', () => {
  const cases = [
    // user, subscription, may share
    [{ isAdmin: true, effectiveLevel: 0 }, null, true],
    [{ effectiveLevel: 30 }, null, true],
    [{ effectiveLevel: '30' }, null, true],
    [{ effectiveLevel: 29 }, null, false],
    [{ effectiveLevel: '30x' }, null, false],
    [{}, { tier: 'legend' }, true],
    [{}, { tier: 'apex' }, true],
    [{}, { tier: 'gold' }, false],
    [{}, { tier: ['legend'] }, false],
    [{}, 'legend', false],
    [null, { tier: 'legend' }, false],
  ];
  for (const [user, sub, want] of cases) assert.equal(mayShareScreen(user, sub), want, JSON.stringify([user, sub]));
});

test('own stream: only a readable record whose id is the target', () => {
  const cases = [
    // stored record text, target from the query, own
    ['{"id":5,"username":"ann"}', '5', true],
    ['{"id":"5"}', 5, true],
    ['{"id":5}', '6', false],
    ['{"id":5}', 'abc', false],
    ['{"id":5}', null, false],
    ['{"username":"ann"}', '5', false],
    ['{"id":null}', '0', false],
    ['{"id":5', '5', false],
    ['[5]', '5', false],
    ['null', '5', false],
    ['', '5', false],
    [null, '5', false],
  ];
  for (const [text, target, own] of cases) assert.equal(isOwnStream(text, target), own, `${text} / ${target}`);
});

test('storing a volume keeps the other members\' entries and drops a map that does not read', () => {
  const cases = [
    // stored text, stored after setting member 5 to 40
    [null, { 5: 40 }],
    ['{"7":10,"5":90}', { 7: 10, 5: 40 }],
    ['not json', { 5: 40 }],
    ['[1,2]', { 5: 40 }],
  ];
  for (const [before, after] of cases) {
    const text = withVolume(before, 5, 40);
    assert.deepEqual(JSON.parse(text), after, String(before));
    assert.equal(volumeOf(text, 5), 40);
    assert.equal(volumeOf(text, 8), 100, 'a member without an entry');
  }
});
