// The rooms feature: room windows (in their pop-outs and as frames of the main window), their
// messages, menus, composer, announcements and topic. Installs its seams, hooks and server
// events when the main script loads.
import { seams } from '../core/index.js';
import { reactionsRowHtml, showQuickReact } from './reactionsView.js';

seams.provide('reactionsRowHtml', reactionsRowHtml);
seams.provide('showQuickReact', showQuickReact);

export { QUICK_REACTIONS } from './roomsStore.js';
export { installReactionTooltip, reactionsRowHtml, showQuickReact } from './reactionsView.js';
