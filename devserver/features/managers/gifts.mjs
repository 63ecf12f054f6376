// The mic-gift catalogue's administration (staff): gifts added and changed by multipart forms
// (switches as "true"/"false", icons checked by content and size), custom gifts deleted,
// built-ins kept; every change tells everyone "gifts-updated". The catalogue is the shop's
// (`micGifts`).
import crypto from 'node:crypto';
import { imageKind } from '../profiles.mjs';
import { isStaffUser, readForm, userWith } from './uploads.mjs';

export const ICON_MAX = 2 * 1024 * 1024;
const NAME_MAX = 40;
const EMOJI_MAX = 16;

const chars = (s) => [...s].length;
const SWITCH = { true: true, false: false };
const wholeIn = (min, max, step = 1) => (v) => /^\d{1,6}$/.test(v) && Number(v) >= min && Number(v) <= max && (Number(v) - min) % step === 0;
// Each field a form may carry: [check of its text, the stored value].
const FIELDS = {
  name: [(v) => v.trim().length > 0 && chars(v.trim()) <= NAME_MAX, (v) => v.trim(), 'Names are 1 to 40 characters'],
  cost: [wholeIn(1, 100000), Number, 'Cost must be between 1 and 100000 QZ'],
  emoji: [(v) => chars(v.trim()) <= EMOJI_MAX, (v) => v.trim(), 'Emoji are at most 16 characters'],
  enabled: [(v) => v in SWITCH, (v) => SWITCH[v], 'enabled must be "true" or "false"'],
  fx_animate: [(v) => v in SWITCH, (v) => SWITCH[v], 'fx_animate must be "true" or "false"', 'fxAnimate'],
  fx_confetti: [(v) => v in SWITCH, (v) => SWITCH[v], 'fx_confetti must be "true" or "false"', 'fxConfetti'],
  fx_size: [wholeIn(25, 300, 5), Number, 'Size must be 25 to 300 in steps of 5', 'fxSize'],
  fx_duration: [wholeIn(1, 30), Number, 'Duration must be 1 to 30 seconds', 'fxDuration'],
};

export function registerGifts({ app, state, users, use, expose }) {
  const gifts = use('micGifts');
  const icons = (state.giftIcons = new Map()); // file name -> {type, data}
  const staff = (req, res) => userWith(users, req, res, isStaffUser, 'Staff only');
  const byId = (id) => gifts.list().find((g) => g && typeof g === 'object' && String(g.id) === id) || null;

  // The form's changes ({field: value}) or the first refusal's text; the icon stored last.
  function changesOf(form, allowed) {
    const out = {};
    for (const [field, text] of Object.entries(form.fields)) {
      if (!allowed.includes(field)) continue;
      const [ok, read, refusal, as = field] = FIELDS[field];
      if (!ok(text)) return { error: refusal };
      out[as] = read(text);
    }
    if (form.file) {
      const kind = imageKind(form.file.data);
      if (!kind) return { error: 'Only JPEG, PNG, GIF or WebP icons' };
      out.icon = { kind, data: form.file.data };
    }
    return { out };
  }

  function storeIcon(changes) {
    if (!changes.icon) return;
    const name = `${crypto.randomBytes(12).toString('hex')}.${changes.icon.kind.ext}`;
    icons.set(name, { type: changes.icon.kind.type, data: changes.icon.data });
    delete changes.icon;
    changes.iconUrl = `/uploads/gift-icons/${name}`;
  }

  async function formOf(req, res) {
    const form = await readForm(req, 'icon', ICON_MAX);
    if (!form) res.status(400).json({ error: 'Expected a form upload' });
    else if (form.tooLarge) res.status(413).json({ error: 'Icon image is larger than 2 MB' });
    else return form;
    return null;
  }

  app.post('/api/admin/gifts', async (req, res) => {
    if (!staff(req, res)) return req.resume();
    const form = await formOf(req, res);
    if (!form) return;
    if (!('name' in form.fields) || !('cost' in form.fields)) return res.status(400).json({ error: 'A gift needs a name and a cost' });
    const { out, error } = changesOf(form, ['name', 'cost', 'emoji']);
    if (error) return res.status(400).json({ error });
    if (!out.emoji && !out.icon) return res.status(400).json({ error: 'Provide an emoji or upload an icon image' });
    storeIcon(out);
    const stem = out.name.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 24) || 'gift';
    let id = stem;
    for (let n = 2; byId(id); n++) id = `${stem}-${n}`;
    const gift = {
      id, name: out.name, emoji: out.emoji || '', iconUrl: out.iconUrl || null, cost: out.cost,
      enabled: true, isSystem: false, fxAnimate: true, fxConfetti: true, fxSize: 100, fxDuration: 5,
    };
    gifts.list().push(gift);
    gifts.changed();
    res.json({ ok: true, gift: { ...gift } });
  });

  app.put('/api/admin/gifts/:id', async (req, res) => {
    if (!staff(req, res)) return req.resume();
    const form = await formOf(req, res);
    if (!form) return;
    const gift = byId(req.params.id);
    if (!gift) return res.status(404).json({ error: 'Gift not found' });
    const { out, error } = changesOf(form, Object.keys(FIELDS));
    if (error) return res.status(400).json({ error });
    const emoji = 'emoji' in out ? out.emoji : gift.emoji;
    if (!emoji && !out.icon && !gift.iconUrl) return res.status(400).json({ error: 'Provide an emoji or upload an icon image' });
    storeIcon(out);
    Object.assign(gift, out);
    gifts.changed();
    res.json({ ok: true });
  });

  app.delete('/api/admin/gifts/:id', (req, res) => {
    if (!staff(req, res)) return;
    const list = gifts.list();
    const at = list.findIndex((g) => g && typeof g === 'object' && String(g.id) === req.params.id);
    if (at < 0) return res.status(404).json({ error: 'Gift not found' });
    if (list[at].isSystem) return res.status(403).json({ error: "Built-in gifts can't be deleted" });
    list.splice(at, 1);
    gifts.changed();
    res.json({ ok: true });
  });

  app.get('/uploads/gift-icons/:name', (req, res) => {
    const file = icons.get(req.params.name);
    if (!file) return res.status(404).end();
    res.setHeader('Content-Type', file.type);
    res.setHeader('X-Content-Type-Options', 'nosniff');
    res.setHeader('Access-Control-Allow-Origin', '*');
    res.end(file.data);
  });

  // The catalogue as the server holds it, for tests.
  expose('giftCatalogue', () => gifts.list().map((g) => ({ ...g })));
}
