// The staff view of plans and payments: every member's live and lapsed room, member and crown
// plans, the richest wallets and the manual payments, over the economy's "plans", "wallets" and
// "payments". Lists for staff; a revoke only by an administrator; approvals and rejections stay
// the payments store's (each payment decided once, the refresh nudges sent from there).
import { isStaffUser } from '../admin.mjs';

const TYPES = ['user', 'room', 'crown'];
const RICH_LIST_SIZE = 50;

const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);

export function registerAdminShop({ io, users, use }) {
  const plans = use('plans');
  const wallets = use('wallets');
  const payments = use('payments');


  function subscriptions() {
    const out = [];
    for (const u of users.all()) {
      const p = plans.plansOf(u.id);
      for (const type of TYPES) {
        const plan = p[type];
        if (!isObj(plan)) continue;
        out.push({ sub_type: type, user_id: u.id, username: u.username, tier: plan.tier, ...(plan.expires_at ? { expires_at: plan.expires_at } : {}) });
      }
    }
    return out;
  }

  function richList() {
    return users.all()
      .map((u) => ({ username: u.username, balance: wallets.walletOf(u.id).balance }))
      .filter((r) => r.balance > 0)
      .sort((a, b) => b.balance - a.balance)
      .slice(0, RICH_LIST_SIZE);
  }

  io.on('connection', (socket) => {
    const me = () => users.resolve(socket.data.user.id);
    const refuse = () => socket.emit('error-msg', 'You do not have permission to do that');
    socket.on('admin-get-subscriptions', () => (isStaffUser(me()) ? socket.emit('admin-subscriptions', subscriptions()) : refuse()));
    socket.on('admin-get-wallet-richlist', () => (isStaffUser(me()) ? socket.emit('admin-wallet-richlist', richList()) : refuse()));
    socket.on('admin-get-gcash-payments', () => (isStaffUser(me()) ? socket.emit('admin-gcash-payments', payments.list()) : refuse()));
    socket.on('admin-revoke-subscription', (payload) => {
      if (!me()?.isAdmin) return refuse();
      const userId = isObj(payload) ? payload.userId : null;
      const type = isObj(payload) ? payload.subType : null;
      if (!Number.isSafeInteger(userId) || !TYPES.includes(type) || !users.resolve(userId)) return socket.emit('error-msg', 'Subscription not found');
      const p = plans.plansOf(userId);
      if (!isObj(p[type])) return socket.emit('error-msg', 'Subscription not found');
      p[type] = null;
      plans.syncUser(userId);
      plans.sendPlans(userId);
      return undefined;
    });
  });
}
