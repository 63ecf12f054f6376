// The administration tools' side of the chat server. Each part registers its own routes,
// events and controls: the audit log, and the staff view of plans and payments.
import { registerAdminShop } from './managers/adminshop.mjs';
import { registerAudit } from './managers/audit.mjs';
import { registerBots } from './managers/bots.mjs';
import { registerChatImport } from './managers/chatimport.mjs';
import { registerFonts } from './managers/fonts.mjs';
import { registerGifts } from './managers/gifts.mjs';

export function register(ctx) {
  registerAudit(ctx);
  registerAdminShop(ctx);
  registerBots(ctx);
  registerChatImport(ctx);
  registerFonts(ctx);
  registerGifts(ctx);
}
