// The administration tools' side of the chat server. Each part registers its own routes,
// events and controls: the audit log, the staff view of plans and payments, and the
// notification sounds.
import { registerAdminShop } from './managers/adminshop.mjs';
import { registerAudit } from './managers/audit.mjs';
import { registerBots } from './managers/bots.mjs';
import { registerChatImport } from './managers/chatimport.mjs';
import { registerFonts } from './managers/fonts.mjs';
import { registerGifts } from './managers/gifts.mjs';
import { registerSounds } from './managers/sounds.mjs';

export function register(ctx) {
  registerAudit(ctx);
  registerAdminShop(ctx);
  registerBots(ctx);
  registerChatImport(ctx);
  registerFonts(ctx);
  registerGifts(ctx);
  registerSounds(ctx);
}
