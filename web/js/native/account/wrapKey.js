// The wrap secret: the password-derived value that unlocks the backup of the user's
// end-to-end encryption key. It lives in memory only (handed to the encryption glue through
// the 'setWrapSecret' seam); it is never stored, sent or shown.
//
// The salt, iteration count and output form are shared with the encryption script and with
// key backups made by other clients: changing any of them locks users out of their backups.
export const WRAP_SALT = 'plume-k7r-stitched-n8';
export const WRAP_ITERATIONS = 210000;

function subtleCrypto() {
  const c = typeof crypto !== 'undefined' ? crypto : null;
  return c && c.subtle ? c.subtle : null;
}

// 64 lowercase hex characters, or null (no Web Crypto, empty password, any failure).
export async function deriveWrapKey(password) {
  const subtle = subtleCrypto();
  if (!subtle || typeof password !== 'string' || password === '') return null;
  try {
    const enc = new TextEncoder();
    const material = await subtle.importKey('raw', enc.encode(password), 'PBKDF2', false, ['deriveBits']);
    const bits = await subtle.deriveBits(
      { name: 'PBKDF2', hash: 'SHA-256', salt: enc.encode(WRAP_SALT), iterations: WRAP_ITERATIONS },
      material,
      256,
    );
    let hex = '';
    for (const b of new Uint8Array(bits)) hex += b.toString(16).padStart(2, '0');
    return hex;
  } catch {
    return null;
  }
}
