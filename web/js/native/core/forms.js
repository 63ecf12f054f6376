// Field and button states of the sign-in and settings forms.

const hintOriginal = new WeakMap();
const buttonOriginal = new WeakMap();

function hintOf(field) {
  const parent = field && field.parentElement;
  return parent ? parent.querySelector('.input-hint') : null;
}

export function setFieldError(field, message) {
  if (!field) return;
  field.classList.remove('field-success');
  field.classList.add('field-error');
  const hint = hintOf(field);
  if (hint) {
    if (!hintOriginal.has(hint)) hintOriginal.set(hint, hint.textContent);
    hint.textContent = message == null ? '' : String(message);
    hint.classList.remove('is-success', 'is-checking');
    hint.classList.add('is-error');
  } else {
    let msg = field.nextElementSibling;
    if (!msg || !msg.classList.contains('field-error-msg')) {
      msg = document.createElement('div');
      msg.className = 'field-error-msg';
      field.insertAdjacentElement('afterend', msg);
    }
    msg.textContent = message == null ? '' : String(message);
    // Force a layout so the transition to "visible" runs.
    void msg.offsetWidth;
    msg.classList.add('visible');
  }
  if (typeof field.focus === 'function') field.focus();
}

// One field's error, as soon as the user types there again.
export function clearFieldError(field) {
  if (!field || !field.classList || !field.classList.contains('field-error')) return;
  field.classList.remove('field-error');
  const hint = hintOf(field);
  if (hint && hint.classList.contains('is-error')) {
    if (hintOriginal.has(hint)) {
      hint.textContent = hintOriginal.get(hint);
      hintOriginal.delete(hint);
    }
    hint.classList.remove('is-error');
  }
  const msg = field.nextElementSibling;
  if (msg && msg.classList.contains('field-error-msg')) msg.classList.remove('visible');
}

export function clearFieldErrors(form) {
  if (!form) return;
  for (const hint of form.querySelectorAll('.input-hint')) {
    if (hintOriginal.has(hint)) {
      hint.textContent = hintOriginal.get(hint);
      hintOriginal.delete(hint);
    }
    hint.classList.remove('is-error', 'is-success', 'is-checking');
  }
  for (const el of form.querySelectorAll('.field-error, .field-success')) {
    el.classList.remove('field-error', 'field-success');
  }
  for (const el of form.querySelectorAll('.field-error-msg.visible')) el.classList.remove('visible');
}

function innerTextElement(button) {
  return button.querySelector('span') || null;
}

export function setButtonLoading(button, busy, label) {
  if (!button) return;
  button.disabled = !!busy;
  const textEl = innerTextElement(button);
  if (!textEl) return;
  if (busy) {
    if (!buttonOriginal.has(button)) buttonOriginal.set(button, textEl.textContent);
    if (label) textEl.textContent = String(label);
    button.classList.add('btn-loading');
  } else {
    if (buttonOriginal.has(button)) {
      textEl.textContent = buttonOriginal.get(button);
      buttonOriginal.delete(button);
    }
    button.classList.remove('btn-loading');
  }
}
