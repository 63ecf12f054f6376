// What the page boot and the sign-in card's server check call.
export function register({ app, state }) {
  app.get('/api/version', (req, res) => {
    res.setHeader('Cache-Control', 'no-store');
    res.json({ version: state.serverVersion });
  });
}
