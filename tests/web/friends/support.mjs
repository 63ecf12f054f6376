// Shared steps of the friends tests: what the panel shows and the notices.

// What the friends panel of a page shows, read at once.
export const panel = (page) => page.evaluate(() => {
  const shown = (el) => !!el && el.style.display !== 'none';
  const rows = (id) => [...document.querySelectorAll(`#${id} .friend-item`)].map((r) => ({
    uid: r.dataset.uid || 'self',
    cls: r.className.replace(/^friend-item\s*/, ''),
    name: r.querySelector('.friend-name')?.textContent ?? '',
    custom: r.querySelector('.friend-status-text')?.textContent ?? '',
    unread: r.querySelector('.friend-unread')?.textContent ?? '',
  }));
  const labels = [...document.querySelectorAll('#home-friends-mount .friends-label')].map((l) => l.textContent);
  const badge = document.getElementById('friends-pending-badge');
  const requestsChip = document.getElementById('home-stat-requests-chip');
  return {
    online: rows('friends-list-online'),
    offline: shown(document.getElementById('friends-list-offline')) ? rows('friends-list-offline') : [],
    requests: rows('friends-requests-list'),
    labels,
    empty: shown(document.getElementById('friends-empty')),
    requestsEmpty: shown(document.getElementById('friends-requests-empty')),
    badge: shown(badge) ? badge.textContent : null,
    onlineCount: document.getElementById('home-stat-online').textContent,
    friendCount: document.getElementById('home-friend-count').textContent,
    requestsChip: shown(requestsChip) ? document.getElementById('home-stat-requests').textContent : null,
    tab: document.querySelector('.friends-tab.active')?.id ?? null,
  };
});

export const notices = (page) => page.evaluate(() => window.bramlyneCore.seams.call('notificationEntries').map((e) => `${e.title}: ${e.message}`));

// Clicks a row's button by its action (the buttons show on hover only).
export const clickRowButton = (page, uid, action) => page.evaluate(([u, a]) => {
  document.querySelector(`#home-friends-mount .friend-item[data-uid="${u}"] [data-friend-action="${a}"]`).click();
}, [String(uid), action]);
