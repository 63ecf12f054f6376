// The service catalogue (GET /api/services: seven lists, crowns from the lowest to the highest,
// emoji and image badges) and the members' highlight plans. setCatalog replaces the lists and
// tells everyone "service-catalog-updated"; setHighlightTier changes a member's plan and tells
// everyone "user-highlight-updated" (room member lists carry the plan from then on).
// Provides `catalog` to the shop, gifts and administration.
const LISTS = ['user', 'room', 'crown', 'badge', 'id', 'highlight', 'icon'];

// Small pictures the image badges and icons point at, served from the chat origin.
const PICTURE = (fill) => `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20"><circle cx="10" cy="10" r="9" fill="${fill}"/></svg>`;
const PICTURES = { 'crown-gold.svg': PICTURE('#ffd700'), 'badge-star.svg': PICTURE('#ff9800'), 'icon-kapitan.svg': PICTURE('#26a69a'), 'icon-hand.svg': PICTURE('#ab47bc') };

export function defaultCatalog() {
  return {
    user: [
      { id: 'basic', name: 'Basic', active: true, cost_qz: 50, color: '#4fc3f7', features: ['Coloured name'], roomOwnerLimit: 1 },
      { id: 'plus', name: 'Plus', active: true, cost_qz: 150, color: '#ab47bc', features: ['Music', 'Karaoke'], featureYtmusic: true, featureKaraoke: true, roomOwnerLimit: 3 },
      { id: 'elite', name: 'Elite', active: true, cost_qz: 400, color: '#ffb300', features: ['Everything'], featureYtmusic: true, featureKaraoke: true, featureScreenshare: true, featureImage: true, roomOwnerLimit: 999999 },
    ],
    room: [
      { id: 'cozy', name: 'Cozy', active: true, cost_qz: 100, color: '#26a69a', maxUsers: 25, roomNameCharLimit: 30 },
      { id: 'grand', name: 'Grand', active: true, cost_qz: 300, color: '#ef5350', roomNameCharLimit: 80, canRename: true, featureGame: true },
    ],
    crown: [
      { id: 'bronze', name: 'Bronze', active: true, cost_qz: 100, color: '#cd7f32', badge: '🥉', description: 'Bronze crown' },
      { id: 'silver', name: 'Silver', active: true, cost_qz: 200, color: '#c0c0c0', badge: '🥈', description: 'Silver crown' },
      { id: 'tin', name: 'Tin', active: false, cost_qz: 50, color: '#8a8a8a', description: 'Retired' },
      { id: 'gold', name: 'Gold', active: true, cost_qz: 500, color: '#ffd700', badge: '/uploads/services/crown-gold.svg', description: 'Gold crown' },
    ],
    badge: [
      { id: 'star', name: 'Star', active: true, cost_qz: 30, badge: '⭐', description: 'A star' },
      { id: 'medal', name: 'Medal', active: true, cost_qz: 60, badge: '/uploads/services/badge-star.svg', badgeScale: 1.4, description: 'A medal' },
    ],
    id: [
      { id: 'id7777', name: '7777', active: true, cost_qz: 1000, badge: '💎', description: 'Lucky number', features: ['Shown beside your name'] },
    ],
    highlight: [
      { id: 'sun', name: 'Sunshine', active: true, cost_qz: 80, color: '#f5b301', features: ['Golden frame'] },
      { id: 'rose', name: 'Rose', active: true, cost_qz: 120, color: '#e91e63', features: ['Rose frame'] },
    ],
    icon: [
      { id: 'kapitan', badge: '/uploads/services/icon-kapitan.svg', badgeScale: 1.2 },
      { id: 'camera_dark', badge: '🎥' },
      { id: 'raise_hand', badge: '/uploads/services/icon-hand.svg' },
    ],
  };
}

export function registerCatalog({ app, io, state, users, expose, provide }) {
  state.catalog = defaultCatalog();
  const list = (name) => (Array.isArray(state.catalog[name]) ? state.catalog[name] : []);

  app.get('/api/services', users.requireUser, (req, res) => res.json(state.catalog));
  app.get('/uploads/services/:name', (req, res) => {
    const svg = Object.hasOwn(PICTURES, req.params.name) ? PICTURES[req.params.name] : null;
    if (!svg) return res.status(404).end();
    res.type('image/svg+xml').send(svg);
  });

  // Any body a test wants served (malformed ones included); lists not given stay as they are
  // unless replace is set.
  expose('setCatalog', (catalog, { replace = false, silent = false } = {}) => {
    state.catalog = replace ? catalog : { ...state.catalog, ...catalog };
    if (!silent) io.emit('service-catalog-updated', {});
    return state.catalog;
  });
  expose('catalog', () => state.catalog);

  // tier null (or missing) ends the plan.
  expose('setHighlightTier', (who, tier = null) => {
    const u = users.get(who);
    u.highlightTier = tier || null;
    io.emit('user-highlight-updated', { userId: u.id, tier: u.highlightTier });
    return { userId: u.id, tier: u.highlightTier };
  });

  provide('catalog', {
    lists: () => Object.fromEntries(LISTS.map((n) => [n, list(n)])),
    item: (category, id) => list(category === 'room_crown' ? 'crown' : category).find((e) => e && e.id === id) || null,
  });
}
