// Room moderation on the chat server: kicks and bans (a ban bars re-entry), their lifting,
// disabling and re-enabling a member, restrictions of voice, text and camera, Tanod and
// Kagawad, and room invitations to friends. Every action is decided by the caller's roles in
// the room; a refused one gets "error-msg" and changes nothing. Messages from a disabled
// member, one restricted from text, or in a room whose text is off are refused unless the
// sender holds the Options rule.
const REASON_MAX = 200;
const KINDS = ['voice', 'text', 'camera'];
const str = (v) => (typeof v === 'string' ? v : '');
const isObj = (v) => !!v && typeof v === 'object';
const NO_RIGHT = 'You do not have permission to do that';

export function register({ io, state, users, expose, use, onLoaded }, admin) {
  const rooms = use('rooms');
  const messageHooks = use('messageHooks');
  const friendships = use('friendships');
  const blocklists = use('blocklists');
  // code -> Map(user id -> entry) for each list.
  state.bans = new Map();
  state.kicks = new Map();
  state.disabled = new Map();

  const listOf = (map, code) => {
    if (!map.has(code)) map.set(code, new Map());
    return map.get(code);
  };
  const entries = (map, code) => [...listOf(map, code).values()].map((e) => ({ ...e }));
  const isDisabled = (room, id) => listOf(state.disabled, room.code).has(id);
  admin.addLists((room) => ({ bans: entries(state.bans, room.code), kicks: entries(state.kicks, room.code), disabled: entries(state.disabled, room.code) }));

  function targetOf(payload) {
    const v = isObj(payload) ? payload.userId : undefined;
    const id = typeof v === 'number' ? v : typeof v === 'string' && /^\d+$/.test(v) ? Number(v) : NaN;
    return Number.isSafeInteger(id) ? users.resolve(id) : null;
  }
  const ids = (list) => (Array.isArray(list) ? list.map(Number) : []);
  const reasonOf = (payload) => str(isObj(payload) ? payload.reason : '').trim().slice(0, REASON_MAX);
  // The caller's standing in a room, highest first: administrator, creator, a moderator of the
  // server, Kagawad, Tanod, member.
  function rank(user, room) {
    const r = admin.roles(user, room);
    if (r.admin) return 5;
    if (r.creator) return 4;
    if (r.level >= 50) return 3;
    if (r.kagawad) return 2;
    return r.tanod ? 1 : 0;
  }
  // Kick, ban, disable, restrict: a moderator of the room over a member who does not outrank them.
  function mayModerate(user, room, target) {
    if (!target || target.id === user.id) return false;
    if (admin.roles(target, room).creator) return false;
    const own = rank(user, room);
    return own > 0 && rank(target, room) <= own;
  }
  const entryFor = (target, by, reason, byField) => ({
    user_id: target.id, username: target.username, [byField]: by.username, created_at: new Date().toISOString(), reason,
  });
  // The room's present members and the target hear a moderation event.
  const toRoomAndTarget = (room, targetId, event, payload) => admin.answer(event, () => admin.toRoom(room, event, payload, [targetId]));
  const optionsData = (socket, room, fields) => admin.answer('room-options-data', () => socket.emit('room-options-data', { channelCode: room.code, ...fields }));

  io.on('connection', (socket) => {
    const user = socket.data.user;
    // The room and target of a moderation request, or null after refusing it.
    function request(payload, allowed) {
      const room = admin.room(admin.codeOf(payload));
      const target = targetOf(payload);
      if (!room || !target) {
        admin.refuse(socket, 'User or room not found');
        return null;
      }
      if (!allowed(room, target)) {
        admin.refuse(socket, NO_RIGHT);
        return null;
      }
      return { room, target };
    }
    const moderates = (room, target) => mayModerate(user, room, target);
    const liftsMeasures = (room) => admin.holdsOptionsRule(user, room);

    for (const [event, bans] of [['room-kick-user', false], ['room-ban-user', true]]) {
      socket.on(event, (payload) => {
        const r = request(payload, moderates);
        if (!r) return;
        const reason = reasonOf(payload);
        listOf(bans ? state.bans : state.kicks, r.room.code).set(r.target.id, entryFor(r.target, user, reason, 'banned_by_name'));
        admin.logAction(r.room, user, bans ? 'room_ban_user' : 'room_kick_user', r.target, { reason });
        rooms.removeMember(r.room, r.target.id, { bans, reason });
      });
    }

    socket.on('room-unban-user', (payload) => {
      const r = request(payload, liftsMeasures);
      if (!r) return;
      listOf(state.bans, r.room.code).delete(r.target.id);
      rooms.unban(r.room, r.target.id);
      admin.logAction(r.room, user, 'room_unban_user', r.target, {});
      optionsData(socket, r.room, { bans: entries(state.bans, r.room.code) });
    });

    socket.on('unkick-user', (payload) => {
      const r = request(payload, liftsMeasures);
      if (!r) return;
      listOf(state.kicks, r.room.code).delete(r.target.id);
      admin.logAction(r.room, user, 'unkick_user', r.target, {});
      optionsData(socket, r.room, { kicks: entries(state.kicks, r.room.code) });
    });

    socket.on('room-disable-user', (payload) => {
      const enable = isObj(payload) && payload.remove === true;
      const r = request(payload, enable ? liftsMeasures : moderates);
      if (!r) return;
      const list = listOf(state.disabled, r.room.code);
      const reason = reasonOf(payload);
      if (enable) list.delete(r.target.id);
      else list.set(r.target.id, entryFor(r.target, user, reason, 'disabled_by_name'));
      admin.logAction(r.room, user, enable ? 'room_enable_user' : 'room_disable_user', r.target, enable ? {} : { reason });
      toRoomAndTarget(r.room, r.target.id, enable ? 'room:user_enabled' : 'room:user_disabled', {
        channelCode: r.room.code, userId: r.target.id, disabledList: entries(state.disabled, r.room.code),
      });
    });

    socket.on('room-set-user-restriction', (payload) => {
      const type = isObj(payload) ? payload.type : null;
      if (!KINDS.includes(type) || typeof payload.disabled !== 'boolean') {
        admin.refuse(socket, 'Invalid restriction');
        return;
      }
      const r = request(payload, moderates);
      if (!r) return;
      if (!Array.isArray(r.room.restrictions)) r.room.restrictions = [];
      let row = r.room.restrictions.find((e) => e && Number(e.userId) === r.target.id);
      if (!row) {
        row = { userId: r.target.id };
        r.room.restrictions.push(row);
      }
      row[`${type}_disabled`] = payload.disabled ? 1 : 0;
      admin.logAction(r.room, user, `room_${type}_${payload.disabled ? 'disable' : 'enable'}`, r.target, {});
      toRoomAndTarget(r.room, r.target.id, 'room:user-restriction-updated', {
        channelCode: r.room.code, userId: r.target.id, type, disabled: payload.disabled,
      });
    });

    socket.on('room-set-enforcer', (payload) => {
      const senior = isObj(payload) && payload.isSenior === true;
      const remove = isObj(payload) && payload.remove === true;
      const r = request(payload, (room, target) => {
        if (!target || target.id === user.id) return false;
        const mine = admin.roles(user, room);
        const theirs = admin.roles(target, room);
        if (theirs.creator) return false;
        // A Kagawad is made, unmade or demoted only by an administrator or the creator.
        if (senior || theirs.kagawad) return mine.admin || mine.creator;
        return mine.admin || mine.creator || mine.kagawad;
      });
      if (!r) return;
      const { room, target } = r;
      const wasSenior = ids(room.seniorEnforcers).includes(target.id);
      const wasTanod = ids(room.enforcers).includes(target.id);
      const without = (list) => ids(list).filter((id) => id !== target.id);
      let action;
      if (remove) {
        const fromSenior = senior || (payload.isSenior === undefined && wasSenior);
        if (fromSenior) room.seniorEnforcers = without(room.seniorEnforcers);
        if (!senior) room.enforcers = without(room.enforcers);
        action = fromSenior ? 'revoke_senior_enforcer' : 'revoke_enforcer';
        if (!wasSenior && !wasTanod) action = null;
      } else if (senior) {
        room.enforcers = without(room.enforcers);
        room.seniorEnforcers = [...without(room.seniorEnforcers), target.id];
        action = 'assign_senior_enforcer';
      } else {
        room.seniorEnforcers = without(room.seniorEnforcers);
        room.enforcers = [...without(room.enforcers), target.id];
        action = 'assign_enforcer';
      }
      if (action) admin.logAction(room, user, action, target, {});
      toRoomAndTarget(room, target.id, 'room:enforcer-updated', {
        channelCode: room.code, enforcers: ids(room.enforcers), seniorEnforcers: ids(room.seniorEnforcers),
      });
    });

    // An invitation to an accepted, unblocked friend, from a member who has the room open.
    socket.on('room-invite-friend', (payload) => {
      const room = admin.room(admin.codeOf(payload));
      const v = isObj(payload) ? payload.targetUserId : undefined;
      const target = Number.isSafeInteger(v) ? users.resolve(v) : null;
      if (!room || !target || target.id === user.id) return admin.refuse(socket, 'User or room not found');
      if (!rooms.onlineIds(room.code).includes(user.id)) return admin.refuse(socket, 'You are not in this room');
      const blocked = blocklists.isBlockedBetween(user.id, target.id) || friendships.isBlocked(user.id, target.id) || friendships.isBlocked(target.id, user.id);
      if (!friendships.areFriends(user.id, target.id) || blocked) {
        return admin.refuse(socket, 'You can only invite your friends');
      }
      io.to(`user:${target.id}`).emit('room-invite-received', { channelCode: room.code, channelName: room.name, inviterUsername: user.username });
      return undefined;
    });

    // Entering a room where one is disabled: the member hears it.
    socket.on('request-online-users', (payload) => {
      const room = admin.room(isObj(payload) && payload.code !== undefined ? String(payload.code) : null);
      if (!room || !rooms.admits(room, user.id) || !isDisabled(room, user.id)) return;
      socket.emit('room:user_disabled', { channelCode: room.code, userId: user.id, disabledList: entries(state.disabled, room.code) });
    });
  });

  // Messages refused by the room's moderation.
  const settingOff = (room, key) => isObj(room.settings) && (room.settings[key] === 0 || room.settings[key] === '0');
  onLoaded(() => messageHooks.addRefusal((user, channel) => {
    if (!channel || channel.is_dm) return null;
    const room = admin.room(channel.code);
    if (!room || admin.holdsOptionsRule(user, room)) return null;
    if (isDisabled(room, user.id)) return 'You have been disabled in this room';
    if (rooms.restricted(room, user.id, 'text')) return 'You have been restricted from texting in this room';
    if (settingOff(room, 'text_enabled')) return 'Chat has been disabled in this room';
    return null;
  }));

  // Controls: a room's lists as a test sets them ({bans, kicks, disabled}: user -> reason), and
  // what the server holds.
  const roomOrThrow = (code) => {
    const room = admin.room(String(code));
    if (!room) throw new Error(`no such room: ${code}`);
    return room;
  };
  expose('setRoomModerationLists', (code, lists = {}) => {
    const room = roomOrThrow(code);
    const by = lists.by ? users.get(lists.by) : { username: 'system' };
    for (const [field, map, byField] of [['bans', state.bans, 'banned_by_name'], ['kicks', state.kicks, 'banned_by_name'], ['disabled', state.disabled, 'disabled_by_name']]) {
      if (!isObj(lists[field])) continue;
      const list = listOf(map, room.code);
      list.clear();
      for (const [who, reason] of Object.entries(lists[field])) {
        const u = users.get(Number.isNaN(Number(who)) ? who : Number(who));
        list.set(u.id, entryFor(u, by, String(reason || ''), byField));
        if (field === 'bans') rooms.ban(room, u.id);
      }
    }
  });
  expose('roomModeration', (code) => {
    const room = roomOrThrow(code);
    return {
      bans: entries(state.bans, room.code), kicks: entries(state.kicks, room.code), disabled: entries(state.disabled, room.code),
      restrictions: (room.restrictions || []).map((r) => ({ ...r })), enforcers: ids(room.enforcers), seniorEnforcers: ids(room.seniorEnforcers),
    };
  });
}
