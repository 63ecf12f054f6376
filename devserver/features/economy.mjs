// The economy: the service catalogue and highlight plans, the wallets and payments. Each half
// registers its own routes, events and controls.
import { registerCatalog } from './economy/catalog.mjs';
import { registerWallet } from './economy/wallet.mjs';

export async function register(ctx) {
  await registerCatalog(ctx);
  await registerWallet(ctx);
}
