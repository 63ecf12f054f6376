// Renderer benchmark in headless Chromium: a fixed corpus of 1,000 varied messages through
// renderMessageContent against a plain baseline (escape and line breaks) in the same page and
// run, as messages per second; then a 1,000-message history built in a fragment and inserted
// once, timed to the first frame after insertion, against the baseline's rows. Records the
// figures under "render" in bench/baseline.json. Goal: the history at most 2x the baseline.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startEnv } from '../tests/web/harness/env.mjs';

const RUNS = Number(process.env.BENCH_RUNS || 7);
const baselineFile = path.join(path.dirname(fileURLToPath(import.meta.url)), 'baseline.json');

// A fixed mix: plain, tagged, markdown, emoji, URLs and code, varied by index.
function corpus() {
  const kinds = [
    (i) => `plain message number ${i} with a few ordinary words in it`,
    (i) => `[font=vibes][size=l][color=#b4d4f8][u][b]styled ${i}[/b][/u][/color][/size][/font] and plain`,
    (i) => `**bold ${i}** then *italic* and ~~gone~~ with \`code\` @user${i % 7}`,
    (i) => `\u{1F525}\u{1F604} :fire: party ${i} :smile: \u{1F389}`,
    (i) => `see https://example.test/page/${i}?a=1&b=2 and (http://x.test/${i}).`,
    (i) => `\`\`\`js\nconst v${i} = [b]${i}[/b];\nreturn v${i};\n\`\`\``,
    (i) => `# Heading ${i}\n- one\n- two\n> quoted ${i}\nlast line`,
    (i) => `||spoiler ${i}|| and [link](https://example.test/${i}) ![img](https://example.test/${i}.png)`,
    (i) => `_waves at everyone ${i}_`,
    (i) => `a <b>not markup</b> & "quotes" 'too' ${i}`,
  ];
  return Array.from({ length: 1000 }, (_, i) => kinds[i % kinds.length](i));
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const env = await startEnv();
try {
  const page = await env.newPlainPage();
  await page.waitForFunction(() => !!window.bramlyneFeatures?.messaging);
  const result = await page.evaluate(async ({ texts, runs }) => {
    const { renderMessageContent } = window.bramlyneFeatures.messaging;
    const { escapeHtml } = window.bramlyneCore;
    const plain = (t) => escapeHtml(t).replace(/\n/g, '<br>');
    const throughput = (fn) => {
      const t0 = performance.now();
      for (let r = 0; r < 5; r++) for (const t of texts) fn(t);
      return (5 * texts.length) / ((performance.now() - t0) / 1000);
    };
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const history = async (fn) => {
      const list = document.createElement('div');
      list.className = 'message-list';
      document.body.appendChild(list);
      await frame();
      const t0 = performance.now();
      const fragment = document.createDocumentFragment();
      for (const [i, t] of texts.entries()) {
        const row = document.createElement('div');
        row.className = 'message';
        row.setAttribute('data-msg-id', String(i + 1));
        const body = document.createElement('div');
        body.className = 'message-content';
        const bodyHtml = fn(t);
        body.innerHTML = bodyHtml;
        row.appendChild(body);
        fragment.appendChild(row);
      }
      list.appendChild(fragment);
      await frame();
      const ms = performance.now() - t0;
      list.remove();
      return ms;
    };
    throughput(renderMessageContent);
    throughput(plain);
    const out = { rendered: [], plain: [], historyRendered: [], historyPlain: [] };
    for (let r = 0; r < runs; r++) {
      out.rendered.push(throughput(renderMessageContent));
      out.plain.push(throughput(plain));
      out.historyRendered.push(await history(renderMessageContent));
      out.historyPlain.push(await history(plain));
    }
    return out;
  }, { texts: corpus(), runs: RUNS });
  const figures = {
    messagesPerSecond: Math.round(median(result.rendered)),
    baselinePerSecond: Math.round(median(result.plain)),
    historyMs: Number(median(result.historyRendered).toFixed(1)),
    baselineHistoryMs: Number(median(result.historyPlain).toFixed(1)),
  };
  figures.throughputRatio = Number((figures.baselinePerSecond / figures.messagesPerSecond).toFixed(2));
  figures.historyRatio = Number((figures.historyMs / figures.baselineHistoryMs).toFixed(2));
  console.log(`renderer: ${figures.messagesPerSecond} msg/s, baseline ${figures.baselinePerSecond} msg/s (baseline is ${figures.throughputRatio}x faster)`);
  console.log(`history of 1,000: ${figures.historyMs} ms, baseline ${figures.baselineHistoryMs} ms (ratio ${figures.historyRatio}, goal <= 2)`);
  const recorded = fs.existsSync(baselineFile) ? JSON.parse(fs.readFileSync(baselineFile, 'utf8')) : {};
  recorded.render = { ...figures, runs: RUNS, when: new Date().toISOString() };
  fs.writeFileSync(baselineFile, `${JSON.stringify(recorded, null, 2)}\n`);
} finally {
  await env.close();
}
