// Seams of the local nicknames that messaging reads.
import { defineSeams } from '../seams.js';

defineSeams('nicknames', {
  // The nickname the user set locally for a user id, or null.
  localNickname: (_userId) => null,
});
