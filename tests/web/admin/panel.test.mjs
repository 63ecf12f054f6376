// Who meets which part of the administration panel, and what the server refuses whatever the
// client shows: the five kinds of user side by side.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startEnv } from '../harness/env.mjs';
import { io as connect } from 'socket.io-client';
import { openAdminSettings, PEOPLE } from './support.mjs';

let env;
before(async () => {
  env = await startEnv();
});
after(() => env?.close());

const DEV_NAV = ['Members', 'Create Account', 'Whitelist', 'Invite Code', 'Limits', 'Sound Manager', 'Emojis', 'Tunnel', 'Discord Import', 'Direct Messages', 'Media Permissions', 'Services'];
const ADMIN_NAV = ['Branding', 'Members', 'Create Account', 'Whitelist', 'Gatekeeper', 'Invite Code', 'Cleanup', 'Limits', 'Sound Manager', 'Emojis', 'Fonts', 'Roles', 'Tunnel', 'Webhooks / Bots', 'Elite Bots', 'Discord Import', 'Direct Messages', 'Media Permissions', 'Services', 'Audit Logs', 'Force Updates', 'TURN / Voice Relay'];
const DEV_SECTIONS = ['members', 'create-account', 'whitelist', 'invite', 'limits', 'sounds-admin', 'emojis', 'gifts', 'tunnel', 'import', 'dm-features', 'media-perms', 'link-previews', 'remote-control', 'services', 'reports'];
const ADMIN_SECTIONS = ['branding', 'members', 'create-account', 'whitelist', 'gatekeeper', 'invite', 'cleanup', 'limits', 'sounds-admin', 'emojis', 'fonts', 'gifts', 'roles', 'tunnel', 'bots', 'elite-bots', 'import', 'dm-features', 'media-perms', 'link-previews', 'remote-control', 'services', 'audit-logs', 'reports', 'force-update', 'turn'];
const NOTHING = { heading: false, nav: [], panel: false, sections: [], saveBar: false, title: 'Admin' };

const VISIBILITY = [
  { who: 'admin', want: { heading: true, nav: ADMIN_NAV, panel: true, sections: ADMIN_SECTIONS, saveBar: true, title: 'Admin' } },
  { who: 'developer', want: { heading: true, nav: DEV_NAV, panel: true, sections: DEV_SECTIONS, saveBar: true, title: 'Admin' } },
  { who: 'emojiKeeper', want: { heading: true, nav: ['Emojis'], panel: true, sections: ['emojis'], saveBar: false, title: 'Custom Emojis' } },
  { who: 'moderator', want: NOTHING },
  { who: 'member', want: NOTHING },
];

function whatIsShown() {
  const shown = (el) => {
    for (let e = el; e; e = e.parentElement) if (getComputedStyle(e).display === 'none') return false;
    return true;
  };
  const panel = document.getElementById('admin-mod-panel');
  return {
    heading: shown(document.querySelector('#settings-nav .settings-nav-group.settings-nav-admin')),
    nav: [...document.querySelectorAll('#settings-nav .settings-nav-item.settings-nav-admin')].filter(shown).map((el) => el.querySelector('.settings-nav-label').textContent),
    panel: shown(panel),
    sections: [...panel.querySelectorAll('.admin-settings')].filter(shown).map((el) => el.id.replace(/^section-/, '')),
    saveBar: shown(panel.querySelector('.admin-save-bar')),
    title: document.getElementById('admin-panel-title-text').textContent,
  };
}

test('each kind of user sees exactly their part of the panel', async () => {
  for (const { who, want } of VISIBILITY) {
    const s = await openAdminSettings(env, { fields: PEOPLE[who] });
    try {
      const got = await s.page.evaluate(whatIsShown);
      assert.deepEqual(got, want, who);
    } finally {
      await s.host.close();
    }
  }
});

// A raw socket of a new user with these fields.
async function socketOf(fields) {
  const { user, token } = env.control.createUser(fields);
  const socket = connect(env.chatOrigin, { transports: ['websocket'], auth: { token }, reconnection: false, forceNew: true });
  await new Promise((resolve, reject) => {
    socket.once('connect', resolve);
    socket.once('connect_error', reject);
  });
  return { user, socket, ask: (key, value) => socket.timeout(10000).emitWithAck('update-server-setting', { key, value }) };
}

test('the server refuses settings by right and by value and changes nothing', async () => {
  const people = Object.fromEntries(await Promise.all(Object.entries(PEOPLE).map(async ([k, f]) => [k, await socketOf(f)])));
  try {
    const cases = [
      // who, key, value, accepted
      ['member', 'max_upload_mb', '30', false],
      ['moderator', 'member_visibility', 'all', false],
      ['emojiKeeper', 'max_emoji_kb', '512', false],
      ['developer', 'remote_control_enabled', 'true', false],
      ['developer', 'server_name', 'Dev Town', false],
      ['developer', 'native_min_version', '9.9.9', false],
      ['developer', 'max_upload_mb', '30', true],
      ['admin', 'remote_control_enabled', 'true', true],
      // values outside the form's bounds, or typed where the client does not check them
      ['admin', 'max_upload_mb', '4096', false],
      ['admin', 'max_upload_mb', '0', false],
      ['admin', 'max_poll_options', '2.5', false],
      ['admin', 'qz_conversion_rate', '1000', false],
      ['admin', 'referral_batch_size', 'lots', false],
      ['admin', 'member_visibility', 'everyone', false],
      ['admin', 'server_name', 'x'.repeat(33), false],
      ['admin', 'no_such_key', 'true', false],
      ['admin', 'max_sound_kb', 2048, false],
      ['admin', 'qz_conversion_rate', '2.5', true],
    ];
    for (const [who, key, value, accepted] of cases) {
      const before = env.control.serverSettingsNow()[key];
      const answer = await people[who].ask(key, value);
      const after = env.control.serverSettingsNow()[key];
      assert.equal(answer.success, accepted, `${who} ${key}=${value}: ${JSON.stringify(answer)}`);
      if (accepted) assert.equal(after, value);
      else {
        assert.equal(typeof answer.error, 'string');
        assert.equal(after, before, `${key} unchanged after a refusal`);
      }
    }
  } finally {
    for (const p of Object.values(people)) p.socket.close();
  }
});
