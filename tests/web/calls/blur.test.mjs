// The background blur pipeline in a page of the web origin with a fake camera: the segmenter
// loading from our origin, then masking the camera's real picture, and the output track decoded;
// both forms (frame streams, and the hidden video with a captured canvas when the browser has no
// track processor); a file of the segmenter served altered makes that pipeline fail (everything
// blurred) while the next one loads again, and a segmentation error fails the pipeline it hit.
// No request may leave our origin.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startEnv, until, waitInPage } from '../harness/env.mjs';
import { WEBRTC_ARGS, blockedUrls } from '../harness/browser.mjs';

let env;
before(async () => { env = await startEnv({ browserArgs: WEBRTC_ARGS }); });
after(() => env?.close());

// The main window of a fresh instance with the fake host; `init` runs before its scripts. Every
// request the instance makes once `watch()` is called is recorded; `foreign()` lists those that
// left our origin.
async function blurPage({ init } = {}) {
  const host = await env.newHost();
  if (init) await host.context.addInitScript(init);
  let requests = null;
  host.context.on('request', (r) => requests?.push(r.url()));
  host.context.on('requestfinished', (r) => { if (r.url().includes('/segmenter/')) segmenterFetches += 1; });
  const win = await host.open('main');
  const { page } = win;
  await waitInPage(page, () => !!window.bramlyneFeatures?.calls?.startBlurPipeline);
  // The fake camera, opened without awaiting the capture in the evaluate.
  await page.evaluate(() => {
    window.blurTest = { pipes: [] };
    navigator.mediaDevices.getUserMedia({ video: { width: 640, height: 480 } })
      .then((s) => { window.blurTest.camera = s.getVideoTracks()[0]; }, (e) => { window.blurTest.cameraError = e.name; });
  });
  await waitInPage(page, () => window.blurTest.camera || window.blurTest.cameraError);
  assert.equal(await page.evaluate(() => window.blurTest.cameraError || null), null, 'the fake camera opens');
  return {
    host,
    page,
    console: () => win.console.slice(-8).map((m) => m.text.slice(0, 200)),
    watch: () => { requests = []; },
    foreign: () => (requests || []).filter((u) => !/^(blob|data):/.test(u) && new URL(u).origin !== env.webOrigin && new URL(u).origin !== env.chatOrigin),
  };
}

// Starts a pipeline on the page's camera; its states are recorded and its output plays in a video.
const startPipe = (page) => page.evaluate(() => {
  const states = [];
  const pipe = window.bramlyneFeatures.calls.startBlurPipeline(window.blurTest.camera, { onState: (s) => states.push(s) });
  if (!pipe) return -1;
  const video = document.createElement('video');
  video.muted = true;
  video.srcObject = new MediaStream([pipe.track]);
  document.body.appendChild(video);
  video.play().catch(() => {});
  window.blurTest.pipes.push({ pipe, states, video, first: pipe.state });
  return window.blurTest.pipes.length - 1;
});

const pipeInfo = (page, i) => page.evaluate((n) => {
  const { pipe, states, video, first } = window.blurTest.pipes[n];
  return {
    first, state: pipe.state, states, form: pipe.form, stats: pipe.stats, live: pipe.track.readyState,
    decoded: video.getVideoPlaybackQuality().totalVideoFrames, width: video.videoWidth, height: video.videoHeight,
    library: !!window.BramlyneVision, loader: typeof self.ModuleFactory,
  };
}, i);

let pageConsole = () => [];
async function untilInfo(page, i, ok, what) {
  let last = null;
  try {
    return await until(async () => {
      last = await pipeInfo(page, i);
      return ok(last) ? last : null;
    }, { what });
  } catch (err) {
    throw new Error(`${err.message}; last: ${JSON.stringify(last)}; page console: ${JSON.stringify(pageConsole())}`);
  }
}

// Segmenter files the instance has finished fetching (across the file's pages).
let segmenterFetches = 0;
// Loading goes through steps (each file fetched, the library run, its loader run and taken, the
// state changed, a first mask); each step gets a full wait of its own, so a slow machine is waited
// for while one that stops making progress still fails.
const stepOf = (x) => `${segmenterFetches}:${x.library}:${x.loader}:${x.state}:${x.stats.masked > 0}`;
async function untilStep(page, i, ok, what) {
  let step = null;
  const moved = (y) => {
    const now = stepOf(y);
    if (step === null) step = now;
    return now !== step;
  };
  for (;;) {
    const x = await untilInfo(page, i, (y) => ok(y) || moved(y), what);
    if (ok(x)) return x;
    step = stepOf(x);
  }
}

// The output keeps decoding new frames at the camera's size.
async function framesGrow(page, i) {
  const a = await untilInfo(page, i, (x) => x.decoded > 0 && x.width > 0, 'the output decoding');
  const b = await untilInfo(page, i, (x) => x.decoded > a.decoded + 5, 'more output frames');
  assert.deepEqual([b.width, b.height], [640, 480], 'the output has the camera\'s size');
  return b;
}

const noTrackProcessor = () => {
  delete window.MediaStreamTrackProcessor;
  delete window.MediaStreamTrackGenerator;
};

describe('the blur pipeline', () => {
  for (const { form, init } of [{ form: 'frames' }, { form: 'canvas', init: noTrackProcessor }]) {
    test(`${form}: loading, then the camera's picture masked by the segmenter, the output decoding`, async () => {
      const { host, page, foreign, watch, console } = await blurPage({ init });
      pageConsole = console;
      try {
        watch();
        const i = await startPipe(page);
        assert.notEqual(i, -1, 'the pipeline starts');
        const started = await pipeInfo(page, i);
        assert.equal(started.first, 'loading');
        assert.equal(started.form, form);
        const ready = await untilStep(page, i, (x) => x.state !== 'loading' && x.stats.masked > 0, 'masked frames');
        assert.equal(ready.state, 'ready');
        assert.deepEqual(ready.states, ['ready'], 'one change: loaded');
        await framesGrow(page, i);

        // A second pipeline shares the loaded segmenter; stopping the first ends its output only.
        const j = await startPipe(page);
        await untilStep(page, j, (x) => x.state === 'ready' && x.stats.masked > 0, 'the second pipeline masking');
        await page.evaluate(() => window.blurTest.pipes[0].pipe.stop());
        await untilInfo(page, i, (x) => x.live === 'ended', 'the stopped output ended');
        await framesGrow(page, j);
        assert.equal(await page.evaluate(() => window.blurTest.camera.readyState), 'live', 'the camera stays live');
        if (form === 'canvas') {
          await page.evaluate(() => window.blurTest.pipes[1].pipe.stop());
          // The pipelines' hidden players of the camera are gone.
          await waitInPage(page, () => ![...document.querySelectorAll('video')].some((v) => v.srcObject?.getTracks().includes(window.blurTest.camera)));
        }
        assert.deepEqual(foreign(), [], 'no request left our origin');
      } finally {
        await host.close();
      }
    });
  }

  test('a segmenter file served altered fails that pipeline (all blurred); the next one loads again', async () => {
    const { host, page, foreign, watch, console } = await blurPage();
    pageConsole = console;
    try {
      watch();
      let altered = null;
      // The shipped file with one byte changed, the binary cut to its first MiB so the route stays
      // light on a busy machine (any change fails the digest alike).
      await host.context.route(/\/segmenter\//, (route) => {
        const file = new URL(route.request().url()).pathname.split('/').pop();
        if (file !== altered) return route.continue();
        const body = fs.readFileSync(path.join(env.dist, 'segmenter', file)).subarray(0, 1 << 20);
        body[body.length >> 1] ^= 0x55;
        const contentType = file.endsWith('.js') ? 'text/javascript' : 'application/octet-stream';
        return route.fulfill({ status: 200, contentType, body });
      });
      // The module first (while it has never run: the integrity check), then the binary and the
      // model (the hashes of the fetched bytes); the first failed pipeline's output goes on, all blurred.
      for (const file of ['vision_bundle.js', 'vision_wasm_internal.wasm', 'selfie_segmentation_landscape.tflite']) {
        altered = file;
        const i = await startPipe(page);
        const failed = await untilStep(page, i, (x) => x.state !== 'loading', `the pipeline with ${file} altered settled`);
        assert.equal(failed.state, 'failed', `${file} altered`);
        assert.deepEqual(failed.states, ['failed'], `${file} altered`);
        if (i === 0) {
          const blurred = await framesGrow(page, i);
          assert.equal(blurred.stats.masked, 0, 'no frame was masked');
        }
        await page.evaluate((n) => window.blurTest.pipes[n].pipe.stop(), i);
      }
      altered = null;
      const i = await startPipe(page);
      await untilStep(page, i, (x) => x.state === 'ready' && x.stats.masked > 0, 'the next pipeline loaded and masking');
      await framesGrow(page, i);
      assert.deepEqual(foreign(), [], 'no request left our origin');
    } finally {
      await host.close();
    }
  });

  // The library's segmenter made to throw from its third frame on, through the global the shipped
  // script sets.
  const throwingSegmenter = () => {
    let vision;
    Object.defineProperty(window, 'BramlyneVision', {
      configurable: true,
      get: () => vision,
      set: (v) => {
        const create = v.ImageSegmenter.createFromOptions.bind(v.ImageSegmenter);
        v.ImageSegmenter.createFromOptions = async (...args) => {
          const seg = await create(...args);
          const segment = seg.segmentForVideo.bind(seg);
          let n = 0;
          seg.segmentForVideo = (...a) => {
            n += 1;
            if (n >= 3) throw new Error('segmentation broke');
            return segment(...a);
          };
          return seg;
        };
        vision = v;
      },
    });
  };

  test('a segmentation error fails the pipeline: no mask from then on, the output goes on', async () => {
    const { host, page, console } = await blurPage({ init: throwingSegmenter });
    pageConsole = console;
    try {
      const i = await startPipe(page);
      const broken = await untilStep(page, i, (x) => x.state === 'failed', 'the pipeline failed');
      assert.deepEqual(broken.states, ['ready', 'failed']);
      assert.ok(broken.stats.masked > 0, 'it masked before');
      const later = await framesGrow(page, i);
      assert.equal(later.stats.masked, broken.stats.masked, 'no frame masked after the error');
      assert.ok(later.stats.frames > broken.stats.frames, 'frames still composed, all blurred');
    } finally {
      await host.close();
    }
  });

  // The browser's own background requests also end there; none may be the segmenter's.
  test('the refusing proxy was asked for none of the segmenter\'s outside addresses', () => {
    const theirs = [...blockedUrls].filter((u) => /odml|mediapipe|tasks-vision|jsdelivr|storage\.googleapis|tflite|wasm/i.test(u));
    assert.deepEqual(theirs, []);
  });
});
