// The administration tools' windows: for now the audit log viewer, its own staff-only pop-out.
import { registerPopoutView } from '../core/index.js';
import { closeAuditLogs, loadAuditLogs, loadAuditStats, openAuditLogs, renderAuditLogsPopout } from './auditView.js';

registerPopoutView('auditlogs', renderAuditLogsPopout);

export { closeAuditLogs, loadAuditLogs, loadAuditStats, openAuditLogs };
