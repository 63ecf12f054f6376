// Rights of the signed-in user (the core's predicates), as the social modules name them.
export {
  hasPermission, isAdmin, isDeveloper, isModerator, isStaff, mayCreateRooms, mayViewAllMembers, mayViewReports,
} from '../core/index.js';
