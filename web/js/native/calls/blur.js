// The background blur pipeline: takes the camera track and gives a track of the same picture with
// everything but the person blurred. The person's mask comes from the shared segmenter; until it
// is loaded, or when it cannot load or segmenting fails, the whole picture is blurred.
//
// Where the browser processes video frames on tracks, each camera frame is composed on an
// off-screen canvas and emitted as a new frame with the same time stamp; otherwise a hidden video
// element plays the camera and a canvas, captured at 30 frames per second, is sent.
import { loadSegmenter } from './segmenter.js';

export const BLUR_STATES = Object.freeze({ LOADING: 'loading', READY: 'ready', FAILED: 'failed' });

// The background's blur radius for a picture of this size.
export const blurRadius = (width, height) => Math.max(8, Math.round(Math.max(width, height) / 40));

const FALLBACK_FPS = 30;
// Frames are segmented from a copy whose longer side is this long (the model's own input is
// smaller still); the mask is stretched back over the frame.
const SEGMENT_SIDE = 256;
const FALLBACK_TICK_MS = 33;

const hasFrameStreams = () => typeof MediaStreamTrackProcessor === 'function' && typeof MediaStreamTrackGenerator === 'function'
  && typeof OffscreenCanvas === 'function' && typeof VideoFrame === 'function';

const makeCanvas = (w, h) => {
  if (typeof OffscreenCanvas === 'function') return new OffscreenCanvas(w, h);
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  return c;
};

// The mask canvas follows each mask's size; its alpha is the person's confidence.
function maskPainter() {
  let canvas = null;
  let ctx = null;
  let image = null;
  return {
    get canvas() { return canvas; },
    paint({ width, height, confidence }) {
      if (!canvas) {
        canvas = makeCanvas(width, height);
        ctx = canvas.getContext('2d');
      }
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        image = null;
      }
      if (!image) image = ctx.createImageData(width, height);
      const px = image.data;
      for (let i = 0, n = width * height; i < n; i++) {
        px[i * 4 + 3] = confidence[i] * 255;
      }
      ctx.putImageData(image, 0, 0);
    },
  };
}

// One composition: the sharp person over the blurred frame, or the whole frame blurred.
function compose(ctx, source, width, height, mask) {
  const k = blurRadius(width, height);
  ctx.save();
  ctx.globalCompositeOperation = 'copy';
  if (mask) {
    ctx.filter = 'blur(2px)';
    ctx.drawImage(mask, 0, 0, width, height);
    ctx.filter = 'none';
    ctx.globalCompositeOperation = 'source-in';
    ctx.drawImage(source, 0, 0, width, height);
    ctx.globalCompositeOperation = 'destination-over';
  }
  ctx.filter = `blur(${k}px)`;
  ctx.drawImage(source, -k, -k, width + 2 * k, height + 2 * k);
  ctx.restore();
}

// State and masks shared by both forms. Segmenting runs on the page's main thread: after a
// segmentation that took d ms the next frame is segmented no sooner than d ms later, so a slow
// machine keeps its page responsive and the frames between reuse the last mask.
function pipelineCore(onState) {
  const painter = maskPainter();
  let small = null;
  let smallCtx = null;
  let nextAt = 0;
  const shrink = (source, width, height) => {
    const scale = Math.min(1, SEGMENT_SIDE / Math.max(width, height));
    const w = Math.max(1, Math.round(width * scale));
    const h = Math.max(1, Math.round(height * scale));
    if (!small) {
      small = makeCanvas(w, h);
      smallCtx = small.getContext('2d');
    }
    if (small.width !== w || small.height !== h) {
      small.width = w;
      small.height = h;
    }
    smallCtx.drawImage(source, 0, 0, w, h);
    return small;
  };
  const core = {
    state: BLUR_STATES.LOADING,
    stopped: false,
    segmenter: null,
    hasMask: false,
    stats: { frames: 0, masked: 0 },
    set(state) {
      if (core.stopped || core.state === state || core.state === BLUR_STATES.FAILED) return;
      core.state = state;
      try { onState?.(state); } catch { /* the listener's fault is not the pipeline's */ }
    },
    // Segments the source when the segmenter is there; returns the mask canvas to use, if any.
    maskFor(source, width, height) {
      if (core.segmenter && core.state === BLUR_STATES.READY && performance.now() >= nextAt) {
        try {
          const began = performance.now();
          core.segmenter.segment(shrink(source, width, height), (m) => {
            painter.paint(m);
            core.hasMask = true;
          });
          const ended = performance.now();
          nextAt = ended + (ended - began);
        } catch {
          core.segmenter = null;
          core.hasMask = false;
          core.set(BLUR_STATES.FAILED);
        }
      }
      const mask = core.hasMask && core.state === BLUR_STATES.READY ? painter.canvas : null;
      core.stats.frames += 1;
      if (mask) core.stats.masked += 1;
      return mask;
    },
  };
  loadSegmenter().then((segmenter) => {
    if (core.stopped) return;
    core.segmenter = segmenter;
    core.set(BLUR_STATES.READY);
  }, () => core.set(BLUR_STATES.FAILED));
  return core;
}

// One turn of the page's task queue: a posted message, which no page clock holds back.
function taskTurn() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

function frameStreamPipeline(track, core) {
  const processor = new MediaStreamTrackProcessor({ track });
  const generator = new MediaStreamTrackGenerator({ kind: 'video' });
  const canvas = new OffscreenCanvas(1, 1);
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('no 2d context');
  const transformer = new TransformStream({
    async transform(frame, controller) {
      // When composing takes longer than the camera's frame interval, the next frame is always
      // there and the pipe would run from frame to frame in promise jobs alone, never letting the
      // page's tasks (its socket, timers, the segmenter's file reads) run.
      await taskTurn();
      if (core.stopped) {
        frame.close();
        return;
      }
      try {
        const width = frame.displayWidth;
        const height = frame.displayHeight;
        if (canvas.width !== width || canvas.height !== height) {
          canvas.width = width;
          canvas.height = height;
        }
        compose(ctx, frame, width, height, core.maskFor(frame, width, height));
        const out = new VideoFrame(canvas, { timestamp: frame.timestamp, alpha: 'discard' });
        frame.close();
        if (core.stopped) out.close();
        else controller.enqueue(out);
      } catch {
        frame.close();
      }
    },
  });
  // Aborting the pipe releases the camera's frames and closes the generator.
  const pipe = new AbortController();
  processor.readable.pipeThrough(transformer).pipeTo(generator.writable, { signal: pipe.signal }).catch(() => {});
  return {
    form: 'frames',
    track: generator,
    stop() {
      pipe.abort();
      generator.stop();
    },
  };
}

function videoElementPipeline(track, core) {
  const video = document.createElement('video');
  video.muted = true;
  video.playsInline = true;
  video.autoplay = true;
  video.setAttribute('aria-hidden', 'true');
  Object.assign(video.style, {
    position: 'fixed', left: '-10px', top: '-10px', width: '2px', height: '2px', opacity: '0', pointerEvents: 'none',
  });
  video.srcObject = new MediaStream([track]);
  document.body.appendChild(video);
  const settings = track.getSettings?.() || {};
  const canvas = document.createElement('canvas');
  canvas.width = settings.width || 640;
  canvas.height = settings.height || 480;
  const ctx = canvas.getContext('2d');
  const out = canvas.captureStream(FALLBACK_FPS).getVideoTracks()[0];
  if (!ctx || !out) {
    video.remove();
    throw new Error('no canvas capture');
  }
  let frameHandle = 0;
  let tick = 0;
  const draw = () => {
    if (core.stopped) return;
    const width = video.videoWidth;
    const height = video.videoHeight;
    if (width && height) {
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
      }
      try {
        compose(ctx, video, width, height, core.maskFor(video, width, height));
      } catch { /* a frame that cannot be drawn is skipped */ }
    }
  };
  const byFrame = typeof video.requestVideoFrameCallback === 'function';
  if (byFrame) {
    const onFrame = () => {
      if (core.stopped) return;
      draw();
      frameHandle = video.requestVideoFrameCallback(onFrame);
    };
    frameHandle = video.requestVideoFrameCallback(onFrame);
  } else {
    tick = setInterval(draw, FALLBACK_TICK_MS);
  }
  video.play().catch(() => {});
  return {
    form: 'canvas',
    track: out,
    stop() {
      if (byFrame) video.cancelVideoFrameCallback?.(frameHandle);
      else clearInterval(tick);
      out.stop();
      video.pause();
      video.srcObject = null;
      video.remove();
    },
  };
}

// Starts blurring `track`: { track, state, form, stats, stop() }, or null when no pipeline can run here
// (the caller then sends the camera track itself). onState(state) follows "loading", "ready" and
// "failed".
export function startBlurPipeline(track, { onState } = {}) {
  if (!track || track.kind !== 'video' || track.readyState === 'ended') return null;
  let core = null;
  let form = null;
  try {
    core = pipelineCore(onState);
    form = hasFrameStreams() ? frameStreamPipeline(track, core) : videoElementPipeline(track, core);
  } catch {
    if (core) core.stopped = true;
    return null;
  }
  const pipeline = {
    track: form.track,
    form: form.form,
    get state() { return core.state; },
    get stopped() { return core.stopped; },
    // Frames composed, and how many of them with the person's mask.
    get stats() { return { ...core.stats }; },
    stop() {
      if (core.stopped) return;
      core.stopped = true;
      try { form.stop(); } catch { /* already torn down */ }
    },
  };
  return pipeline;
}
