// Authenticator codes (RFC 6238 with SHA-1, 30 s steps, 6 digits), their base32 secrets and
// backup codes (XXXX-XXXX), shared by the sign-in and the settings window's setup.
import crypto from 'node:crypto';

const TOTP_STEP_S = 30;
const BASE32 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';

function base32Encode(buf) {
  let bits = 0;
  let value = 0;
  let out = '';
  for (const byte of buf) {
    value = (value << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      out += BASE32[(value >>> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  if (bits > 0) out += BASE32[(value << (5 - bits)) & 31];
  return out;
}

function base32Decode(text) {
  let bits = 0;
  let value = 0;
  const out = [];
  for (const ch of String(text).toUpperCase().replace(/=+$/, '')) {
    const i = BASE32.indexOf(ch);
    if (i < 0) throw new Error('bad base32');
    value = (value << 5) | i;
    bits += 5;
    if (bits >= 8) {
      out.push((value >>> (bits - 8)) & 255);
      bits -= 8;
    }
  }
  return Buffer.from(out);
}

export function totpAt(secret, timeMs, offsetSteps = 0) {
  const counter = Math.floor(timeMs / 1000 / TOTP_STEP_S) + offsetSteps;
  const msg = Buffer.alloc(8);
  msg.writeBigUInt64BE(BigInt(counter));
  const mac = crypto.createHmac('sha1', base32Decode(secret)).update(msg).digest();
  const o = mac[mac.length - 1] & 15;
  const n = ((mac[o] & 127) << 24) | (mac[o + 1] << 16) | (mac[o + 2] << 8) | mac[o + 3];
  return String(n % 1000000).padStart(6, '0');
}

// A six-digit code is accepted one step either side of now (clock drift).
export const totpMatches = (secret, code) => /^\d{6}$/.test(code) && [-1, 0, 1].some((d) => totpAt(secret, Date.now(), d) === code);

// 160 random bits as 32 base32 characters.
export const newSecret = () => base32Encode(crypto.randomBytes(20));

export const backupCodes = (n) => Array.from({ length: n }, () => {
  const raw = base32Encode(crypto.randomBytes(5));
  return `${raw.slice(0, 4)}-${raw.slice(4)}`;
});
