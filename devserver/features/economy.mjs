// The economy: the service catalogue and highlight plans, the wallets and payments, the
// services shop with the gifts. Each part registers its own routes, events and controls.
import { registerCatalog } from './economy/catalog.mjs';
import { registerShop } from './economy/shop.mjs';
import { registerWallet } from './economy/wallet.mjs';

export async function register(ctx) {
  await registerCatalog(ctx);
  await registerWallet(ctx);
  registerShop(ctx);
}
