// The control API tests drive the server with, and the contracts features offer each other.
//
// expose(name, fn) registers a control once, both as control[name] in process and as
// POST /__control/<name> with a JSON body of {args: [...]}, answered {result} or {error}.
// provide(name, api) offers an API to other features; use(name) answers a view of it that is
// looked up on each access, so features may load in any order; check() after loading fails on
// a name used but never provided. A name is exposed or provided once: a second time throws.
// onLoaded(fn) runs fn once all features are loaded, for calls into another feature's API.
export function createRegistry({ log, state }) {
  const control = { log, state };
  const routes = new Map();
  const provided = new Map(); // name -> {api, by}
  const used = new Map(); // name -> feature names that use it
  const loadedFns = []; // run once every feature is loaded: wiring into another feature's API

  function expose(name, fn, by = 'the server') {
    if (typeof fn !== 'function') throw new Error(`control ${name} (${by}) is not a function`);
    if (Object.hasOwn(control, name)) throw new Error(`control ${name} is exposed twice (again by ${by})`);
    control[name] = fn;
    routes.set(name, fn);
  }

  function provide(name, api, by) {
    const had = provided.get(name);
    if (had) throw new Error(`${name} is provided twice: by ${had.by} and by ${by}`);
    provided.set(name, { api, by });
  }

  function use(name, by) {
    if (!used.has(name)) used.set(name, []);
    used.get(name).push(by);
    return new Proxy({}, {
      get(_, key) {
        const p = provided.get(name);
        if (!p) throw new Error(`${by} uses ${name}, which nothing provides (yet)`);
        return p.api[key];
      },
    });
  }

  function check() {
    for (const [name, by] of used) {
      if (!provided.has(name)) throw new Error(`${by.join(', ')} use ${name}, which no feature provides`);
    }
  }

  function loaded() {
    for (const fn of loadedFns.splice(0)) fn();
  }

  function mount(app) {
    app.get('/__control/log', (req, res) => res.json(log.since(Number(req.query.since) || 0)));
    app.post('/__control/:name', async (req, res) => {
      const fn = req.params.name === 'log' ? (since) => log.since(Number(since) || 0) : routes.get(req.params.name);
      if (!fn) {
        res.status(404).json({ error: `no control ${req.params.name}` });
        return;
      }
      try {
        const args = Array.isArray(req.body && req.body.args) ? req.body.args : [];
        const result = await fn(...args);
        res.json({ result: result === undefined ? null : result });
      } catch (err) {
        res.status(400).json({ error: String(err && err.message ? err.message : err) });
      }
    });
  }

  // What one feature's register() receives on top of the server's shared parts.
  function featureContext(feature, shared) {
    if (Object.hasOwn(state, feature)) throw new Error(`state.${feature} is taken: a feature loads once, under a name of its own`);
    state[feature] = {};
    return {
      ...shared,
      feature,
      state: state[feature],
      expose: (name, fn) => expose(name, fn, feature),
      provide: (name, api) => provide(name, api, feature),
      use: (name) => use(name, feature),
      onLoaded: (fn) => loadedFns.push(fn),
    };
  }

  return { control, expose, provide, use, check, loaded, mount, featureContext };
}
