// Seams of the friends and nicknames feature that messaging reads.
import { defineSeams } from '../seams.js';

defineSeams('friends', {
  // The nickname the user set locally for a user id, or null.
  localNickname: (_userId) => null,
});
