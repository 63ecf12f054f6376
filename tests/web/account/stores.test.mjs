// The account feature's rules without a page: registration checks and the login history.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  AGE_HIGH_TEXT, AGE_LOW_TEXT, MISMATCH_TEXT, USERNAME_RULE_TEXT, ageError, registrationError, usernameShapeError,
} from '../../../web/js/native/account/registerStore.js';
import {
  LOGIN_HISTORY_MAX, matchingNames, parseHistory, withLogin, withoutLogin,
} from '../../../web/js/native/account/savedAccountsStore.js';

const filled = { username: 'alice_1', email: 'a@example.com', age: '30', password: 'password1', confirm: 'password1' };

test('registrationError: the first failing rule, field by field', () => {
  const cases = [
    [{}, null],
    [{ username: '' }, ['reg-username', 'Username is required.']],
    [{ username: 'abcd' }, ['reg-username', 'Username must be at least 5 characters.']],
    [{ username: 'a'.repeat(27) }, ['reg-username', 'Username must be 26 characters or fewer.']],
    [{ username: '_alice' }, ['reg-username', USERNAME_RULE_TEXT]],
    [{ username: 'Alice1' }, ['reg-username', USERNAME_RULE_TEXT]],
    [{ email: 'nope' }, ['reg-email', 'Please enter a valid email address, e.g. name@example.com']],
    [{ age: ' ' }, ['reg-age', 'Age is required.']],
    [{ age: '17' }, ['reg-age', AGE_LOW_TEXT]],
    [{ age: '121' }, ['reg-age', AGE_HIGH_TEXT]],
    [{ password: 'short', confirm: 'short' }, ['reg-password', 'Password must contain at least 8 characters.']],
    [{ password: 'x'.repeat(129), confirm: 'x'.repeat(129) }, ['reg-password', 'Password must be 128 characters or fewer.']],
    [{ confirm: '' }, ['reg-confirm', 'Please confirm your password.']],
    [{ confirm: 'password2' }, ['reg-confirm', MISMATCH_TEXT]],
  ];
  for (const [change, want] of cases) assert.deepEqual(registrationError({ ...filled, ...change }), want, JSON.stringify(change));
});

test('live checks: user name shape and age', () => {
  const names = [['abcd', 'Must be at least 5 characters.'], ['a'.repeat(27), 'Must be 26 characters or fewer.'],
    ['alice-', USERNAME_RULE_TEXT], ['good-name', null]];
  for (const [name, want] of names) assert.equal(usernameShapeError(name), want, name);
  for (const [age, want] of [['17', AGE_LOW_TEXT], ['18', null], ['120', null], ['121', AGE_HIGH_TEXT]]) assert.equal(ageError(age), want, age);
});

test('login history: newest first, one entry per name in any case, at most 15', () => {
  assert.deepEqual(parseHistory('not json'), []);
  assert.deepEqual(parseHistory('{"a":1}'), []);
  assert.deepEqual(parseHistory('["a", 3, "", "b"]'), ['a', 'b']);
  let list = [];
  for (let i = 0; i < 20; i++) list = withLogin(list, `user${i}`);
  assert.equal(list.length, LOGIN_HISTORY_MAX);
  assert.equal(list[0], 'user19');
  list = withLogin(list, 'USER5');
  assert.equal(list[0], 'USER5');
  assert.equal(list.filter((n) => n.toLowerCase() === 'user5').length, 1);
  assert.deepEqual(withoutLogin(['Alice', 'bob'], 'alice'), ['bob']);
  assert.deepEqual(matchingNames(['Alice', 'bob', 'malice'], 'LIC'), ['Alice', 'malice']);
  assert.deepEqual(matchingNames(['Alice'], ''), ['Alice']);
});
