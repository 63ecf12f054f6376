// The web client's features in load order: main.js imports core, then each feature's index.js
// in this order, then boots.
export const FEATURES = ['account', 'update', 'social', 'settings'];
