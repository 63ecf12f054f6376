// Roles and role assignment as the chat server enforces them: the role records (create, edit,
// delete, reset to the deployment defaults), assignments by user and scope (server-wide or one
// channel), and each change written into the user's record (`roles`, `effectiveLevel`,
// `permissions`, read by every other feature) with "roles-updated" to that user's sockets.
// Every request is checked by role and permission; a refused one is answered {error} and
// changes nothing. Provides `roles`.
export const PERMISSION_KEYS = Object.freeze(('edit_own_messages delete_own_messages delete_message delete_lower_messages pin_message archive_messages kick_user mute_user ban_user rename_channel rename_sub_channel set_channel_topic manage_sub_channels create_channel create_channel_x1 create_channel_x3 create_channel_x5 create_channel_x10 create_temp_channel upload_files use_voice use_tts manage_webhooks mention_everyone view_history view_all_members view_network_info manage_emojis manage_soundboard manage_services manage_music_queue promote_user transfer_admin manage_roles manage_server delete_channel edit_username announcement custom_channel_code change_login_username').split(' '));
export const RESTRICTED = Object.freeze(['transfer_admin', 'manage_roles', 'manage_server', 'delete_channel']);
const NAME_MAX = 30;
const COLOR = /^#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/;
const OUT_OF_REACH = 'You can only manage roles for users below your rank that you share a channel with.';
const NO_RIGHT = 'You do not have permission to manage roles.';

const BASIC = ['edit_own_messages', 'delete_own_messages', 'upload_files', 'use_voice', 'view_history'];
const TANOD = [...BASIC, 'delete_message', 'pin_message', 'kick_user', 'mute_user', 'set_channel_topic'];
// What a fresh deployment holds, and what "reset-roles-to-default" brings back.
export function defaultRoles() {
  return [
    { id: 1, name: 'Member', level: 1, color: '#99aab5', auto_assign: true, permissions: BASIC },
    { id: 2, name: 'Tanod', level: 30, color: '#3ba55d', auto_assign: false, permissions: TANOD },
    { id: 3, name: 'Kagawad', level: 50, color: '#faa61a', auto_assign: false, permissions: [...TANOD, 'ban_user', 'view_all_members', 'delete_lower_messages'] },
    { id: 4, name: 'Moderator', level: 70, color: '#5865f2', auto_assign: false, permissions: [...TANOD, 'ban_user', 'view_all_members', 'promote_user', 'manage_roles'] },
  ].map((r) => ({ ...r, permissions: [...r.permissions] }));
}

const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const isIdText = (v) => typeof v === 'string' && /^\d+$/.test(v);
const idOf = (v) => (Number.isSafeInteger(v) ? v : isIdText(v) ? Number(v) : null);

export function registerRoles({ app, io, state: shared, users, sockets, expose, provide, use }) {
  const state = {};
  shared.roleTools = state;
  const rights = use('memberRights');
  const channels = use('channels');
  state.roles = defaultRoles();
  state.nextRoleId = 100;
  state.assignments = []; // {userId, roleId, channelId (null: server-wide), level, permissions}
  state.bases = new Map(); // user id -> the record's own roles, level and permissions before any assignment
  state.heldAnswers = new Map(); // event -> answers held back by a test

  const mayManage = (u) => !!u.isAdmin || rights.hasPermission(u, 'manage_roles');
  const mayRead = (u) => mayManage(u) || !!u.isDev;
  const levelOf = (u) => (u.isAdmin ? 100 : rights.levelOf(u));
  const holds = (u, p) => !!u.isAdmin || rights.hasPermission(u, p);
  const roleById = (id) => state.roles.find((r) => r.id === id) || null;
  const roleRef = (r, level) => ({ name: r.name, level, color: r.color, text_effect: r.text_effect || null });

  function baseOf(u) {
    if (!state.bases.has(u.id)) {
      state.bases.set(u.id, {
        roles: (Array.isArray(u.roles) ? u.roles : isObj(u.role) && Number(u.role.level) > 0 ? [u.role] : []).filter(isObj),
        role: u.role, level: rights.levelOf(u), permissions: Array.isArray(u.permissions) ? [...u.permissions] : [],
      });
    }
    return state.bases.get(u.id);
  }

  // The user's record from the fixture's own fields and the server-wide assignments.
  function recompute(u) {
    const base = baseOf(u);
    const held = state.assignments.filter((a) => a.userId === u.id && a.channelId === null)
      .map((a) => ({ a, r: roleById(a.roleId) })).filter((x) => x.r);
    const refs = [...base.roles, ...held.map(({ a, r }) => roleRef(r, a.level))];
    u.roles = refs;
    u.effectiveLevel = Math.max(base.level, ...held.map(({ a }) => a.level));
    u.permissions = [...new Set([...base.permissions, ...held.flatMap(({ a }) => a.permissions)])];
    const top = [...refs].sort((x, y) => (Number(y.level) || 0) - (Number(x.level) || 0))[0];
    u.role = top || base.role;
    sockets.emitToUser(u.id, 'roles-updated', { roles: u.roles, effectiveLevel: u.effectiveLevel, permissions: u.permissions });
  }
  const recomputeHolders = (ids) => {
    for (const id of new Set(ids)) {
      const u = users.resolve(id);
      if (u) recompute(u);
    }
  };

  // Members of a channel; a sub-channel without its own list shares its parent's.
  function membersOf(c) {
    if (Array.isArray(c.members)) return c.members;
    const parent = c.parentId != null ? channels.byId(c.parentId) : null;
    return parent && Array.isArray(parent.members) ? parent.members : [];
  }
  const rooms = () => channels.all().filter((c) => !c.is_dm);
  const sharedChannelIds = (caller, target) => rooms()
    .filter((c) => membersOf(c).includes(target.id) && (caller.isAdmin || membersOf(c).includes(caller.id))).map((c) => c.id);
  const reachable = (caller, target) => target.id !== caller.id && rights.outranks(caller, target)
    && (!!caller.isAdmin || sharedChannelIds(caller, target).length > 0);

  // The role fields of a create or update request, or {error}.
  function readRole(caller, p) {
    if (!isObj(p)) return { error: 'Invalid request.' };
    const name = typeof p.name === 'string' ? p.name.trim() : '';
    if (!name) return { error: 'Name is required.' };
    if ([...name].length > NAME_MAX) return { error: `Name must be ${NAME_MAX} characters or fewer.` };
    if (!Number.isInteger(p.level) || p.level < 1 || p.level > 99) return { error: 'Level must be a whole number from 1 to 99.' };
    if (typeof p.color !== 'string' || !COLOR.test(p.color)) return { error: 'Color must be a hex colour such as #7c9dff.' };
    if (p.autoAssign !== undefined && typeof p.autoAssign !== 'boolean') return { error: 'Invalid request.' };
    const perms = readPermissions(p.permissions);
    if (perms.error) return perms;
    if (!caller.isAdmin) {
      if (p.level >= levelOf(caller)) return { error: 'You can only manage roles below your own level.' };
      if (perms.list.some((x) => RESTRICTED.includes(x))) return { error: 'Only administrators can grant restricted permissions.' };
    }
    return { name, level: p.level, color: p.color, auto_assign: p.autoAssign === true, permissions: perms.list };
  }
  function readPermissions(list) {
    if (!Array.isArray(list)) return { error: 'Permissions must be a list.' };
    const bad = list.find((x) => typeof x !== 'string' || !PERMISSION_KEYS.includes(x));
    if (bad !== undefined) return { error: `Unknown permission: ${String(bad).slice(0, 40)}` };
    return { list: PERMISSION_KEYS.filter((k) => list.includes(k)) };
  }
  const nameTaken = (name, exceptId) => state.roles.some((r) => r.id !== exceptId && r.name.toLowerCase() === name.toLowerCase());
  // A role an existing request names, when the caller may touch it.
  function ownRole(caller, p) {
    const role = isObj(p) ? roleById(idOf(p.roleId)) : null;
    if (!role) return { error: 'Role not found.' };
    if (!caller.isAdmin && role.level >= levelOf(caller)) return { error: 'You can only manage roles below your own level.' };
    return { role };
  }

  // The target, scope and role of an assignment request, or {error}.
  function readAssignment(caller, p) {
    if (!isObj(p)) return { error: 'Invalid request.' };
    if (!mayManage(caller)) return { error: NO_RIGHT };
    const target = users.resolve(idOf(p.userId));
    if (!target) return { error: 'User not found.' };
    if (target.id === caller.id) return { error: 'You cannot change your own roles.' };
    if (!reachable(caller, target)) return { error: OUT_OF_REACH };
    let channelId = null;
    if (p.channelId !== null && p.channelId !== undefined) {
      const channel = rooms().find((c) => c.id === idOf(p.channelId));
      if (!channel) return { error: 'Channel not found.' };
      if (!caller.isAdmin && !sharedChannelIds(caller, target).includes(channel.id)) return { error: OUT_OF_REACH };
      channelId = channel.id;
    } else if (!caller.isAdmin) {
      return { error: 'Only administrators can assign server-wide roles.' };
    }
    const role = roleById(idOf(p.roleId));
    if (!role) return { error: 'Role not found.' };
    if (!caller.isAdmin && role.level >= levelOf(caller)) return { error: 'You can only assign roles below your own level.' };
    return { target, channelId, role };
  }

  function answer(event, ack, value) {
    const held = state.heldAnswers.get(event);
    if (held) held.push(() => ack(value));
    else ack(value);
  }

  io.on('connection', (socket) => {
    const user = socket.data.user;
    const on = (event, fn) => socket.on(event, (...args) => {
      const ack = typeof args[args.length - 1] === 'function' ? args[args.length - 1] : () => {};
      answer(event, ack, fn(typeof args[0] === 'function' ? undefined : args[0]));
    });

    on('get-roles', () => (mayRead(user) ? { roles: state.roles } : { error: NO_RIGHT }));

    on('create-role', (p) => {
      if (!mayManage(user)) return { error: NO_RIGHT };
      const fields = readRole(user, p);
      if (fields.error) return fields;
      if (nameTaken(fields.name)) return { error: 'A role with that name already exists.' };
      const role = { id: state.nextRoleId++, ...fields };
      state.roles.push(role);
      return { success: true, role };
    });

    on('update-role', (p) => {
      if (!mayManage(user)) return { error: NO_RIGHT };
      const found = ownRole(user, p);
      if (found.error) return found;
      const fields = readRole(user, p);
      if (fields.error) return fields;
      if (nameTaken(fields.name, found.role.id)) return { error: 'A role with that name already exists.' };
      Object.assign(found.role, fields);
      recomputeHolders(state.assignments.filter((a) => a.roleId === found.role.id).map((a) => a.userId));
      return { success: true, role: found.role };
    });

    on('delete-role', (p) => {
      if (!mayManage(user)) return { error: NO_RIGHT };
      const found = ownRole(user, p);
      if (found.error) return found;
      state.roles = state.roles.filter((r) => r !== found.role);
      const holders = state.assignments.filter((a) => a.roleId === found.role.id).map((a) => a.userId);
      state.assignments = state.assignments.filter((a) => a.roleId !== found.role.id);
      recomputeHolders(holders);
      return { success: true };
    });

    on('reset-roles-to-default', () => {
      // Custom roles above the caller's own would go too: administrators only.
      if (!user.isAdmin) return { error: 'Only administrators can reset roles.' };
      state.roles = defaultRoles();
      const kept = new Set(state.roles.map((r) => r.id));
      const holders = state.assignments.map((a) => a.userId);
      state.assignments = state.assignments.filter((a) => kept.has(a.roleId));
      recomputeHolders(holders);
      return { success: true };
    });

    on('get-role-assignment-data', () => {
      if (!mayManage(user)) return { error: NO_RIGHT };
      const list = users.all().filter((u) => reachable(user, u)).map((u) => ({
        id: u.id, username: u.username, displayName: u.displayName || u.username, avatar: u.avatar || '',
        avatarShape: u.avatarShape || 'circle', serverLevel: rights.levelOf(u),
        currentRoles: state.assignments.filter((a) => a.userId === u.id).map((a) => {
          const r = roleById(a.roleId);
          return { role_id: a.roleId, name: r.name, color: r.color, level: a.level, channel_id: a.channelId };
        }),
      }));
      const userChannelMap = Object.fromEntries(list.map((u) => [u.id, sharedChannelIds(user, users.resolve(u.id))]));
      return {
        users: list,
        channels: rooms().map((c) => (c.parentId != null ? { id: c.id, name: c.name, parentId: c.parentId } : { id: c.id, name: c.name })),
        roles: state.roles.map((r) => ({ id: r.id, name: r.name, level: r.level, color: r.color, permissions: r.permissions })),
        userChannelMap,
        callerIsAdmin: !!user.isAdmin,
        callerLevel: levelOf(user),
        callerPerms: user.isAdmin ? ['*'] : (Array.isArray(user.permissions) ? user.permissions : []).filter((x) => typeof x === 'string'),
      };
    });

    on('assign-role', (p) => {
      const found = readAssignment(user, p);
      if (found.error) return found;
      const { target, channelId, role } = found;
      const cap = user.isAdmin ? 99 : levelOf(user) - 1;
      const level = p.customLevel === undefined || p.customLevel === null ? role.level : p.customLevel;
      if (!Number.isInteger(level) || level < 1 || level > cap) return { error: `Level must be a whole number from 1 to ${cap}.` };
      const perms = p.customPerms === undefined || p.customPerms === null ? { list: role.permissions } : readPermissions(p.customPerms);
      if (perms.error) return perms;
      if (!user.isAdmin) {
        if (perms.list.some((x) => RESTRICTED.includes(x))) return { error: 'Only administrators can grant restricted permissions.' };
        if (perms.list.some((x) => !holds(user, x))) return { error: 'You can only grant permissions you hold.' };
      }
      state.assignments = state.assignments.filter((a) => !(a.userId === target.id && a.channelId === channelId));
      state.assignments.push({ userId: target.id, roleId: role.id, channelId, level, permissions: [...perms.list] });
      recompute(target);
      return { success: true };
    });

    on('revoke-role', (p) => {
      const found = readAssignment(user, p);
      if (found.error) return found;
      const { target, channelId, role } = found;
      const had = state.assignments.filter((a) => a.userId === target.id && a.channelId === channelId && a.roleId === role.id);
      if (!had.length) return { error: 'That role is not assigned there.' };
      state.assignments = state.assignments.filter((a) => !had.includes(a));
      recompute(target);
      return { success: true };
    });
  });

  app.get('/api/admin/roles', users.requireUser, (req, res) => {
    if (!mayRead(req.user)) return res.status(403).json({ error: NO_RIGHT });
    return res.json({ roles: state.roles });
  });

  const assignmentsOf = (who) => state.assignments.filter((a) => a.userId === users.get(who).id).map((a) => ({ ...a }));
  provide('roles', { all: () => state.roles, assignmentsOf, recompute });

  expose('roleList', () => state.roles.map((r) => ({ ...r })));
  // Replaces the roles (fields as the manager's records); assignments of missing roles go.
  expose('setRoles', (list) => {
    state.roles = (Array.isArray(list) ? list : []).map((r, i) => ({ id: r.id ?? state.nextRoleId + i, auto_assign: false, permissions: [], ...r }));
    state.nextRoleId += state.roles.length;
    state.assignments = state.assignments.filter((a) => roleById(a.roleId));
    return state.roles.map((r) => ({ ...r }));
  });
  // Gives a role without any check, as a fixture; extra: {level, permissions}. Two calls for
  // one scope give the user two roles there.
  expose('assignRole', (who, roleId, channelId = null, extra = {}) => {
    const u = users.get(who);
    const role = roleById(roleId);
    if (!role) throw new Error(`no role ${roleId}`);
    state.assignments.push({ userId: u.id, roleId, channelId, level: extra.level ?? role.level, permissions: [...(extra.permissions ?? role.permissions)] });
    recompute(u);
  });
  expose('roleAssignments', assignmentsOf);
  // Holds the answers of a role event until released (in order).
  expose('holdRoleAnswers', (event) => {
    if (!state.heldAnswers.has(event)) state.heldAnswers.set(event, []);
  });
  expose('releaseRoleAnswers', (event) => {
    const held = state.heldAnswers.get(event) || [];
    state.heldAnswers.delete(event);
    for (const send of held) send();
  });
}
