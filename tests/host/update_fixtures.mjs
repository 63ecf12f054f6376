// Test material for the update download, made fresh for each run: a certificate authority with
// a loopback server certificate, and installers signed with the test build's update key.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { execFileP } from './harness.mjs';

const MAGIC = Buffer.from('BRAMLYNE-ED25519', 'latin1');

async function openssl(...args) {
  await execFileP('openssl', args);
}

// {ca, key, cert} file paths; the host trusts `ca` through SSL_CERT_FILE.
export async function makeTestCa(dir) {
  const p = (n) => path.join(dir, n);
  await openssl('req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-days', '2',
    '-subj', '/CN=Bramlyne test CA', '-keyout', p('ca.key'), '-out', p('ca.pem'),
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
  await openssl('req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-subj', '/CN=127.0.0.1',
    '-keyout', p('server.key'), '-out', p('server.csr'));
  fs.writeFileSync(p('server.ext'), 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n');
  await openssl('x509', '-req', '-in', p('server.csr'), '-CA', p('ca.pem'), '-CAkey', p('ca.key'), '-CAcreateserial',
    '-days', '2', '-extfile', p('server.ext'), '-out', p('server.pem'));
  return { ca: p('ca.pem'), key: p('server.key'), cert: p('server.pem') };
}

// A shell script that records its process id and arguments to $BRAMLYNE_TEST_INSTALLER_OUT,
// then stays until "<out>.release" exists (so its open files can be read from /proc). The
// padding makes the body arrive in several chunks.
export function installerScript(padBytes = 200 * 1024) {
  const script = [
    '#!/bin/sh',
    'out="$BRAMLYNE_TEST_INSTALLER_OUT"',
    '{ echo "pid=$$"; for a in "$@"; do echo "arg=$a"; done; } > "$out.tmp"',
    'mv "$out.tmp" "$out"',
    'i=0',
    'while [ ! -e "$out.release" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done',
    'exit 0',
    '',
  ].join('\n');
  const line = `# ${'x'.repeat(77)}\n`;
  return Buffer.concat([Buffer.from(script), Buffer.from(line.repeat(Math.ceil(padBytes / line.length)))]);
}

export function signInstaller(payload, privateKeyPem) {
  const sig = crypto.sign(null, payload, crypto.createPrivateKey(privateKeyPem));
  return Buffer.concat([payload, sig, MAGIC]);
}

// The signed, tampered and unsigned copies of one installer.
export function installerCopies(privateKeyPem) {
  const payload = installerScript();
  const signed = signInstaller(payload, privateKeyPem);
  const tampered = Buffer.from(signed);
  tampered[payload.length - 10] ^= 0x01; // a byte of the padding: still a working script
  return { payload, signed, tampered, unsigned: payload };
}

// Parses what the installer script recorded.
export function readRecord(file) {
  const out = { pid: 0, args: [] };
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    if (line.startsWith('pid=')) out.pid = Number(line.slice(4));
    else if (line.startsWith('arg=')) out.args.push(line.slice(4));
  }
  return out;
}
