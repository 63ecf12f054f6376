// The create-account checks in node, for the lengths the fields' own limits keep a user from
// typing (a pasted or scripted value still meets them).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { availabilityFor, checkPassword, checkUsername, createPayload, errorTarget, searchResults } from '../../../web/js/native/admin/accessStore.js';

test('name and password checks at and beyond their bounds', () => {
  const names = [['x'.repeat(50), true, null], ['x'.repeat(51), false, 'Must be 50 characters or fewer.'], [' a b ✨ #1 ', true, null],
    ['a\u007fb', false, 'Control characters are not allowed.'], ['', false, 'Username is required.']];
  for (const [value, ok, hint] of names) {
    const r = checkUsername(value, true);
    assert.deepEqual([r.ok, r.hint && r.hint.text], [ok, hint], value);
  }
  const passwords = [['x'.repeat(7), false], ['x'.repeat(8), true], ['x'.repeat(128), true], ['x'.repeat(129), false], ['        ', true]];
  for (const [value, ok] of passwords) assert.equal(checkPassword(value, true).ok, ok, String(value.length));
});

test('answers for another text are dropped; the server\'s errors find their field', () => {
  assert.equal(availabilityFor({ username: 'ann', available: true }, 'anna'), null);
  assert.equal(availabilityFor('x', 'anna'), null);
  assert.equal(availabilityFor({ username: 'anna', available: 'yes' }, ' anna ').available, false);
  assert.equal(searchResults({ query: 'ab', users: [] }, 'abc'), null);
  assert.deepEqual(searchResults({ query: 'ab', users: [{ username: 'abe', invited: 1 }, null, { username: {} }] }, ' ab'), [{ name: 'abe', invited: false }]);
  assert.deepEqual(['Username is taken.', 'Password must be 8-128 characters.', 'Age must be…'].map(errorTarget), ['username', 'password', 'status']);
  assert.deepEqual(createPayload({ username: ' x ', password: ' p ', email: ' e ', age: ' 30 ' }), { username: 'x', password: ' p ', email: 'e', age: 30 });
  assert.equal(createPayload({ username: 'x', password: 'p', email: '', age: '' }).age, null);
});
