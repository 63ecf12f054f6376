// The page policy as both suites check it (the real host and the fake host): the policy text,
// a recorder of the page's refusals installed before any script runs, code injected the three
// ways inline code could run, and a frame and a form post that are refused. Each function
// runs in the page. The client's pages take frames of http(s) origins only (the music players:
// the chat server's player page and the media services); the toast takes none.
const policy = (frames) => [
  "default-src 'self'",
  "script-src 'self' 'wasm-unsafe-eval'",
  "style-src 'self' 'unsafe-inline' http: https:",
  "font-src 'self' http: https:",
  "img-src 'self' http: https: data: blob:",
  "media-src 'self' http: https: blob:",
  "connect-src 'self' http: https: ws: wss: blob:",
  "object-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
  `frame-src ${frames}`,
].join('; ');
export const PAGE_POLICY = policy('http: https:');
export const TOAST_POLICY = policy("'none'");
// The policy of a built page by its file name.
export const policyOf = (file) => (String(file).replace(/^.*\//, '').startsWith('toast.html') ? TOAST_POLICY : PAGE_POLICY);

// The path under another origin that the frame and the form name; nothing may ask for it.
export const PROBE_PATH = '/policy-probe';

export function recordViolations() {
  window.__violations = [];
  document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective));
}

// Returns how many refusals to wait for; whatever runs anyway lands in window.__ran.
export function injectInlineCode() {
  window.__ran = [];
  const script = document.createElement('script');
  script.textContent = 'window.__ran.push("inline script")';
  document.body.appendChild(script);
  const img = document.createElement('img');
  img.setAttribute('onerror', 'window.__ran.push("inline handler")');
  img.src = 'data:,not-an-image';
  document.body.appendChild(img);
  const link = document.createElement('a');
  link.href = 'javascript:window.__ran.push("script address")';
  document.body.appendChild(link);
  link.click();
  return 3;
}

// A frame no page takes (a document of its own scheme) and a form posted to `origin`; returns
// how many refusals to wait for.
export function injectFrameAndForm(origin) {
  const frame = document.createElement('iframe');
  frame.src = `data:text/html,<p>${origin}/policy-probe/frame</p>`;
  document.body.appendChild(frame);
  const form = document.createElement('form');
  form.method = 'post';
  form.action = `${origin}/policy-probe/form`;
  const field = document.createElement('input');
  field.name = 'secret';
  field.value = 'x';
  form.appendChild(field);
  document.body.appendChild(form);
  form.submit();
  return 2;
}
