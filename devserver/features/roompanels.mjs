// The room side panels of the chat server: each room's greeter (switch and configuration,
// changed only by an administrator, the room's creator or a holder of "create_channel", and
// posted as a system message when a member joins).
const SIX_HEX = /^#[0-9a-fA-F]{6}$/;
const SEGMENTS_MAX = 200;
const TEXT_MAX = 2000;
const NAME_PLACEHOLDER = '{{username}}';

// A configuration as sent by an editor, checked: segments with text, six-digit colours, flags.
export function cleanGreeterConfig(raw) {
  const cfg = raw && typeof raw === 'object' && !Array.isArray(raw) ? raw : {};
  const segments = (Array.isArray(cfg.segments) ? cfg.segments : []).slice(0, SEGMENTS_MAX)
    .filter((s) => s && typeof s === 'object' && typeof s.text === 'string' && s.text !== '')
    .map((s) => ({
      text: s.text.slice(0, TEXT_MAX),
      color: typeof s.color === 'string' && SIX_HEX.test(s.color) ? s.color : null,
      bold: !!s.bold,
      italic: !!s.italic,
      underline: !!s.underline,
    }));
  // An uploaded file's path: one name under /uploads/, never a way out of it.
  const image = typeof cfg.image_url === 'string' && /^\/uploads\/[A-Za-z0-9_.-]+$/.test(cfg.image_url) && !/^\/uploads\/\.+$/.test(cfg.image_url)
    ? cfg.image_url : null;
  return { segments, image_url: image };
}

export function register({ io, users, expose, provide, use }) {
  const channels = use('channels');
  const messages = use('messages');
  const permitted = (user, name) => !!user.isAdmin
    || (Array.isArray(user.permissions) && user.permissions.some((p) => p === name || p === '*' || (p && p.name === name)));
  const mayEditGreeter = (user, channel) => !!user.isAdmin
    || (channel.created_by !== undefined && channel.created_by !== null && String(channel.created_by) === String(user.id))
    || permitted(user, 'create_channel');

  function configOf(channel) {
    if (typeof channel.greeter_config !== 'string') return null;
    try {
      return cleanGreeterConfig(JSON.parse(channel.greeter_config));
    } catch {
      return null;
    }
  }

  function setGreeter(channel, enabled, config) {
    const clean = config === null || config === undefined ? null : cleanGreeterConfig(config);
    channel.greeter_enabled = !!enabled;
    channel.greeter_config = clean ? JSON.stringify(clean) : null;
    io.emit('channel-greeter-settings-updated', { channelId: channel.id, greeter_enabled: channel.greeter_enabled, greeter_config: clean });
  }

  // A member joined a room: the greeting, with the member's name put in, as a system message.
  function greetJoin(code, who) {
    const channel = channels.get(code);
    const user = users.resolve(who);
    if (!channel || channel.is_dm || !user || !channel.greeter_enabled) return null;
    const config = configOf(channel);
    if (!config || (!config.segments.length && !config.image_url)) return null;
    const name = user.displayName || user.username;
    const segments = config.segments.map((s) => ({ ...s, text: s.text.split(NAME_PLACEHOLDER).join(name) }));
    const extra = { system: true, greeter_segments: segments };
    if (config.image_url) extra.greeter_image = config.image_url;
    const content = segments.map((s) => s.text).join('');
    return messages.post(channel.code, user, content, extra);
  }
  provide('greeter', { greetJoin });

  io.on('connection', (socket) => {
    const user = socket.data.user;
    const refuse = (text) => socket.emit('error-msg', text);
    const roomOf = (payload) => channels.roomOfPayload(payload);

    socket.on('update-channel-greeter-settings', (payload) => {
      const channel = roomOf(payload);
      if (!channel) return refuse('Room not found');
      if (!mayEditGreeter(user, channel)) return refuse('You do not have permission to change the greeter');
      setGreeter(channel, payload.greeter_enabled, payload.greeter_config);
      return undefined;
    });
  });

  expose('setGreeter', (code, enabled, config) => {
    const channel = channels.get(code);
    if (!channel) throw new Error(`no channel ${code}`);
    setGreeter(channel, enabled, config);
    return { greeter_enabled: channel.greeter_enabled, greeter_config: channel.greeter_config };
  });
  expose('greeterOf', (code) => {
    const channel = channels.get(code);
    return channel ? { greeter_enabled: !!channel.greeter_enabled, greeter_config: channel.greeter_config ?? null } : null;
  });
  expose('greetJoin', (code, who) => greetJoin(String(code), who));
}
