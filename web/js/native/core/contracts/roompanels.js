// Seams of the room panels: the greeter card and editor and the keyboard shortcuts dialog.
import { defineSeams } from '../seams.js';

defineSeams('roompanels', {
  // A greeter message ({id, user_id, created_at, greeter_segments, greeter_image}) as its card
  // element, or null without a document; its markup alone.
  buildGreeterCard: (_message) => null,
  greeterCardHtml: (_message) => '',
  // A live greeting in an open room's message list: the newest card replaces older ones.
  showGreeterCard: (_message, _code) => {},
  // The greeter editor of a room (toggles), and the keyboard shortcuts dialog (toggles).
  openGreeterEditor: (_code) => {},
  openShortcuts: () => {},
});
