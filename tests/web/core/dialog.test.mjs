// The client's own dialog and the notice seam, in a page without a host.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv } from '../harness/env.mjs';
import { waitInPage } from '../harness/wait.mjs';

let env;
let page;
before(async () => {
  env = await startEnv();
  page = await env.newPlainPage();
});
after(() => env?.close());

// Opens a dialog and keeps its answer in window.__answers[i].
function open(options) {
  return page.evaluate((o) => {
    window.__answers = window.__answers || [];
    const i = window.__answers.length;
    window.__answers.push(undefined);
    window.bramlyneCore.showDialog(o).then((a) => { window.__answers[i] = a; });
    return i;
  }, options);
}
const answer = (i) => waitInPage(page, (n) => window.__answers[n] !== undefined, i).then(() => page.evaluate((n) => window.__answers[n], i));
const shown = () => page.evaluate(() => getComputedStyle(document.getElementById('native-dialog')).display);
const visibleInput = () => page.evaluate(() => getComputedStyle(document.getElementById('native-dialog-input')).display !== 'none');

describe('showDialog', () => {
  test('an empty value makes a prompt; spaces answer an empty text', async () => {
    const i = await open({ title: 'Name', value: '' });
    assert.equal(await shown(), 'flex');
    assert.equal(await visibleInput(), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'native-dialog-input');
    await page.keyboard.type('   ');
    await page.click('#native-dialog-ok');
    assert.equal(await answer(i), '');
    assert.equal(await shown(), 'none');
  });

  test('a prompt answers its trimmed text on Enter, its initial value selected', async () => {
    const i = await open({ title: 'Rename', value: 'old name', placeholder: 'New name', inputType: 'password' });
    const seen = await page.evaluate(() => {
      const input = document.getElementById('native-dialog-input');
      return { type: input.type, placeholder: input.placeholder, max: input.maxLength, spell: input.spellcheck, sel: [input.selectionStart, input.selectionEnd] };
    });
    assert.deepEqual(seen, { type: 'password', placeholder: 'New name', max: 128, spell: false, sel: [0, 8] });
    await page.keyboard.type('  fresh  ');
    await page.keyboard.press('Enter');
    assert.equal(await answer(i), 'fresh');
  });

  const cancels = [
    ['Escape', async () => page.keyboard.press('Escape')],
    ['Cancel', async () => page.click('#native-dialog-cancel')],
    ['a click beside the box', async () => page.mouse.click(3, 3)],
  ];
  for (const [name, act] of cancels) {
    test(`${name} answers null`, async () => {
      const i = await open({ title: 'Sure?', value: 'x' });
      await act();
      assert.equal(await answer(i), null);
    });
  }

  test('a text prompt takes at most 60 characters, a password prompt 128', async () => {
    for (const [inputType, max] of [['text', 60], ['password', 128]]) {
      const i = await open({ title: 'Limit', value: '', inputType });
      await page.keyboard.type('x'.repeat(200));
      await page.keyboard.press('Enter');
      assert.equal((await answer(i)).length, max, inputType);
    }
  });

  test('a confirmation answers true; its text, OK label and danger show', async () => {
    const i = await open({ title: 'Delete?', text: 'This cannot be undone.', okLabel: 'Delete', danger: true });
    const seen = await page.evaluate(() => ({
      text: document.getElementById('native-dialog-text').textContent,
      ok: document.getElementById('native-dialog-ok').textContent,
      danger: document.getElementById('native-dialog-ok').classList.contains('danger'),
      focus: document.activeElement.id,
    }));
    assert.deepEqual(seen, { text: 'This cannot be undone.', ok: 'Delete', danger: true, focus: 'native-dialog-ok' });
    assert.equal(await visibleInput(), false);
    await page.keyboard.press('Enter');
    assert.equal(await answer(i), true);

    const j = await open({ title: 'Plain' });
    const plain = await page.evaluate(() => ({
      textShown: getComputedStyle(document.getElementById('native-dialog-text')).display !== 'none',
      ok: document.getElementById('native-dialog-ok').textContent,
      danger: document.getElementById('native-dialog-ok').classList.contains('danger'),
    }));
    assert.deepEqual(plain, { textShown: false, ok: 'OK', danger: false });
    await page.click('#native-dialog-ok');
    assert.equal(await answer(j), true);
  });

  test('a second dialog takes over; one answer resolves both', async () => {
    const first = await open({ title: 'First', value: 'a' });
    const second = await open({ title: 'Second', value: 'b' });
    assert.equal(await page.evaluate(() => document.getElementById('native-dialog-title').textContent), 'Second');
    await page.click('#native-dialog-ok');
    assert.equal(await answer(first), 'b');
    assert.equal(await answer(second), 'b');
    // No listener is left behind: a later Escape with no dialog open resolves nothing new.
    const n = await page.evaluate(() => window.__answers.length);
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => window.__answers.length), n);
  });

  test('stacks above room windows and any visible modal', async () => {
    const zOf = async (setup) => {
      await page.evaluate(setup);
      const i = await open({ title: 'z' });
      const z = await page.evaluate(() => Number(document.getElementById('native-dialog').style.zIndex));
      await page.keyboard.press('Escape');
      await answer(i);
      return z;
    };
    assert.equal(await zOf(() => {}), 10000009 + 1000);
    assert.equal(await zOf(() => window.bramlyneCore.seams.provide('topRoomZ', () => 10000040, { replace: true })), 10000040 + 1000);
    assert.equal(await zOf(() => {
      const m = document.createElement('div');
      m.className = 'modal-overlay';
      m.id = 'fixture-modal';
      Object.assign(m.style, { position: 'fixed', inset: '0', zIndex: '10000500' });
      document.body.appendChild(m);
    }), 10000500 + 1000);
    assert.equal(await zOf(() => { document.getElementById('fixture-modal').style.display = 'none'; }), 10000040 + 1000,
      'a hidden modal does not count');
  });
});

describe('showToast', () => {
  test('files notices into the notice seam; no kind is an error', async () => {
    const filed = await page.evaluate(() => {
      const seen = [];
      window.bramlyneCore.seams.provide('pushLocalNotice', (message, kind) => seen.push([message, kind]), { replace: true });
      window.bramlyneCore.showToast('Could not save');
      window.bramlyneCore.showToast('Saved', 'success');
      window.bramlyneCore.showToast('Heads up', 'warning');
      return seen;
    });
    assert.deepEqual(filed, [['Could not save', 'error'], ['Saved', 'success'], ['Heads up', 'warning']]);
    assert.equal(await page.evaluate(() => document.querySelectorAll('.toast, [role=alert]').length), 0, 'nothing pops up');
  });

  test('a failing notice sink does not break the caller', async () => {
    const ok = await page.evaluate(() => {
      window.bramlyneCore.seams.provide('pushLocalNotice', () => { throw new Error('sink down'); }, { replace: true });
      window.bramlyneCore.showToast('x');
      return true;
    });
    assert.equal(ok, true);
  });
});

describe('form helpers', () => {
  test('field errors with a hint, without one, and cleared again', async () => {
    const seen = await page.evaluate(() => {
      const c = window.bramlyneCore;
      const form = document.createElement('form');
      form.innerHTML = '<div><input id="f-user" class="field-success"><span class="input-hint is-checking">3 to 20 letters</span></div>'
        + '<div><input id="f-pass"></div>';
      document.body.appendChild(form);
      const user = form.querySelector('#f-user');
      const pass = form.querySelector('#f-pass');
      c.setFieldError(user, 'Taken');
      c.setFieldError(user, 'Still taken');
      const hint = form.querySelector('.input-hint');
      const afterUser = { cls: user.className, hint: hint.textContent, hintCls: hint.className, focus: document.activeElement.id };
      c.setFieldError(pass, 'Too short');
      const msg = pass.nextElementSibling;
      const afterPass = { msg: msg.textContent, cls: msg.className, focus: document.activeElement.id };
      c.setFieldError(pass, 'Still short');
      const msgs = form.querySelectorAll('.field-error-msg').length;
      c.clearFieldErrors(form);
      const cleared = {
        user: user.className, hint: hint.textContent, hintCls: hint.className, msg: msg.className,
      };
      form.remove();
      return { afterUser, afterPass, msgs, cleared };
    });
    assert.deepEqual(seen.afterUser, { cls: 'field-error', hint: 'Still taken', hintCls: 'input-hint is-error', focus: 'f-user' });
    assert.deepEqual(seen.afterPass, { msg: 'Too short', cls: 'field-error-msg visible', focus: 'f-pass' });
    assert.equal(seen.msgs, 1, 'the message element is reused');
    assert.deepEqual(seen.cleared, { user: '', hint: '3 to 20 letters', hintCls: 'input-hint', msg: 'field-error-msg' });
  });

  test('a busy button shows its label and comes back', async () => {
    const seen = await page.evaluate(() => {
      const c = window.bramlyneCore;
      const b = document.createElement('button');
      b.innerHTML = '<span>Sign In</span>';
      const bare = document.createElement('button');
      bare.textContent = 'Go';
      c.setButtonLoading(b, true, 'Signing in…');
      const busy = { text: b.textContent, disabled: b.disabled, cls: b.className };
      c.setButtonLoading(b, false);
      const idle = { text: b.textContent, disabled: b.disabled, cls: b.className };
      c.setButtonLoading(bare, true, 'Wait');
      const bareBusy = { text: bare.textContent, disabled: bare.disabled };
      return { busy, idle, bareBusy };
    });
    assert.deepEqual(seen.busy, { text: 'Signing in…', disabled: true, cls: 'btn-loading' });
    assert.deepEqual(seen.idle, { text: 'Sign In', disabled: false, cls: '' });
    assert.deepEqual(seen.bareBusy, { text: 'Go', disabled: true });
  });
});
