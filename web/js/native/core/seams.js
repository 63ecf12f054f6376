// Named places where one part plugs into another. Each owner declares its seams with harmless
// defaults and its hook lists in core/contracts/<owner>.js; the caller reaches a seam by name
// and gets the default until the owner provides the real thing.
//
//   provide('pushLocalNotice', fn)             the owner's implementation; a second provide of
//                                              the same name throws unless { replace: true }
//   call('pushLocalNotice', ...)               call it; a throwing provider is logged, never propagated
//   addHook('bootWiring', fn)                  add to an ordered hook list
//   runHooks('bootWiring', ...)                run each hook in order, each guarded on its own
//
// Unknown names throw, so a typo fails when the module loads.

const seams = new Map(); // name -> { owner, fallback, impl }
const hooks = new Map(); // name -> { owner, list }

// owner: the feature (or "core") that provides these seams; defaults: name -> function.
export function defineSeams(owner, defaults) {
  for (const [name, fallback] of Object.entries(defaults)) {
    if (seams.has(name) || typeof fallback !== 'function') throw new Error(`seam "${name}" defined twice or without a default`);
    seams.set(name, { owner, fallback, impl: fallback });
  }
}

// owner: the part that runs these lists.
export function defineHooks(owner, names) {
  for (const name of names) {
    if (hooks.has(name)) throw new Error(`hook list "${name}" defined twice`);
    hooks.set(name, { owner, list: [] });
  }
}

function seam(name) {
  const s = seams.get(name);
  if (!s) throw new Error(`unknown seam "${name}"`);
  return s;
}

function hookList(name) {
  const h = hooks.get(name);
  if (!h) throw new Error(`unknown hook list "${name}"`);
  return h.list;
}

export function provide(name, fn, { replace = false } = {}) {
  const s = seam(name);
  if (typeof fn !== 'function') throw new TypeError(`seam "${name}" needs a function`);
  if (s.impl !== s.fallback && !replace) throw new Error(`seam "${name}" is already provided`);
  s.impl = fn;
}

export function isProvided(name) {
  const s = seam(name);
  return s.impl !== s.fallback;
}

export function call(name, ...args) {
  const s = seam(name);
  try {
    return s.impl(...args);
  } catch (err) {
    console.error(`[seams] ${name} failed:`, err);
    return undefined;
  }
}

// Like call, but always resolves (to the provider's result, or undefined on failure).
export async function callAsync(name, ...args) {
  const s = seam(name);
  try {
    return await s.impl(...args);
  } catch (err) {
    console.error(`[seams] ${name} failed:`, err);
    return undefined;
  }
}

export function addHook(name, fn) {
  const list = hookList(name);
  if (typeof fn !== 'function') throw new TypeError(`hook "${name}" needs a function`);
  list.push(fn);
  return () => {
    const i = list.indexOf(fn);
    if (i >= 0) list.splice(i, 1);
  };
}

export function runHooks(name, ...args) {
  for (const fn of [...hookList(name)]) {
    try {
      fn(...args);
    } catch (err) {
      console.error(`[seams] ${name} hook failed:`, err);
    }
  }
}

export function seamNames() {
  return { seams: [...seams.keys()], hooks: [...hooks.keys()] };
}

// Every seam with its owner and whether it is provided: a loaded feature must provide its own.
export function seamOwners() {
  return [...seams].map(([name, s]) => ({ name, owner: s.owner, provided: s.impl !== s.fallback }));
}
