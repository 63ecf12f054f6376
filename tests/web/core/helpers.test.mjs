// The pure helpers and the page query table, as tables of cases.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { escapeHtml, hexWithAlpha, nameEffectClass, safeHexColor, safeUrl, userNameColor } from '../../../web/js/native/core/helpers.js';
import {
  isHttpOrigin, isPlainRemoteOrigin, originOf, resolveMediaUrl, setServerUrl, stripTrailingSlashes,
} from '../../../web/js/native/core/server.js';
import { isPopoutQuery, kindFlags } from '../../../web/js/native/core/query.js';
import { noticeTitle } from '../../../web/js/native/core/notices.js';
import { POPOUT_KIND_NAMES, windowLabel } from '../../../web/js/native/core/popoutTable.js';
import { globMatch, loadPermissionTables } from '../harness/permissions.mjs';
import { checkSource } from '../../../scripts/check-markup.mjs';

test('escapeHtml', () => {
  const cases = [
    [`a&b<c>"d'e`, 'a&amp;b&lt;c&gt;&quot;d&#39;e'],
    [0, '0'],
    [false, 'false'],
    [null, ''],
    [undefined, ''],
    ['', ''],
    ['&amp;', '&amp;amp;'],
    ['plain text', 'plain text'],
  ];
  for (const [input, want] of cases) assert.equal(escapeHtml(input), want, `escapeHtml(${JSON.stringify(input)})`);
});

test('resolveMediaUrl', () => {
  setServerUrl('https://chat.example.test///');
  const cases = [
    ['uploads/a.png', 'https://chat.example.test/uploads/a.png'],
    ['/uploads/a.png', 'https://chat.example.test/uploads/a.png'],
    ['https://cdn.example.test/x.png', 'https://cdn.example.test/x.png'],
    ['http://cdn.example.test/x.png', 'http://cdn.example.test/x.png'],
    ['javascript:alert(1)', 'https://chat.example.test/javascript:alert(1)'],
    ['data:image/png;base64,xx', 'https://chat.example.test/data:image/png;base64,xx'],
    ['//evil.example/x', 'https://chat.example.test//evil.example/x'],
    ['', null],
    [null, null],
    [undefined, null],
  ];
  for (const [input, want] of cases) assert.equal(resolveMediaUrl(input), want, `resolveMediaUrl(${JSON.stringify(input)})`);
  assert.equal(stripTrailingSlashes('http://a.test////'), 'http://a.test');
});

test('safeHexColor', () => {
  const ok = ['#abc', '#ABC', '#a1b2c', '#a1B2c3', '#a1b2c3d4', '#0000'];
  const bad = ['red', 'abc', 'a1b2c3', '#ab', '#a1b2c3d4e', '#ggg', ' #abc', '#abc;background:url(x)', '', null, undefined, 123];
  for (const v of ok) assert.equal(safeHexColor(v), v, `accepts ${v}`);
  for (const v of bad) assert.equal(safeHexColor(v), null, `rejects ${JSON.stringify(v)}`);
});

test('hexWithAlpha expands a short colour before the alpha digits', () => {
  const cases = [
    ['#abc', '66', '#aabbcc66'],
    ['#A1B2C3', '33', '#a1b2c333'],
    ['#abcd', '66', null],
    ['#a1b2c3d4', '66', null],
    ['red', '66', null],
    ['#abc', '6', null],
    ['#abc', 'zz', null],
    [null, '66', null],
  ];
  for (const [color, alpha, want] of cases) assert.equal(hexWithAlpha(color, alpha), want, `${color} + ${alpha}`);
});

test('safeUrl lets through addresses that fetch or open, never ones that run code', () => {
  const kept = [
    'js/socket.io.min.js', '/uploads/a.png', 'https://cdn.example.test/a.png', 'http://127.0.0.1:3000/x',
    'mailto:someone@example.test', 'tel:+15550100', 'blob:bramlyne://app/1234', 'data:image/png;base64,AAAA',
    'data:image/svg+xml;base64,AAAA', 'HTTPS://Example.test/',
  ];
  const refused = [
    'javascript:alert(1)', ' JavaScript:alert(1)', 'java\tscript:alert(1)', 'vbscript:x', 'data:text/html,<b>x</b>',
    'data:image/png', 'file:///etc/passwd', '//evil.example.test/x.js', '\\\\evil\\x', '', '   ', null, undefined, 42, {},
  ];
  for (const v of kept) assert.equal(safeUrl(v), v.trim(), `keeps ${v}`);
  for (const v of refused) assert.equal(safeUrl(v), null, `refuses ${JSON.stringify(v)}`);
});

test('server addresses: an http(s) origin alone, and plain http off this machine', () => {
  const origins = [
    ['https://chat.example.test', 'https://chat.example.test', false],
    ['https://chat.example.test/', 'https://chat.example.test', false],
    ['  https://Chat.Example.test:8443  ', 'https://chat.example.test:8443', false],
    ['http://chat.example.test', 'http://chat.example.test', true],
    ['http://192.168.1.20:3000', 'http://192.168.1.20:3000', true],
    ['http://localhost:3000', 'http://localhost:3000', false],
    ['http://127.0.0.1:3000', 'http://127.0.0.1:3000', false],
    ['http://127.4.5.6', 'http://127.4.5.6', false],
    ['http://[::1]:3000', 'http://[::1]:3000', false],
    ['https://chat.example.test/path', null],
    ['https://chat.example.test/?q=1', null],
    ['https://chat.example.test/#top', null],
    ['https://user:pw@chat.example.test', null],
    ['ftp://chat.example.test', null],
    ['javascript:alert(1)', null],
    ['chat.example.test', null],
    ['', null],
  ];
  for (const [text, origin, warns] of origins) {
    assert.equal(originOf(text), origin, `originOf(${JSON.stringify(text)})`);
    if (origin) {
      assert.equal(isHttpOrigin(origin), true, origin);
      assert.equal(isPlainRemoteOrigin(origin), warns, `warning for ${origin}`);
    }
  }
  for (const v of ['https://a.test/', 'https://a.test/x', 'HTTPS://a.test', 'bramlyne://app', null, 5, '']) {
    assert.equal(isHttpOrigin(v), false, `not an origin: ${JSON.stringify(v)}`);
  }
});

test('userNameColor', () => {
  const cases = [
    [{ subColor: '#112233', role: { color: '#445566' } }, '#112233'],
    [{ subColor: 'purple', role: { color: '#445566' } }, '#445566'],
    [{ subColor: null, role: { color: 'url(x)' } }, 'var(--text-muted)'],
    [{}, 'var(--text-muted)'],
    [null, 'var(--text-muted)'],
  ];
  for (const [user, want] of cases) assert.equal(userNameColor(user), want, JSON.stringify(user));
});

test('nameEffectClass', () => {
  const cases = [
    [{ role: { text_effect: 'rainbow' } }, ' un-fx rainbow'],
    [{ role: { text_effect: 'neon_glow-2' } }, ' un-fx neon_glow-2'],
    [{ role: { text_effect: 'x" onmouseover="y' } }, ''],
    [{ role: { text_effect: 'a b' } }, ''],
    [{ role: { text_effect: '' } }, ''],
    [{ role: {} }, ''],
    [{}, ''],
    [null, ''],
  ];
  for (const [user, want] of cases) assert.equal(nameEffectClass(user), want, JSON.stringify(user));
});

test('noticeTitle by kind', () => {
  const cases = [['success', 'Success'], ['error', 'Error'], ['warning', 'Warning'], ['info', 'Notice'], ['other', 'Notice'], [undefined, 'Notice']];
  for (const [kind, want] of cases) assert.equal(noticeTitle(kind), want);
});

test('the page query decides pop-out or main window', () => {
  const popouts = [
    { popout: 'dm', code: 'd1' }, { popout: 'room', code: 'r1' },
    { popout: 'cam', code: 'r1', targetUserId: '5' }, { popout: 'screen', code: 'r1', targetUserId: '5' },
    ...['karaoke', 'viewers', 'music', 'ntt', 'trivia', 'profile', 'dmcall'].map((k) => ({ popout: k, code: 'c' })),
    { popout: 'roominvite', mode: 'invite' }, { popout: 'roominvite', mode: 'ping' },
    ...['rooms', 'connections', 'addfriend', 'leaderboard', 'wallet', 'settings', 'editprofile', 'members',
      'subscriptions', 'auditlogs', 'services', 'gift'].map((k) => ({ popout: k })),
  ];
  const mains = [
    {}, { popout: 'dm' }, { popout: 'room' }, { popout: 'cam', code: 'r1' }, { popout: 'screen', targetUserId: '5' },
    { popout: 'karaoke' }, { popout: 'dmcall' }, { popout: 'roominvite' }, { popout: 'roominvite', mode: 'other' },
    { popout: 'unknown', code: 'x' }, { popout: '' }, { code: 'x' },
  ];
  for (const q of popouts) assert.equal(isPopoutQuery(q), true, `pop-out: ${JSON.stringify(q)}`);
  for (const q of mains) assert.equal(isPopoutQuery(q), false, `main: ${JSON.stringify(q)}`);

  const utility = ['rooms', 'connections', 'addfriend', 'leaderboard', 'wallet', 'settings', 'editprofile',
    'members', 'services', 'gift', 'subscriptions', 'auditlogs'];
  for (const k of utility) assert.equal(kindFlags({ popout: k }).isUtilityPopout, true, k);
  for (const k of ['profile', 'dmcall']) assert.equal(kindFlags({ popout: k, code: '7' }).isUtilityPopout, true, k);
  for (const k of ['dm', 'room', 'karaoke', 'viewers', 'music', 'ntt', 'trivia']) {
    assert.equal(kindFlags({ popout: k, code: 'c' }).isUtilityPopout, false, k);
  }
  assert.equal(kindFlags({ popout: 'profile', code: '42' }).profilePopoutUserId, 42);
  assert.equal(kindFlags({ popout: 'ntt', code: 'c' }).isGamePopout, true);
  assert.equal(kindFlags({ popout: 'dm' }).popoutKind, '');
});

test('window labels: one per kind and code, within the host\'s label pattern and the pop-out capability', () => {
  const cases = [
    [['dm', 'd1'], 'dm-d1'],
    [['settings', 'self'], 'settings-self'],
    [['room', 'a_b'], 'room-a_b'],
    [['room', 'a-b'], 'room-a-b'],
    [['room', 'a.b'], 'room-:612e62'],
    [['room', 'a b'], 'room-:612062'],
    [['room', ':612e62'], 'room-:3a363132653632'],
    [['dm', 'é'], 'dm-:c3a9'],
    [['dm', '😀'], 'dm-:f09f9880'],
    [['dm', ''], 'dm-'],
    [['profile', 42], 'profile-42'],
    [['cam', 'R1', 5], 'cam-R1-5'],
    [['cam', 'a-b', '1'], 'cam-:612d62-1'],
    [['cam', 'a', 'b-1'], 'cam-a-b-1'],
    [['roominvite', 'invite', 9], 'roominvite-invite-9'],
  ];
  for (const [args, want] of cases) assert.equal(windowLabel(...args), want, JSON.stringify(args));

  // Codes that an earlier rule, or a careless one (hex alone, lone surrogates as U+FFFD), would join.
  const codes = ['a.b', 'a_b', 'a b', 'a/b', 'a:b', 'A.B', '612e62', ':612e62', 'é', 'e\u0301', '\ud800', '\udc00',
    '\ufffd', '', '-', '_', 'x'.repeat(300), '1', 1.5, 'null', null];
  const labels = codes.map((c) => windowLabel('dm', c));
  assert.equal(new Set(labels).size, codes.length - 1, 'null counts as no code, like ""');
  const composite = [['a-b', '1'], ['a', 'b-1'], ['a', 'b'], ['a-', 'b'], ['', 'a-b'], ['-a', 'b']];
  assert.equal(new Set(composite.map(([c, u]) => windowLabel('cam', c, u))).size, composite.length);

  const tables = loadPermissionTables();
  const popout = tables.capabilities.find((c) => c.name === 'popout-windows');
  for (const kind of POPOUT_KIND_NAMES) {
    for (const label of [...codes.map((c) => windowLabel(kind, c)), ...composite.map(([c, u]) => windowLabel(kind, c, u))]) {
      assert.match(label, /^[A-Za-z0-9_/:-]+$/, `${label}: the host's label pattern`);
      assert.ok(popout.windows.some((g) => globMatch(g, label)), `${label}: a pop-out window`);
    }
  }
});

test('markup reaches the DOM only from *Html values', () => {
  const cases = [
    ['el.innerHTML = rowHtml;', 0],
    ['el.innerHTML = buildRowHtml(user);', 0],
    ['el.innerHTML = this.listHtml;', 0],
    ["el.innerHTML = '';", 0],
    ['el.innerHTML += itemHtml;', 0],
    ['el.insertAdjacentHTML("beforeend", cardHtml(x));', 0],
    ['el.innerHTML = iconHtml + textHtml;', 0],
    ['el.innerHTML = on ? onHtml : offHtml;', 0],
    ['el.innerHTML = `<li>${itemHtml}</li>`;', 0],
    ['el.innerHTML = iconHtml + name;', 1],
    ['el.innerHTML = on ? onHtml : name;', 1],
    ['el.innerHTML = name;', 1],
    ['el.innerHTML = `<b>${name}</b>`;', 1],
    ["el.innerHTML = '<b>' + escapeHtml(name) + '</b>';", 0],
    ["el.innerHTML = '<b>' + name + '</b>';", 1],
    ["el.innerHTML = '<br>' + rowHtml;", 0],
    ['el.outerHTML = text;', 1],
    ['el["innerHTML"] = text;', 1],
    ['el.insertAdjacentHTML("beforeend", text);', 1],
    ['frame.srcdoc = page;', 1],
    ['document.write(text);', 1],
    ['range.createContextualFragment(text);', 1],
    ['new DOMParser().parseFromString(text, "text/html");', 1],
    ['new DOMParser().parseFromString(text, "image/svg+xml");', 0],
    ['el.textContent = name;', 0],
  ];
  for (const [src, n] of cases) assert.equal(checkSource(src).length, n, src);
});

test('addresses and inline styles reach the DOM only from literals or checked values', () => {
  const cases = [
    ["img.src = 'images/logo.png';", 0],
    ['img.src = safeUrl(avatar);', 0],
    ["img.src = safeUrl(avatar) || '';", 0],
    ['a.href = ok ? safeUrl(link) : null;', 0],
    ['img.src = avatar;', 1],
    ['a.href = `${base}/x`;', 1],
    ["a.href = 'https://x.test/' + path;", 1],
    ['a.href = safeUrl(x) || path;', 1],
    ["el.setAttribute('href', safeUrl(link));", 0],
    ["el.setAttribute('src', link);", 1],
    ["el.setAttribute('SRC', link);", 1],
    ["el.setAttribute('style', `color:${safeHexColor(c)}`);", 0],
    ["el.setAttribute('style', `color:${c}`);", 1],
    ['el.setAttribute(name, value);', 1],
    ["el.setAttribute('title', text);", 0],
    ["el.setAttributeNS(null, 'href', link);", 1],
    ['el.style.cssText = `background:${safeHexColor(c)}`;', 0],
    ['el.style.cssText = css;', 1],
    ['el.style.color = c;', 0],
    ['window.open(safeUrl(u), "_blank");', 0],
    ['window.open(u, "_blank");', 1],
    ['form.action = target;', 1],
    ['video.poster = safeUrl(p);', 0],
  ];
  for (const [src, n] of cases) assert.equal(checkSource(src).length, n, src);
});

test('handler attributes, location writes and style values that could hold an address', () => {
  const cases = [
    ["el.setAttribute('onclick', 'go()');", 1],
    ["el.setAttribute('ONLOAD', handlerText);", 1],
    ["el.setAttributeNS(null, 'onerror', '');", 1],
    ["el.setAttribute('data-on', flag);", 0],
    ['location.href = next;', 1],
    ['location.href = safeUrl(next);', 0],
    ['window.location = next;', 1],
    ['document.location.href = next;', 1],
    ["location.hash = '#top';", 0],
    ['location.search = `?q=${q}`;', 1],
    ['location.assign(next);', 1],
    ['window.location.replace(safeUrl(next));', 0],
    ['location.reload();', 0],
    ['el.style.background = c;', 1],
    ['el.style.backgroundImage = `url(${u})`;', 1],
    ['el.style.cursor = cursorName;', 1],
    ["el.style.background = safeHexColor(c) || '';", 0],
    ['el.style.background = userNameColor(user);', 0],
    ['el.style[prop] = value;', 1],
    ['el.style.left = `${x}px`;', 0],
    ['el.style.filter = `blur(${radius}px)`;', 0],
    ['el.style.filter = `blur(${radius})`;', 1],
    ['el.style.zIndex = String(z);', 0],
    ['el.style.fontFamily = family;', 0],
    ["el.style.setProperty('--accent', v);", 1],
    ["el.style.setProperty('--w', `${n}%`);", 0],
    ["el.style.setProperty('--i', String(i));", 1],
    ["el.style.setProperty('--i', String(Number(i)));", 0],
    ["el.style.setProperty('--c', Math.round(n) + 1);", 0],
    ["el.style.setProperty('color', v);", 0],
    ["el.style.setProperty('background-image', v);", 1],
    ['el.style.setProperty(name, v);', 1],
    ['// css-checked: a table of the code\nel.style.background = row.bg;', 0],
    ['el.style.background = row.bg; // css-checked: a table of the code', 0],
    ['// css-checked:\nel.style.background = row.bg;', 1],
    ['// css-checked: a table of the code\n\nel.style.background = row.bg;', 1],
    ['// css-checked: not for markup\nel.innerHTML = text;', 1],
    ['// css-checked: not for addresses\nlocation.href = next;', 1],
  ];
  for (const [src, n] of cases) assert.equal(checkSource(src).length, n, src);
});
