// Seams and hooks of profiles, local nicknames and ranks that the member lists, messages and
// headers of other features read. Until they land no profile is known.
import { defineHooks, defineSeams } from '../seams.js';
import { escapeHtml } from '../helpers.js';

defineSeams('profiles', {
  // The avatar shape's class ("avatar-circle", ...) for a server shape name.
  avatarShapeClass: (_shape) => 'avatar-circle',
  // Asks for and stores a local nickname for a user id (the user's name shown as the default).
  promptLocalNickname: (_userId, _username) => {},
  // The profile viewer for a user id (and the name shown until the profile arrives).
  openProfileViewer: (_userId, _username) => {},
  // Drawn message authors of a user re-rendered after a profile change.
  patchRenderedMessages: (_userId, _change) => {},
  // A display name as escaped markup (helpers of other features draw it beside avatars).
  displayNameHtml: (name) => escapeHtml(name),
});

//   profileChanged    a user's profile changed (userId, change: {displayName?, avatar?, ...}); member
//                     lists, DM targets and headers apply it
//   nicknamesChanged  a local nickname was set or removed (userId, or null for any); member lists redraw
defineHooks('profiles', ['profileChanged', 'nicknamesChanged']);
