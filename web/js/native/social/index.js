// The social feature's lobby part: notification center, permissions, lobby, own status and
// automatic away. Installs its seams, hooks and server events when the main script loads.
import { installAutoAway } from './autoAway.js';
import { installLobby, refreshLobbyCreateButtons, renderHomeUser } from './lobby.js';
import { fetchNotifications, installNotificationCenter, notificationList } from './notifications.js';
import { installStatus } from './status.js';
import { addConnectStep, getCurrentUser, seams } from '../core/index.js';

// Every notice goes to the center, so it is in place before anything else of the feature.
installNotificationCenter();
seams.provide('notificationEntries', () => notificationList.map((e) => ({ ...e })));
// Each connect replaces the center's list with the server's.
addConnectStep('notifications', () => fetchNotifications({ rerender: false }));
installLobby();
installStatus({ afterInvisibleLeft: refreshLobbyCreateButtons });
installAutoAway();
seams.provide('renderHomeUser', () => renderHomeUser(getCurrentUser()));

export * from './permissions.js';
export {
  addNotification, addNotificationsBulk, pushLocalNotice, markNotificationRead,
  markAllNotificationsRead, clearAllNotifications, deleteNotification, toggleNotificationCenter,
  openNotificationCenter, closeNotificationDropdown, renderNotificationBadge,
  renderNotificationList, renderUnreadTabCount, applyNotificationFilter, isDmNotification,
  notificationAge,
} from './notifications.js';
export {
  renderHomeUser, renderGreeting, renderReportsBadge, refreshLobbyCreateButtons,
  requestReportsCount,
} from './lobby.js';
export {
  setOwnStatus, chooseStatus, toggleStatusPicker, renderMyStatus, countOpenRooms,
} from './status.js';
