// Seams of the members list's dialogs that the user menu and administration open.
import { defineSeams } from '../seams.js';

defineSeams('members', {
  // The login-name dialog for a user (the current login name shown and checked against).
  openEditUsernameDialog: (_userId, _username) => {},
  // The coin dialog: a user, the name shown and the current balance.
  openEditCoinsDialog: (_userId, _username, _balance) => {},
  // The members list (its pop-out view draws it).
  openAllMembers: () => {},
});
