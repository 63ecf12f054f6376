// The economy feature: the service catalogue with its badges, crowns and highlights, and the
// coin wallet with cash-in. Each half installs its seams, hooks and server events at load.
import { install as installCatalog } from './catalog.js';
import { install as installWallet } from './wallet.js';

installCatalog();
installWallet();
