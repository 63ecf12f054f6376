// The administration tools' side of the chat server. Each part registers its own routes,
// events and controls; for now the audit log.
import { registerAudit } from './managers/audit.mjs';

export function register(ctx) {
  registerAudit(ctx);
}
