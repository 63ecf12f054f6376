// Test material for the update download, made fresh for each run: a certificate authority with
// a loopback server certificate, a publisher key pair (the test build reads the public half
// from $BRAMLYNE_UPDATE_TEST_PUBLIC_KEY), and installers signed with it.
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

// {privatePem, publicFile}: an Ed25519 pair for this run, the public half as a PEM file.
export function makeUpdateKey(dir) {
  const { privateKey, publicKey } = crypto.generateKeyPairSync('ed25519');
  const publicFile = path.join(dir, 'update-public.pem');
  fs.writeFileSync(publicFile, publicKey.export({ type: 'spki', format: 'pem' }));
  return { privatePem: privateKey.export({ type: 'pkcs8', format: 'pem' }), publicFile };
}

// The 16-byte version field: the text, then NUL bytes.
export function versionField(version) {
  const field = Buffer.alloc(16);
  field.write(version, 'latin1');
  return field;
}

// payload, signature over payload + version field, version field, magic.
export function signInstaller(payload, privateKeyPem, version = '4.4.0') {
  const field = versionField(version);
  const sig = crypto.sign(null, Buffer.concat([payload, field]), crypto.createPrivateKey(privateKeyPem));
  return Buffer.concat([payload, sig, field, MAGIC]);
}

// The signed, tampered, unsigned, same-version, older and relabelled copies of one installer.
export function installerCopies(privateKeyPem) {
  const payload = installerScript();
  const signed = signInstaller(payload, privateKeyPem);
  const tampered = Buffer.from(signed);
  tampered[payload.length - 10] ^= 0x01; // a byte of the padding: still a working script
  // An old release whose version field is rewritten to look new: the signature covers it.
  const relabelled = signInstaller(payload, privateKeyPem, '4.3.3');
  versionField('9.9.9').copy(relabelled, relabelled.length - 32);
  return {
    payload,
    signed,
    tampered,
    unsigned: payload,
    same: signInstaller(payload, privateKeyPem, '4.3.4'),
    older: signInstaller(payload, privateKeyPem, '4.3.3'),
    relabelled,
  };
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
