// The page policy as both suites check it (the real host and the fake host): the policy text,
// a recorder of the page's refusals installed before any script runs, and code injected the
// three ways inline code could run. Each function runs in the page.
export const PAGE_POLICY = "script-src 'self'; object-src 'none'; base-uri 'none'";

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
