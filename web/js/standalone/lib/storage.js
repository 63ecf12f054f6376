// Local storage that never throws: a page whose storage is unavailable still themes itself.
export function readStored(key) {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStored(key, value) {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    /* storage unavailable: the page keeps its state for this load only */
  }
}
