// The software-centre entry (packaging/com.bramlyne.native.metainfo.xml) describes the program
// that is built: its newest release is the executable's version, its id the application's
// identifier, and its launchable the desktop entry beside it. `make lint` validates the
// file's form with appstreamcli.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const read = (rel) => fs.readFileSync(path.join(root, rel), 'utf8');
const metainfo = read('packaging/com.bramlyne.native.metainfo.xml');
const appRecord = read('host/core/app_record.h');

function match(text, re, what) {
  const m = re.exec(text);
  assert.ok(m, `${what} not found`);
  return m[1];
}

test('the newest release is the version the host reports and the build is made as', () => {
  const releases = [...metainfo.matchAll(/<release\b[^>]*\bversion="([^"]+)"/g)].map((m) => m[1]);
  assert.ok(releases.length > 0, 'the metainfo lists no release');
  const host = match(appRecord, /kVersion = "([^"]+)"/, 'kVersion in host/core/app_record.h');
  const cmake = match(read('CMakeLists.txt'), /project\(BramlyneNative VERSION ([\d.]+)/, 'the CMake project version');
  assert.equal(releases[0], host, 'the first <release> is the newest and must be the host version');
  assert.equal(cmake, host);
});

test('the id and launchable name the application and its desktop entry', () => {
  const id = match(metainfo, /<id>([^<]+)<\/id>/, '<id>');
  assert.equal(id, match(appRecord, /kIdentifier = "([^"]+)"/, 'kIdentifier'));
  const desktopId = match(metainfo, /<launchable type="desktop-id">([^<]+)<\/launchable>/, 'the desktop-id launchable');
  assert.equal(desktopId, `${id}.desktop`);
  const desktop = read(path.join('packaging', desktopId));
  assert.match(desktop, new RegExp(`^Icon=${id.replace(/\./g, '\\.')}$`, 'm'));
  const binary = match(metainfo, /<binary>([^<]+)<\/binary>/, '<binary>');
  assert.match(desktop, new RegExp(`^Exec=${binary}\\b`, 'm'));
});
