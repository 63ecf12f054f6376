// The registry of server (Socket.IO) event handlers. Features register the events they own
// at load; the connection module attaches every entry, in registration order, to each new
// connection. The core itself never imports a feature: it only walks this list.

const entries = [];

// handler(...args) receives the event's arguments as Socket.IO delivers them.
// owner names the registering part, for diagnostics.
export function registerSocketHandler(event, handler, owner = 'unknown') {
  if (typeof event !== 'string' || !event) throw new TypeError('event name required');
  if (typeof handler !== 'function') throw new TypeError(`handler for "${event}" must be a function`);
  const entry = { event, handler, owner };
  entries.push(entry);
  return () => {
    const i = entries.indexOf(entry);
    if (i >= 0) entries.splice(i, 1);
  };
}

// A snapshot of the registry, in registration order.
export function socketHandlerEntries() {
  return entries.slice();
}

// Attaches every registered handler to a connection. Each handler is its own listener and is
// guarded, so one throwing handler never stops the others of the same event.
export function attachSocketHandlers(socket) {
  for (const { event, handler, owner } of entries) {
    socket.on(event, (...args) => {
      try {
        handler(...args);
      } catch (err) {
        console.error(`[events] ${owner} handler of "${event}" failed:`, err);
      }
    });
  }
}
