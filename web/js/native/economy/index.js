// The economy feature: the service catalogue with its badges, crowns and highlights, the coin
// wallet with cash-in, the services shop and the gifts. Each part installs its seams, hooks and server events at load.
import { install as installCatalog } from './catalog.js';
import { install as installWallet } from './wallet.js';
import { install as installShop } from './shop.js';
import { install as installGifts } from './gifts.js';

installCatalog();
installWallet();
installShop();
installGifts();
