// The message renderer as the page runs it: each step with its own cases, hostile input
// parsed back to prove only the renderer's own markup comes out, the light-colour rule per
// theme, and adversarial long texts.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { provideEmoji, useLobbyEnv, waitInPage } from './support.mjs';

const t = useLobbyEnv();
let page;
let origin;

async function pageReady() {
  if (page) return page;
  ({ page } = await t.lobbyFor({ username: 'Bob' }, { forFile: true }));
  origin = t.env.chatOrigin;
  await provideEmoji(page);
  return page;
}

const render = (texts) => page.evaluate((list) => list.map((x) => window.bramlyneFeatures.messaging.renderMessageContent(x)), texts);

const IMG = (src, alt = '') => `<img class="chat-image" src="${src}" alt="${alt}" loading="lazy" decoding="async">`;
const LINK = (href, label) => `<a href="${href}" target="_blank" rel="noopener noreferrer nofollow">${label}</a>`;

// [case, input, expected markup with ORIGIN for the chat server]
const CASES = [
  ['nothing', null, ''],
  ['a number as its text', 42, '42'],
  ['failure text exactly', '[Encrypted — unable to decrypt]',
    '<span class="e2e-decrypt-fail" title="This device could not derive the key used for this message — click to try fixing it">\u{1F512} Encrypted — unable to decrypt <span class="e2e-fix-hint">(tap to fix)</span></span>'],
  ['failure text with a blank is text', ' [Encrypted — unable to decrypt]', ' [Encrypted — unable to decrypt]'],
  ['upload image, upper case and query', ' /uploads/a/b-1.JPG?v=2 ', IMG('ORIGIN/uploads/a/b-1.JPG?v=2')],
  ['upload image followed by words', '/uploads/a.png nice', '/uploads/a.png nice'],
  ['audio file card', '[file:song.MP3](/uploads/s.mp3|2 MB)',
    '<div class="file-attachment"><audio controls preload="metadata" src="ORIGIN/uploads/s.mp3"></audio><div class="file-attachment-meta"><span class="file-attachment-name">song.MP3</span><span class="file-attachment-size">2 MB</span></div></div>'],
  ['video file card', '[file:clip.webm](/uploads/c.webm|9 MB)',
    '<div class="file-attachment"><video class="chat-video" controls preload="metadata" src="ORIGIN/uploads/c.webm"></video><div class="file-attachment-meta"><span class="file-attachment-name">clip.webm</span><span class="file-attachment-size">9 MB</span></div></div>'],
  ['pdf download card', '[file:a "b".pdf](/uploads/d.pdf|1 KB)',
    '<a class="file-attachment file-attachment-link" href="ORIGIN/uploads/d.pdf" target="_blank" rel="noopener noreferrer" download="a &quot;b&quot;.pdf"><span class="file-attachment-icon">\u{1F4C4}</span><div class="file-attachment-meta"><span class="file-attachment-name">a &quot;b&quot;.pdf</span><span class="file-attachment-size">1 KB</span></div></a>'],
  ['archive icon', '[file:x.tar.gz](/uploads/x|3)', /file-attachment-icon">\u{1F4E6}</u],
  ['no dot: paper clip', '[file:README](/uploads/r|3)', /file-attachment-icon">\u{1F4CE}</u],
  ['three fire emoji', '\u{1F525}\u{1F525}\u{1F525}', '<span class="emoji-only-msg">\u{1F525}\u{1F525}\u{1F525}</span>'],
  ['twelve emoji at 24 units', '\u{1F525}'.repeat(12), `<span class="emoji-only-msg">${'\u{1F525}'.repeat(12)}</span>`],
  ['25 units are not emoji-only', `${'\u{1F525}'.repeat(12)}\u2600`, `${'\u{1F525}'.repeat(12)}\u2600`],
  ['a flag is not emoji-only', '\u{1F1EB}\u{1F1F7}', '\u{1F1EB}\u{1F1F7}'],
  ['a keycap is not emoji-only', '1\uFE0F\u20E3', '1\uFE0F\u20E3'],
  ['code block keeps markup, draws tags', '```js\n**x** @bob <b> [b]t[/b]```',
    '<div class="code-block" data-lang="js"><pre><code>**x** @bob &lt;b&gt; <strong>t</strong></code></pre></div>'],
  ['a word alone in backticks is code', '```word```', '<div class="code-block" data-lang=""><pre><code>word</code></pre></div>'],
  ['image by markup', '![a cat](https://x.test/c.png)', IMG('https://x.test/c.png', 'a cat')],
  ['link by markup', '[docs](http://x.test/a?b=1&c=2)', LINK('http://x.test/a?b=1&amp;c=2', 'docs')],
  ['bare url with & reaches href once escaped', 'see http://x.test/a?b=1&c=2 now', `see ${LINK('http://x.test/a?b=1&amp;c=2', 'http://x.test/a?b=1&amp;c=2')} now`],
  ['bare png url then a dot', 'http://x.test/i.png.', `${IMG('http://x.test/i.png')}.`],
  ['bare url in parentheses', '(https://x.test/p)', `(${LINK('https://x.test/p', 'https://x.test/p')})`],
  ['gif service media host', 'https://media2.giphy.com/media/abc/giphy', IMG('https://media2.giphy.com/media/abc/giphy')],
  ['upper-case scheme stays text', 'HTTP://x.test', 'HTTP://x.test'],
  ['mention cut at 30', `@${'a'.repeat(31)}`, `<span class="mention">@${'a'.repeat(30)}</span>a`],
  ['own mention in any case', 'hi @bOB', 'hi <span class="mention mention-self">@bOB</span>'],
  ['no mention inside a word', 'mail a@b', 'mail a@b'],
  ['spoiler across lines', '||a\nb||', '<span class="spoiler">a<br>b</span>'],
  ['custom emoji by name', ':party:', `<img class="custom-emoji size-l" src="ORIGIN/emojis/party.png" alt="party" title="party" draggable="false">`],
  ['standard short code', 'hot :FIRE:', 'hot \u{1F525}'],
  ['unknown short code stays', ':nope:', ':nope:'],
  ['equals codes, longest first, unknown size as m', 'x=))=D',
    'x<img class="custom-emoji size-m" src="ORIGIN/emojis/lol.png" alt="lol" title="=))" draggable="false"><img class="custom-emoji size-m" src="ORIGIN/emojis/grin.gif" alt="grin" title="=D" draggable="false">'],
  ['action line keeps stars', '_waves **hi**_', '<em class="action-text">waves **hi**</em>'],
  ['inline styles', '**b** *i* ~~d~~ `c`', '<strong>b</strong> <em>i</em> <del>d</del> <code>c</code>'],
  ['single stars inside a word', 'wo*rd*s', 'wo<em>rd</em>s'],
  ['one star before, two after', 'a *word** b', 'a *word** b'],
  ['blocks', '# Title\n## Sub\n- a\n- b\n1. one\n2. two\n> q\n> r\n---\nplain\nmore',
    '<h1 class="chat-heading chat-h1">Title</h1><h2 class="chat-heading chat-h2">Sub</h2><ul class="chat-list"><li>a</li><li>b</li></ul><ol class="chat-list"><li>one</li><li>two</li></ol><blockquote class="chat-blockquote">q<br>r</blockquote><hr class="chat-hr">plain<br>more'],
  ['a typed tag pair renders styled', '[i]go[/i]', '<em>go</em>'],
  ['tags in any case, in their order', '[B][u]x[/U][/b] [sup]2[/sup][sub]n[/sub]', '<strong><u class="chat-underline">x</u></strong> <sup>2</sup><sub>n</sub>'],
  ['near-white colour is marked light', '[color=#f2f2f2]w[/color]', '<span class="chat-colored-text" style="color:#f2f2f2" data-light="">w</span>'],
  ['dark colour is not marked', '[color=Navy]n[/color]', '<span class="chat-colored-text" style="color:navy">n</span>'],
  ['rgba and hsl colours', '[color=rgba(1, 2, 3, .5)]a[/color][bg=hsl(120, 50%, 50%)]b[/bg]',
    '<span class="chat-colored-text" style="color:rgba(1, 2, 3, .5)">a</span><mark class="chat-highlight" style="background-color:hsl(120, 50%, 50%)">b</mark>'],
  ['unknown colour word shows as text', '[color=blurple]x[/color]', '[color=blurple]x[/color]'],
  ['size outside s/m/l shows as text', '[size=xl]x[/size]', '[size=xl]x[/size]'],
  ['sizes', '[size=l]x[/size]', '<span class="chat-sized-text" style="font-size:22.82px">x</span>'],
  ['a known font', '[font=vibes]x[/font]', '<span class="chat-cursive-text" style="font-family:&#39;Great Vibes&#39;, cursive">x</span>'],
  ['an unknown font key shows as text', '[font=comic]x[/font]', '[font=comic]x[/font]'],
  ['a pair across a line break is not matched', '[b]a\nb[/b]', 'a<br>b'],
  ['leftover tags are removed', '[b]x [color=red]y', 'x y'],
];

describe('renderMessageContent', () => {
  test('each step, in order, on the project\'s cases', async () => {
    await pageReady();
    const out = await render(CASES.map((c) => c[1]));
    CASES.forEach(([name, , want], i) => {
      if (want instanceof RegExp) assert.match(out[i], want, name);
      else assert.equal(out[i], want.replaceAll('ORIGIN', origin), name);
    });
  });

  test('the light-colour rule follows the theme without a redraw', async () => {
    await pageReady();
    const colors = await page.evaluate(() => {
      const box = document.createElement('div');
      box.className = 'message-content';
      box.innerHTML = window.bramlyneFeatures.messaging.renderMessageContent('[color=#f2f2f2]w[/color][color=#123456]d[/color]');
      document.body.appendChild(box);
      const read = () => [...box.querySelectorAll('.chat-colored-text')].map((el) => getComputedStyle(el).color);
      const root = document.documentElement;
      const was = root.getAttribute('data-theme');
      root.setAttribute('data-theme', 'daylight');
      const day = read();
      root.setAttribute('data-theme', 'nord');
      const nord = read();
      if (was === null) root.removeAttribute('data-theme');
      else root.setAttribute('data-theme', was);
      box.remove();
      return { day, nord };
    });
    assert.deepEqual(colors.day, ['rgb(0, 0, 0)', 'rgb(18, 52, 86)']);
    assert.deepEqual(colors.nord, ['rgb(242, 242, 242)', 'rgb(18, 52, 86)']);
  });

  test('adversarial long texts render without stalling the page', async () => {
    await pageReady();
    const times = await page.evaluate(() => ['[b]', '**', '||', '!['].map((piece) => {
      const text = piece.repeat(Math.ceil(50000 / piece.length)).slice(0, 50000);
      const t0 = performance.now();
      window.bramlyneFeatures.messaging.renderMessageContent(text);
      window.bramlyneFeatures.messaging.renderMessageContent(`${text}\n${text}`);
      return performance.now() - t0;
    }));
    // Linear work takes milliseconds; a quadratic scan of 50,000 characters takes seconds.
    for (const ms of times) assert.ok(ms < 1500, `took ${ms} ms`);
  });
});

// Payloads that would set window.__pwned (or load a foreign resource) if any markup slipped through.
const PWN = 'window.__pwned=1';
const HOSTILE = [
  `<script>${PWN}</script>`,
  `<img src=x onerror="${PWN}">`,
  `<svg onload="${PWN}"></svg>`,
  `<svg><script>${PWN}</script></svg>`,
  `<iframe src="javascript:${PWN}"></iframe>`,
  `<a href="javascript:${PWN}">x</a>`,
  `[x](javascript:${PWN})`,
  `[x](JaVaScRiPt:${PWN})`,
  `[x](data:text/html,<script>${PWN}</script>)`,
  `![x](javascript:${PWN})`,
  `![x](data:image/svg+xml,<svg onload=${PWN}>)`,
  `[x](http://a.test/" onmouseover="${PWN})`,
  `![x" onerror="${PWN}](http://a.test/i.png)`,
  `![x](http://a.test/i.png" onerror="${PWN})`,
  `http://a.test/"><img src=x onerror=${PWN}>`,
  `http://a.test/'onmouseover='${PWN}'`,
  `https://media.giphy.com/x" onerror="${PWN}`,
  `javascript:${PWN}`,
  `data:text/html;base64,PHNjcmlwdD4=`,
  `[color=red" onmouseover="${PWN}]x[/color]`,
  `[color=red;background:url(http://evil.test/x)]x[/color]`,
  `[color=expression(${PWN})]x[/color]`,
  `[color=var(--x);background:url(//evil.test)]x[/color]`,
  `[bg=url(http://evil.test/x)]x[/bg]`,
  `[bg=#fff" style="position:fixed]x[/bg]`,
  `[size=l" onclick="${PWN}]x[/size]`,
  `[font=vibes" onclick="${PWN}]x[/font]`,
  `[font=__proto__]x[/font]`,
  `[b]<img src=x onerror=${PWN}>[/b]`,
  `**<script>${PWN}</script>**`,
  `\`<img src=x onerror=${PWN}>\``,
  `\`\`\`html\n<img src=x onerror=${PWN}>\n\`\`\``,
  `\`\`\`"><img src=x onerror=${PWN}>\`\`\``,
  `||<svg onload=${PWN}>||`,
  `@<img src=x onerror=${PWN}>`,
  `:party" onerror="${PWN}:`,
  `\u0001 0 \u0001 [b]\u00010\u0001[/b]`,
  `\u0000CODEBLOCK_0\u0000<script>${PWN}</script>`,
  `# <img src=x onerror=${PWN}>`,
  `> <img src=x onerror=${PWN}>`,
  `- <a href=javascript:${PWN}>x</a>`,
  `[file:x" onerror="${PWN}.mp3](/uploads/a.mp3|1)`,
  `[file:x.pdf](javascript:${PWN}|1)`,
  `[file:x.pdf](//evil.test/x|1)`,
  `/uploads/a.png?"onerror="${PWN}`,
  `[x](http://a.test/)<style>*{background:url(http://evil.test)}</style>`,
  `[i][x](http://a.test/[/i]" onclick="${PWN})`,
  `_<img src=x onerror=${PWN}>_`,
  `&lt;script&gt;${PWN}&lt;/script&gt;`,
  `[color=#000]<math><mi xlink:href="javascript:${PWN}">x</mi></math>[/color]`,
];

const ELEMENTS = {
  A: ['href', 'target', 'rel', 'class', 'download'], IMG: ['class', 'src', 'alt', 'loading', 'decoding', 'title', 'draggable'],
  SPAN: ['class', 'style', 'title', 'data-light'], MARK: ['class', 'style'], DIV: ['class', 'data-lang'], U: ['class'], EM: ['class'],
  AUDIO: ['controls', 'preload', 'src'], VIDEO: ['class', 'controls', 'preload', 'src'], H1: ['class'], H2: ['class'], H3: ['class'],
  HR: ['class'], BLOCKQUOTE: ['class'], UL: ['class'], OL: ['class'], LI: [], STRONG: [], DEL: [], CODE: [], PRE: [], SUP: [], SUB: [], BR: [],
};

describe('hostile input', () => {
  test(`${HOSTILE.length} payloads give only the renderer's elements, attributes and web addresses`, async () => {
    await pageReady();
    assert.ok(HOSTILE.length >= 40);
    const problems = await page.evaluate(({ payloads, elements, chat }) => {
      const out = [];
      const box = document.createElement('div');
      box.className = 'message-content';
      document.body.appendChild(box);
      payloads.forEach((p, i) => {
        const rendered = window.bramlyneFeatures.messaging.renderMessageContent(p);
        const tpl = document.createElement('template');
        tpl.innerHTML = rendered;
        for (const el of tpl.content.querySelectorAll('*')) {
          const allowed = elements[el.tagName];
          if (!allowed) {
            out.push(`#${i}: element ${el.tagName}`);
            continue;
          }
          for (const a of el.attributes) {
            if (!allowed.includes(a.name)) out.push(`#${i}: ${el.tagName}[${a.name}]`);
          }
          for (const name of ['href', 'src']) {
            const v = el.getAttribute(name);
            if (v === null) continue;
            const ok = /^https?:\/\//.test(v) && (() => { try { return ['http:', 'https:'].includes(new URL(v).protocol); } catch { return false; } })();
            if (!ok) out.push(`#${i}: ${name}=${v}`);
            // A typed link may lead anywhere; nothing may load from a foreign host by itself.
            if (name === 'src' && ok && new URL(v).host === 'evil.test') out.push(`#${i}: foreign ${name}=${v}`);
          }
          const style = el.getAttribute('style');
          if (style !== null && !/^(color|background-color|font-size|font-family):[^;]*$/.test(style)) out.push(`#${i}: style=${style}`);
          if (style && /url\(|expression|;/.test(style)) out.push(`#${i}: style=${style}`);
        }
        const host = document.createElement('div');
        host.innerHTML = rendered;
        box.appendChild(host);
      });
      window.__box = box;
      return out.concat(chat ? [] : ['no origin']);
    }, { payloads: HOSTILE, elements: ELEMENTS, chat: origin });
    assert.deepEqual(problems, []);
    // Every image settled (loaded or failed): any handler a payload smuggled has had its chance.
    await waitInPage(page, () => [...window.__box.querySelectorAll('img')].every((img) => img.complete));
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
  });
});

describe('shown bodies', () => {
  test('new custom emojis patch shown bodies outside code, links, emoji and spoilers', async () => {
    await pageReady();
    const out = await page.evaluate(() => {
      const body = document.createElement('div');
      body.className = 'message-content';
      body.innerHTML = 'hi :newone: and =P<code>:newone:</code><a href="https://a.test">=P</a><span class="spoiler">=P</span> end=P';
      document.body.appendChild(body);
      window.bramlyneCore.seams.call('replaceNewCustomEmojis', [{ name: 'new`one', code: '=P', url: '/e/n.png', size: 'xs' }, { name: 'nourl' }]);
      const html = body.innerHTML;
      body.remove();
      return html;
    });
    const img = (title) => `<img class="custom-emoji size-xs" src="${origin}/e/n.png" alt="new\`one" title="${title}" draggable="false">`;
    assert.equal(out, `hi ${img('new`one')} and ${img('=P')}<code>:newone:</code><a href="https://a.test">=P</a><span class="spoiler">=P</span> end${img('=P')}`);
  });

  test('a click on a decryption failure starts the key repair', async () => {
    await pageReady();
    await page.evaluate(() => {
      window.__repairs = 0;
      window.bramlyneCore.seams.provide('startKeyRepair', () => { window.__repairs += 1; }, { replace: true });
      const body = document.createElement('div');
      body.id = 'fail-body';
      body.className = 'message-content';
      body.innerHTML = window.bramlyneFeatures.messaging.renderMessageContent('[Encrypted — unable to decrypt]');
      document.body.appendChild(body);
    });
    await page.click('#fail-body .e2e-fix-hint');
    assert.equal(await page.evaluate(() => window.__repairs), 1);
  });
});
