// Notices: every result a feature reports to the user becomes an entry of this window's
// notification center (the social feature provides the sink). Nothing pops up.
import { call } from './seams.js';

export const NOTICE_KINDS = ['success', 'error', 'warning', 'info'];

// Title of a notice entry by kind; any kind outside the four reads "Notice".
export function noticeTitle(kind) {
  if (kind === 'success') return 'Success';
  if (kind === 'error') return 'Error';
  if (kind === 'warning') return 'Warning';
  return 'Notice';
}

export function showToast(message, kind) {
  call('pushLocalNotice', message, kind === undefined || kind === null || kind === '' ? 'error' : kind);
}
