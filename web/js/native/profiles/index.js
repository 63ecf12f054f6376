// Profiles: the edit-profile pop-out, profile changes applied to what each window has drawn,
// the profile viewer pop-out and local nicknames. Installs its seams and events when loaded.
import {
  broadcastSession, events, getChannelList, getCurrentUser, LOCAL_KEYS, openProfilePopout, registerPopoutView, saveCurrentUser, seams,
  serverText, sessionToken, setCurrentUser, setSessionToken, storage, escapeHtml,
} from '../core/index.js';
import {
  onErrorWhileRenaming, onOwnProfile, onRenamed, openEditProfile, closeEditProfile, renderAvatarPreview, renderEditProfilePopout,
  saveAvatarSettings, saveProfile, wireEditProfile,
} from './editProfileView.js';
import { patchRenderedMessages } from './patchView.js';
import {
  avatarShapeClass, applyToOwn, has, isPickerShape, patchDmTargets, readChange, readProfile, touchesDrawing,
} from './profileStore.js';
import {
  inProfilePopout, localNickname, promptLocalNickname, renderProfilePopout, rerenderShownProfile, shownProfile, showProfile,
  viewerUserId, watchNicknames, wireProfileView,
} from './profileView.js';

const isObject = (v) => !!v && typeof v === 'object' && !Array.isArray(v);

function onRenamedEvent(payload) {
  const user = getCurrentUser();
  if (!user || !isObject(payload)) return;
  if (typeof payload.token === 'string' && payload.token) {
    setSessionToken(payload.token);
    const socket = seams.call('getSocket');
    if (socket && isObject(socket.auth)) socket.auth.token = payload.token;
  }
  const given = isObject(payload.user) && typeof payload.user.displayName === 'string' ? payload.user.displayName : '';
  setCurrentUser({ ...user, displayName: given || user.username });
  saveCurrentUser();
  seams.call('renderHomeUser');
  seams.call('renderFriends');
  broadcastSession(sessionToken(), getCurrentUser());
  onRenamed();
}

export function applyProfileChange(userId, change) {
  const me = getCurrentUser();
  const own = !!me && Number(me.id) === userId;
  if (own) {
    setCurrentUser(applyToOwn(me, change));
    saveCurrentUser();
    if (has(change, 'avatarShape') && isPickerShape(change.avatarShape)) storage.local.set(LOCAL_KEYS.avatarShape, change.avatarShape);
    if (touchesDrawing(change) || has(change, 'username')) {
      seams.call('renderHomeUser');
      renderAvatarPreview();
    }
    seams.call('renderFriends');
  }
  if (patchDmTargets(getChannelList(), userId, change)) seams.call('renderRoomList');
  // Member lists, friends, DM windows and headers of other features.
  seams.runHooks('profileChanged', userId, change);
  if (touchesDrawing(change)) patchRenderedMessages(userId, change);
  if (shownProfile && shownProfile.id === userId) {
    for (const k of ['displayName', 'username', 'avatar', 'avatarShape', 'bio']) {
      if (has(change, k)) shownProfile[k] = serverText(change[k]);
    }
    rerenderShownProfile();
  }
}

events.registerSocketHandler('renamed', onRenamedEvent, 'profiles');
events.registerSocketHandler('user-profile', (payload) => {
  const profile = readProfile(payload);
  if (!profile) return;
  onOwnProfile(profile);
  if (inProfilePopout() && profile.id === viewerUserId()) showProfile(profile);
}, 'profiles');
events.registerSocketHandler('user-profile-changed', (payload) => {
  const read = readChange(payload);
  if (!read) return;
  try {
    applyProfileChange(read.userId, read.change);
  } catch (err) {
    console.error('[profiles] profile change failed:', err);
  }
}, 'profiles');
events.registerSocketHandler('error-msg', onErrorWhileRenaming, 'profiles');

seams.provide('avatarShapeClass', avatarShapeClass);
// Resolves once the dialog is answered (the members list redraws after it).
seams.provide('promptLocalNickname', (userId, name) => promptLocalNickname(userId, name)
  .catch((err) => console.error('[profiles] nickname failed:', err)));
seams.provide('openProfileViewer', (userId, name) => {
  openProfilePopout(userId, name).catch(() => {});
});
seams.provide('patchRenderedMessages', (userId, change) => patchRenderedMessages(userId, change));
seams.provide('displayNameHtml', (name) => escapeHtml(name));
seams.provide('localNickname', localNickname);

seams.addHook('bootWiring', () => {
  wireEditProfile();
  wireProfileView();
  watchNicknames();
});
registerPopoutView('editprofile', renderEditProfilePopout);
registerPopoutView('profile', renderProfilePopout);

export {
  closeEditProfile, localNickname, openEditProfile, patchRenderedMessages, promptLocalNickname, renderEditProfilePopout,
  renderProfilePopout, saveAvatarSettings, saveProfile,
};
