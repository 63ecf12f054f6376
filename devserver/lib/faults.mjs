// Injected route faults and scripted answers, applied to every REST request after it is
// logged, whichever feature owns the route.
//
// A fault rule matches by method ("*" for any) and exact path, or a path ending in "*" as a
// prefix. Modes: fail (status, JSON error), hang (never answers), late (answers after delayMs),
// html (a 200 page that is not JSON). `times` limits how often it applies.
// A scripted answer matches method and exact path and answers a JSON body with any status, or
// drops the connection ("drop"), `times` times. Faults are checked first.
export function createFaults() {
  const rules = [];
  const scripted = [];
  const hanging = new Set();

  function match(method, urlPath) {
    for (const r of rules) {
      if (r.times <= 0) continue;
      if (r.method !== '*' && r.method !== method) continue;
      const hit = r.path.endsWith('*') ? urlPath.startsWith(r.path.slice(0, -1)) : urlPath === r.path;
      if (!hit) continue;
      r.times -= 1;
      return r;
    }
    return null;
  }

  function answerScripted(req, res) {
    const rule = scripted.find((r) => r.times > 0 && r.path === req.path && (r.method === '*' || r.method === req.method));
    if (!rule) return false;
    rule.times -= 1;
    if (rule.drop) req.socket.destroy();
    else res.status(rule.status).json(rule.body);
    return true;
  }

  function middleware(req, res, next) {
    const rule = match(req.method, req.path);
    if (!rule) {
      if (!answerScripted(req, res)) next();
      return;
    }
    if (rule.mode === 'hang') {
      hanging.add(res);
      res.on('close', () => hanging.delete(res));
      return;
    }
    if (rule.mode === 'late') {
      const t = setTimeout(next, rule.delayMs);
      res.on('close', () => clearTimeout(t));
      return;
    }
    if (rule.mode === 'html') {
      res.status(rule.status === 500 ? 200 : rule.status).type('html').send('<!DOCTYPE html><html><body><h1>Service page</h1></body></html>');
      return;
    }
    res.status(rule.status).json({ error: rule.error || 'Injected failure' });
  }

  const endHanging = () => {
    for (const res of [...hanging]) res.destroy();
  };

  return {
    middleware,
    endHanging,
    // Rules only; hanging requests go on hanging (reset keeps them, clearFaults ends them).
    clearRules() {
      rules.length = 0;
    },
    controls: {
      failRoute(rule) {
        const r = { method: '*', mode: 'fail', status: 500, delayMs: 1000, times: Infinity, ...rule };
        r.method = String(r.method).toUpperCase();
        rules.push(r);
        return r;
      },
      clearFaults() {
        rules.length = 0;
        endHanging();
      },
      scriptReply(path, { method = 'POST', status = 200, body = {}, drop = false, times = 1 } = {}) {
        scripted.push({ method: String(method).toUpperCase(), path: String(path), status: Number(status), body, drop: !!drop, times: Number(times) || 1 });
      },
      clearScriptedReplies() {
        scripted.length = 0;
      },
    },
  };
}
