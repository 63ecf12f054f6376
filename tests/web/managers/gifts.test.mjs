// The mic-gift manager against the dev server: the add form's checks in order and its upload
// (icons by content), the count and search by name and id, the editor's change set (no change
// closes without a request), quick previews each played, delete of custom gifts only, another
// staff member's change redrawn, and the rights.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitInPage } from '../harness/env.mjs';
import { useLobbyEnv } from '../social/support.mjs';

const t = useLobbyEnv();
const PNG = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000' + '1f15c4890000000d49444154789c6300010000050001' + '0d0a2db40000000049454e44ae426082', 'hex');
const image = (name, buffer = PNG) => ({ name, mimeType: 'image/png', buffer });
const seed = () => t.env.control.setMicGifts([
  { id: 'rose', name: 'Rose', emoji: '🌹', cost: 10, enabled: true, isSystem: true },
  { id: 'rocket-ship', name: 'Rocket', emoji: '🚀', cost: 45, enabled: true, isSystem: false, fxSize: 150, fxAnimate: false },
  { id: 'halo', name: 'Halo', emoji: '', iconUrl: '/uploads/gift-icons/none.png', cost: 5, enabled: false, isSystem: false, fxDuration: 12, fxConfetti: false },
]);
const puts = (since) => t.env.control.log.since(since).filter((e) => e.kind === 'request' && e.method === 'PUT' && e.path.startsWith('/api/admin/gifts/'));

async function giftWindow(fields = { isDev: true }) {
  seed();
  const lobby = await t.lobbyFor(fields);
  await lobby.page.evaluate(() => window.bramlyneCore.seams.call('openGiftManager'));
  return lobby;
}

const view = (page) => page.evaluate(() => ({
  count: document.getElementById('gift-mgr-count').textContent,
  rows: [...document.querySelectorAll('#gift-mgr-list .gift-mgr-row')].filter((r) => !r.hidden).map((r) => [
    r.dataset.id, r.querySelector('.gm-name-input').value, [...r.querySelectorAll('.gm-badge')].map((b) => b.textContent).join(','),
    r.querySelector('.gm-preview img') ? 'img' : r.querySelector('.gm-preview').textContent, r.classList.contains('is-disabled') ? 'off' : 'on',
  ].join(' | ')),
  none: document.getElementById('gift-mgr-noresults')?.textContent ?? null,
}));
// Row buttons show while the row is hovered.
async function rowButton(page, id, title) {
  await page.hover(`.gift-mgr-row[data-id="${id}"] .gm-preview`);
  await page.click(`.gift-mgr-row[data-id="${id}"] [title="${title}"]`);
}
const status = (page) => page.evaluate(() => document.getElementById('gift-add-status').textContent);

describe('gift manager', () => {
  test('the list, count and badges; the add form\'s checks in order; gifts added by emoji and by icon', async () => {
    const { page } = await giftWindow();
    await waitInPage(page, () => document.querySelectorAll('.gift-mgr-row').length === 3);
    assert.deepEqual(await view(page), {
      count: '3 gifts · 2 live',
      rows: ['rose | Rose | 🪙 10 QZ,Built-in | 🌹 | on', 'rocket-ship | Rocket | 🪙 45 QZ,Custom,Steady,150% | 🚀 | on', 'halo | Halo | 🪙 5 QZ,Custom,No confetti,12s | img | off'],
      none: null,
    });
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.gift-mgr-row .gm-del-btn')].map((b) => `${b.hidden}:${b.title}`)),
      ["true:Built-in gifts can't be deleted", 'false:Delete', 'false:Delete']);

    for (const [fill, want] of [
      [{ name: ' ', cost: '0' }, 'Enter a name'],
      [{ name: 'Comet', cost: '2.5' }, 'Cost must be between 1 and 100000 QZ'],
      [{ name: 'Comet', cost: '100001' }, 'Cost must be between 1 and 100000 QZ'],
      [{ name: 'Comet', cost: '12', emoji: '  ' }, 'Provide an emoji or upload an icon image'],
    ]) {
      await page.fill('#gift-name-input', fill.name);
      await page.fill('#gift-cost-input', fill.cost);
      await page.fill('#gift-emoji-input', fill.emoji || '');
      await page.click('#gift-add-btn');
      assert.equal(await status(page), want);
    }
    await page.setInputFiles('#gift-file-input', image('big.png', Buffer.alloc(2 * 1024 * 1024 + 1)));
    await page.click('#gift-add-btn');
    assert.equal(await status(page), 'Icon image is larger than 2 MB');
    // The server reads the icon by content.
    await page.setInputFiles('#gift-file-input', image('fake.png', Buffer.from('not an image at all')));
    assert.equal(await page.textContent('#gift-file-name'), 'fake.png');
    await page.click('#gift-add-btn');
    await waitInPage(page, () => document.getElementById('gift-add-status').textContent === 'Only JPEG, PNG, GIF or WebP icons');
    await page.setInputFiles('#gift-file-input', image('comet.png'));
    await page.click('#gift-add-btn');
    await waitInPage(page, () => document.querySelectorAll('.gift-mgr-row').length === 4);
    assert.equal(await status(page), 'Gift added');
    assert.deepEqual(await page.evaluate(() => ['gift-name-input', 'gift-cost-input', 'gift-emoji-input', 'gift-file-input'].map((id) => document.getElementById(id).value)
      .concat(document.getElementById('gift-file-name').textContent)), ['', '', '', '', 'Upload icon (optional)']);
    const comet = t.env.control.giftCatalogue().at(-1);
    assert.deepEqual([comet.id, comet.name, comet.cost, comet.emoji, comet.fxAnimate, comet.fxConfetti, comet.fxSize, comet.fxDuration], ['comet', 'Comet', 12, '', true, true, 100, 5]);
    assert.match(comet.iconUrl, /^\/uploads\/gift-icons\/[0-9a-f]+\.png$/);
    await waitInPage(page, () => document.querySelector('.gift-mgr-row[data-id="comet"] img')?.complete
      && document.querySelector('.gift-mgr-row[data-id="comet"] img').naturalWidth === 1);

    await page.fill('#gift-name-input', '<i>Star</i>');
    await page.fill('#gift-cost-input', '7');
    await page.fill('#gift-emoji-input', ' ⭐ ');
    await page.click('#gift-add-btn');
    await waitInPage(page, () => document.getElementById('gift-mgr-count').textContent === '5 gifts · 4 live');
    assert.equal((await view(page)).rows.at(-1), 'i-star-i | <i>Star</i> | 🪙 7 QZ,Custom | ⭐ | on');
    // The public catalogue leaves the disabled gift out.
    const who = t.env.control.createUser({});
    const pub = await (await fetch(`${t.env.chatOrigin}/api/gifts?all=1`, { headers: { Authorization: `Bearer ${who.token}` } })).json();
    assert.equal(pub.gifts.some((g) => g.id === 'halo'), false);
  });

  test('search by name and by id; the editor follows its row; no match says so', async () => {
    const { page } = await giftWindow();
    await waitInPage(page, () => document.querySelectorAll('.gift-mgr-row').length === 3);
    await rowButton(page, 'rocket-ship', 'Edit gift');
    await page.fill('#gift-mgr-search', '  ROCK ');
    assert.deepEqual((await view(page)).rows.map((r) => r.split(' | ')[0]), ['rocket-ship']);
    assert.equal(await page.isVisible('.gift-mgr-editor'), true);
    await page.fill('#gift-mgr-search', 'et-sh');
    assert.deepEqual((await view(page)).rows.map((r) => r.split(' | ')[0]), ['rocket-ship']);
    await page.fill('#gift-mgr-search', 'ros');
    assert.deepEqual([(await view(page)).rows.map((r) => r.split(' | ')[0]), await page.isVisible('.gift-mgr-editor')], [['rose'], false]);
    await page.fill('#gift-mgr-search', ' Zeppelin ');
    assert.deepEqual(await view(page).then((v) => [v.rows, v.none]), [[], 'No gifts match “zeppelin”']);
    await page.fill('#gift-mgr-search', '');
    assert.deepEqual(await view(page).then((v) => [v.rows.length, v.none]), [3, null]);
  });

  test('the editor: one at a time, its checks, only the changed fields, no change closes; quick previews each play', async () => {
    const { page } = await giftWindow();
    await waitInPage(page, () => document.querySelectorAll('.gift-mgr-row').length === 3);
    const edit = (id) => rowButton(page, id, 'Edit gift');
    const editorOf = () => page.evaluate(() => {
      const ed = document.querySelector('.gift-mgr-editor');
      return ed && {
        after: ed.previousElementSibling.dataset.id,
        cost: ed.querySelector('[data-ed="cost"]').value,
        emoji: `${ed.querySelector('[data-ed="emoji"]').value}/${ed.querySelector('[data-ed="emoji"]').placeholder}`,
        icon: ed.querySelector('[data-ed="icon-name"]').textContent,
        animated: ed.querySelector('.gm-choice.is-on').textContent,
        confetti: ed.querySelector('[data-ed="confetti"]').checked,
        values: [...ed.querySelectorAll('.gm-value')].map((v) => v.textContent).join(' '),
        editing: [...document.querySelectorAll('.gift-mgr-row.is-editing')].map((r) => r.dataset.id).join(),
      };
    });
    await edit('rocket-ship');
    assert.deepEqual(await editorOf(), { after: 'rocket-ship', cost: '45', emoji: '🚀/🎁', icon: 'Upload icon…', animated: 'Steady', confetti: true, values: '150% 5s', editing: 'rocket-ship' });
    await edit('halo');
    assert.deepEqual(await editorOf().then((e) => [e.after, e.emoji, e.icon, e.values, e.editing]), ['halo', '/(using icon)', 'Replace icon…', '100% 12s', 'halo']);
    await edit('halo');
    assert.equal(await editorOf(), null);

    // An icon-only gift saves with no emoji; nothing changed closes without a request.
    let since = t.env.control.log.lastSeq();
    await edit('halo');
    await page.click('.gift-mgr-editor [data-ed-act="save"]');
    assert.equal(await editorOf(), null);
    assert.deepEqual(puts(since), []);

    await edit('rocket-ship');
    const ed = '.gift-mgr-editor';
    await page.fill(`${ed} [data-ed="emoji"]`, '');
    await page.click(`${ed} [data-ed-act="save"]`);
    assert.equal(await page.textContent(`${ed} .gm-ed-status`), 'Provide an emoji or upload an icon image');
    await page.fill(`${ed} [data-ed="emoji"]`, '🛸');
    await page.fill(`${ed} [data-ed="cost"]`, '0');
    await page.click(`${ed} [data-ed-act="save"]`);
    assert.equal(await page.textContent(`${ed} .gm-ed-status`), 'Cost must be between 1 and 100000 QZ');
    await page.fill(`${ed} [data-ed="cost"]`, '45');
    await page.click(`${ed} .gm-choice[data-animate="true"]`);
    await page.fill(`${ed} .gm-slider[data-fx="size"]`, '300');
    assert.deepEqual(await page.evaluate(() => [document.querySelector('[data-fx-value="size"]').textContent,
      document.querySelector('.gm-slider[data-fx="size"]').style.getPropertyValue('--pct')]), ['300%', '100.00%']);

    since = t.env.control.log.lastSeq();
    t.env.control.failRoute({ method: 'PUT', path: '/api/admin/gifts/rocket-ship', status: 500, error: 'Try later', times: 1 });
    await page.click(`${ed} [data-ed-act="save"]`);
    await waitInPage(page, () => document.querySelector('.gift-mgr-editor .gm-ed-status').textContent === 'Try later');
    assert.equal(await page.isEnabled(`${ed} [data-ed-act="save"]`), true);
    await page.click(`${ed} [data-ed-act="save"]`);
    await waitInPage(page, () => !document.querySelector('.gift-mgr-editor'));
    const g = t.env.control.giftCatalogue().find((x) => x.id === 'rocket-ship');
    assert.deepEqual([g.emoji, g.cost, g.fxAnimate, g.fxSize, 'fxConfetti' in g], ['🛸', 45, true, 300, false]);
    assert.equal(puts(since).length, 2);
    assert.equal((await view(page)).rows[1], 'rocket-ship | Rocket | 🪙 45 QZ,Custom,300% | 🛸 | on');

    // Two previews on a stopped clock (one moment) both play, inside the window.
    await rowButton(page, 'rocket-ship', 'Edit gift');
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 60000);
    await page.evaluate(() => {
      const b = document.querySelector('.gift-mgr-editor [data-ed-act="preview"]');
      b.click();
      b.click();
    });
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#gift-modal .mic-gift-fx')].map((fx) => `${fx.className}:${fx.textContent.trim()}`)),
      ['mic-gift-fx:🛸', 'mic-gift-fx:🛸']);
  });

  test('rename, switch and delete; another staff member\'s change redraws; rights', async () => {
    const { page } = await giftWindow({ isAdmin: true });
    await waitInPage(page, () => document.querySelectorAll('.gift-mgr-row').length === 3);
    await page.fill('.gift-mgr-row[data-id="rose"] .gm-name-input', ' Red Rose ');
    await page.press('.gift-mgr-row[data-id="rose"] .gm-name-input', 'Tab');
    await page.click('.gift-mgr-row[data-id="halo"] .fm-switch');
    await waitInPage(page, () => document.getElementById('gift-mgr-count').textContent === '3 gifts · 3 live');
    await rowButton(page, 'halo', 'Delete');
    await waitInPage(page, () => document.getElementById('native-dialog').style.display !== 'none');
    assert.equal(await page.textContent('#native-dialog-text'), 'Delete "Halo"?');
    await page.click('#native-dialog-ok');
    await waitInPage(page, () => document.querySelectorAll('.gift-mgr-row').length === 2);
    assert.deepEqual(t.env.control.giftCatalogue().map((g) => [g.id, g.name]), [['rose', 'Red Rose'], ['rocket-ship', 'Rocket']]);

    const dev = t.env.control.createUser({ isDev: true });
    const form = new FormData();
    form.append('cost', '99');
    assert.equal((await fetch(`${t.env.chatOrigin}/api/admin/gifts/rose`, { method: 'PUT', headers: { Authorization: `Bearer ${dev.token}` }, body: form })).status, 200);
    await waitInPage(page, () => document.querySelector('.gift-mgr-row[data-id="rose"] .gm-badge').textContent === '🪙 99 QZ');

    const before = JSON.stringify(t.env.control.giftCatalogue());
    const member = t.env.control.createUser({});
    const auth = { Authorization: `Bearer ${member.token}` };
    const add = new FormData();
    add.append('name', 'Free');
    add.append('cost', '1');
    add.append('emoji', '💸');
    for (const [path, method, body] of [['/api/admin/gifts', 'POST', add], ['/api/admin/gifts/rose', 'PUT', form], ['/api/admin/gifts/rocket-ship', 'DELETE']]) {
      const res = await fetch(`${t.env.chatOrigin}${path}`, { method, headers: auth, body });
      assert.deepEqual([res.status, typeof (await res.json()).error], [403, 'string'], `${method} ${path}`);
    }
    const rose = new FormData();
    assert.equal((await fetch(`${t.env.chatOrigin}/api/admin/gifts/rose`, { method: 'DELETE', headers: { Authorization: `Bearer ${dev.token}` }, body: rose })).status, 403);
    assert.equal(JSON.stringify(t.env.control.giftCatalogue()), before);
    // An answer that is no JSON reads as an empty catalogue.
    t.env.control.failRoute({ method: 'GET', path: '/api/gifts', mode: 'html', times: 2 });
    t.env.control.setMicGifts([{ id: 'late', name: 'Late', emoji: '⏰', cost: 1 }]);
    await waitInPage(page, () => document.getElementById('gift-mgr-list').textContent === 'No gifts yet' && document.getElementById('gift-mgr-count').textContent === '');
    const lobby = await t.lobbyFor({});
    await lobby.page.evaluate(() => window.bramlyneCore.seams.call('openGiftManager'));
    assert.equal(await lobby.page.isVisible('#gift-modal'), false);
  });
});
