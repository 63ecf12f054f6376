// Every owner's seams and hook lists, declared before any module provides or adds to them.
import './core.js';
import './account.js';
import './update.js';
import './social.js';
import './friends.js';
import './nicknames.js';
import './settings.js';
import './e2e.js';
import './messaging.js';
import './rooms.js';
import './dms.js';
import './emoji.js';
import './uploads.js';
import './media.js';
import './economy.js';
import './admin.js';
