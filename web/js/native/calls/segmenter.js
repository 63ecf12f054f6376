// The person segmenter behind the background blur: loaded once per page from our own origin and
// shared by every blur pipeline. Each file is checked against the digest the build shipped it with
// before it is used: the scripts through their integrity attribute, the WebAssembly binary and the
// model by hashing the fetched bytes. The loader script runs before the library is asked for the
// segmenter, so the library itself loads nothing; the binary is handed over as a blob address and
// the model as bytes. A failed loading is forgotten, so the next pipeline tries again.
import { safeUrl } from '../core/index.js';
import { SEGMENTER_FILES, VISION_GLOBAL } from './segmenterFiles.js';

const PERSON_WORDS = ['person', 'human', 'selfie', 'foreground'];

// Which confidence mask is the person's.
export function personMaskIndex(labels) {
  const list = Array.isArray(labels) ? labels : [];
  const hit = list.findIndex((l) => PERSON_WORDS.some((w) => String(l).toLowerCase().includes(w)));
  if (hit >= 0) return hit;
  return list.length > 1 ? 1 : 0;
}

// A file's address, always on the page's own origin.
function fileUrl(f) {
  const url = new URL(f.path, document.baseURI);
  if (url.origin !== new URL(document.baseURI).origin) throw new Error(`${f.path}: not on our origin`);
  return url.href;
}

function hexToBase64(hex) {
  let bin = '';
  for (let i = 0; i < hex.length; i += 2) bin += String.fromCharCode(parseInt(hex.slice(i, i + 2), 16));
  return btoa(bin);
}

async function sha256Hex(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

// Read by XMLHttpRequest: the host's engine (Qt WebEngine 6.4) refuses fetch() on its private
// scheme ("URL scheme is not supported") but loads it this way.
function readBytes(f) {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open('GET', fileUrl(f));
    xhr.responseType = 'arraybuffer';
    xhr.addEventListener('load', () => {
      if (xhr.status === 200 && xhr.response) resolve(xhr.response);
      else reject(new Error(`${f.path}: HTTP ${xhr.status}`));
    });
    xhr.addEventListener('error', () => reject(new Error(`${f.path}: failed to load`)));
    xhr.send();
  });
}

// The file's bytes, only when they hash to the shipped digest.
async function fetchChecked(f) {
  const bytes = await readBytes(f);
  if ((await sha256Hex(bytes)) !== f.sha256) throw new Error(`${f.path}: digest mismatch`);
  return bytes;
}

// Runs one of our scripts; the browser refuses it unless its bytes match the digest.
function runScript(f) {
  const src = fileUrl(f);
  return new Promise((resolve, reject) => {
    const el = document.createElement('script');
    el.integrity = `sha256-${hexToBase64(f.sha256)}`;
    el.async = false;
    el.addEventListener('load', () => { el.remove(); resolve(); });
    el.addEventListener('error', () => { el.remove(); reject(new Error(`${f.path}: refused or failed to load`)); });
    // As a path of this page's origin: safeUrl admits that, not the host's private scheme
    // written out.
    el.src = safeUrl(new URL(src).pathname);
    document.head.appendChild(el);
  });
}

// The library consumes the loader's factory with every segmenter it creates.
async function ensureLoader() {
  if (typeof self.ModuleFactory !== 'function') await runScript(SEGMENTER_FILES.loader);
  if (typeof self.ModuleFactory !== 'function') throw new Error('the segmenter loader did not start');
}

// WebGL drawn by a software rasteriser makes the GPU delegate far slower than the CPU one (seconds
// per frame, the page frozen meanwhile), so the GPU is only asked for when it is a real one.
function hardwareWebGl() {
  try {
    const canvas = typeof OffscreenCanvas === 'function' ? new OffscreenCanvas(1, 1) : document.createElement('canvas');
    const gl = canvas.getContext('webgl2');
    if (!gl) return false;
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const renderer = String(info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER));
    gl.getExtension('WEBGL_lose_context')?.loseContext();
    return !/swiftshader|llvmpipe|softpipe|software|basic render/i.test(renderer);
  } catch {
    return false;
  }
}

const segmenterOptions = (model, delegate) => ({
  baseOptions: { modelAssetBuffer: new Uint8Array(model), delegate },
  runningMode: 'VIDEO',
  outputConfidenceMasks: true,
  outputCategoryMask: false,
});

// Time stamps handed to the segmenter grow across all pipelines of the page.
let lastStamp = 0;
function nextStamp() {
  lastStamp = Math.max(Math.floor(performance.now()), lastStamp + 1);
  return lastStamp;
}

function wrap(segmenter, delegate) {
  const labels = (() => {
    try { return segmenter.getLabels(); } catch { return []; }
  })();
  const index = personMaskIndex(labels);
  return {
    labels,
    delegate,
    // Segments one frame (a VideoFrame, video element or canvas); onMask gets { width, height,
    // confidence } while the mask is valid. Throws what the segmenter throws.
    segment(source, onMask) {
      segmenter.segmentForVideo(source, nextStamp(), (result) => {
        const masks = result?.confidenceMasks || [];
        const mask = masks[index] || masks[0];
        if (mask) onMask({ width: mask.width, height: mask.height, confidence: mask.getAsFloat32Array() });
      });
    },
  };
}

async function load() {
  const [wasm, model] = await Promise.all([fetchChecked(SEGMENTER_FILES.wasm), fetchChecked(SEGMENTER_FILES.model)]);
  if (!window[VISION_GLOBAL]) await runScript(SEGMENTER_FILES.module);
  const vision = window[VISION_GLOBAL];
  if (!vision?.ImageSegmenter) throw new Error('the segmentation library did not start');
  const wasmUrl = URL.createObjectURL(new Blob([wasm], { type: 'application/wasm' }));
  const fileset = { wasmLoaderPath: '', wasmBinaryPath: wasmUrl };
  try {
    if (hardwareWebGl()) {
      try {
        await ensureLoader();
        return wrap(await vision.ImageSegmenter.createFromOptions(fileset, segmenterOptions(model, 'GPU')), 'GPU');
      } catch { /* the CPU below */ }
    }
    await ensureLoader();
    return wrap(await vision.ImageSegmenter.createFromOptions(fileset, segmenterOptions(model, 'CPU')), 'CPU');
  } finally {
    URL.revokeObjectURL(wasmUrl);
  }
}

let loading = null;

// The page's segmenter (a promise), loading it on first use.
export function loadSegmenter() {
  if (!loading) {
    loading = load().catch((err) => {
      loading = null;
      throw err;
    });
  }
  return loading;
}
