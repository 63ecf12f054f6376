// Administration: the panel of the settings window (server settings, immediate switches, the
// server icon and pages), upkeep (cleanup, tunnel, versions, update broadcasts), the TURN
// relay, and the roles and access tools.
import { seams } from '../core/index.js';
import {
  addPanelStep, applyAdminSectionVisibility, openReportsPage, placePanelMarkup, refreshAdminRoomSelects, settingsMapArrived, wirePanel,
} from './panelView.js';
import { renderTunnelStatus, wireMaintenance } from './maintenanceView.js';
import { initTurnSettings } from './turnView.js';

// roles and access: begin
import { installAccess } from './accessView.js';
import { installAssign, openRoleAssignCenter } from './assignView.js';
import { installRoles, openRoleEditor, renderRolesPreview } from './rolesView.js';

installRoles();
installAssign();
installAccess();
export { openRoleAssignCenter, openRoleEditor, renderRolesPreview };
// roles and access: end

placePanelMarkup();
wirePanel();
wireMaintenance();
addPanelStep(renderTunnelStatus);

seams.provide('applyAdminSectionVisibility', applyAdminSectionVisibility);
seams.provide('openReportsPage', openReportsPage);
seams.provide('initTurnSettings', initTurnSettings);
seams.provide('refreshAdminRoomSelects', refreshAdminRoomSelects);
seams.addHook('serverSettingsApplied', ({ key }) => {
  if (key === null) settingsMapArrived();
  if (key === 'tunnel_enabled') renderTunnelStatus();
});

export { addPanelStep, adminSettingsSnapshot, loadServerSettingsForm, saveServerSettingsForm } from './panelView.js';
