// Show or hide a password while typing it.
const SVG_OPEN = '<svg viewBox="0 0 24 24" width="24" height="24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">';

const eyeShowHtml = `${SVG_OPEN}<path d="M2 12C5 7.3 8.3 5 12 5s7 2.3 10 7c-3 4.7-6.3 7-10 7S5 16.7 2 12z"/><circle cx="12" cy="12" r="3"/></svg>`;
const eyeHideHtml = `${SVG_OPEN}<path d="M9.9 5.2A9.9 9.9 0 0 1 12 5c3.7 0 7 2.3 10 7a17.6 17.6 0 0 1-2.9 3.6"/>` +
  '<path d="M14.1 14.2A3 3 0 0 1 9.8 9.9"/><path d="M6.6 6.6C4.9 7.8 3.4 9.6 2 12c3 4.7 6.3 7 10 7 1.9 0 3.7-.6 5.4-1.7"/>' +
  '<line x1="1" y1="1" x2="23" y2="23"/></svg>';

function togglePassword(inputId, button) {
  const input = document.getElementById(inputId);
  if (!input) return;
  input.type = input.type === 'password' ? 'text' : 'password';
  if (button) {
    const iconHtml = input.type === 'password' ? eyeShowHtml : eyeHideHtml;
    button.innerHTML = iconHtml;
    button.title = 'Toggle visibility';
  }
}

Object.assign(window, { togglePassword, _eyeShow: eyeShowHtml, _eyeHide: eyeHideHtml });

// Buttons written without an icon get the open eye, so the markup need not repeat the SVG.
function fillEmptyToggles() {
  document.querySelectorAll('.password-toggle').forEach((btn) => {
    if (!btn.firstElementChild) btn.innerHTML = eyeShowHtml;
  });
}
if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', fillEmptyToggles);
else fillEmptyToggles();
