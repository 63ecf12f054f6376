// The room games of the chat server. Name That Tune: a member the room allows starts a game
// and becomes its Game Master; the songs play through the room's music ("roomMusic"), the first
// chat message naming the song (case and punctuation aside) wins the round, the next song comes
// from the queue or, in continuous play, from the genre bank; the win score ends the game.
// Trivia Bot: questions from a small bank and the host's own batches, posted as announcements,
// answered in the chat (";" between accepted answers), a hint after a minute, two minutes per
// question on the server's clock. Batches over REST for hosts only. Every event carries
// `channelCode`; refusals answer "error-msg". Chat reaches the games through messaging's
// message observer.
import express from 'express';
import { parseMultipart as formParts } from './attachments.mjs';

const VIDEO_ID = /^[A-Za-z0-9_-]{11}$/;
const GAME_LEVEL = 30;
const HOST_LEVEL = 50;
const QUEUE_MAX = 50;
const TEXT_MAX = 200;
const NTT_ROUND_MS = 60000;
const NTT_HINT_MS = 30000;
const TRIVIA_ROUND_MS = 120000;
const TRIVIA_HINT_MS = 60000;
const BATCH_MAX = 1024 * 1024;
const BATCH_NAME_MAX = 80;
export const TRIVIA_CATEGORIES = ['general', 'science', 'history', 'geography', 'entertainment', 'sports', 'technology', 'philippines', 'math', 'definition', 'scramble', 'wordplay', 'custom'];

const BANK = [
  ['general', 'How many days are in a leap year?', '366', 'More than 365'],
  ['general', 'What colour do you get by mixing blue and yellow?', 'green', 'Think grass'],
  ['science', 'What gas do plants take in?', 'carbon dioxide;co2', 'You breathe it out'],
  ['science', 'What is the chemical symbol for gold?', 'Au', 'Two letters'],
  ['history', 'In which year did the Second World War end?', '1945', 'Mid forties'],
  ['geography', 'What is the capital of Japan?', 'Tokyo', 'Populated since 1457'],
  ['geography', 'Which is the longest river in Africa?', 'Nile', 'Egypt'],
  ['entertainment', 'Who is the yellow family of Springfield?', 'The Simpsons;Simpsons', 'Homer'],
  ['sports', 'How many players does a football team field?', '11;eleven', 'Two digits'],
  ['technology', 'What does CPU stand for?', 'central processing unit', 'The chip'],
  ['philippines', 'What is the capital of the Philippines?', 'Manila', 'On a bay'],
  ['math', 'What is 7 times 8?', '56', 'Under 60'],
  ['definition', 'A word that means the opposite of another?', 'antonym', 'Not synonym'],
  ['scramble', 'Unscramble: TPALEN', 'planet', 'In space'],
  ['wordplay', 'What has keys but no locks?', 'piano;keyboard', 'Music'],
].map(([category, question, answers, hint]) => ({ category, question, answers: answers.split(';'), hint }));

const isObj = (v) => !!v && typeof v === 'object' && !Array.isArray(v);
const str = (v) => (typeof v === 'string' ? v : '');
const text = (v, max = TEXT_MAX) => str(v).trim().slice(0, max);
const off = (v) => v === 0 || v === '0' || v === false;
// An answer as compared: lower case, punctuation and extra spaces gone.
export const normalized = (v) => str(v).toLowerCase().normalize('NFKD').replace(/[\u0300-\u036f]/g, '')
  .replace(/[^\p{L}\p{N}\s]/gu, ' ').replace(/\s+/g, ' ').trim();

// What a guess may be for a song title: the whole title, the title without its bracketed
// parts, and the song part of "Artist - Song".
export function titleAnswers(title) {
  const bare = str(title).replace(/\([^)]*\)|\[[^\]]*\]/g, ' ');
  const out = new Set([normalized(title), normalized(bare)]);
  const dash = bare.split(/\s[-–—]\s/);
  if (dash.length > 1) out.add(normalized(dash.slice(1).join(' ')));
  out.delete('');
  return out;
}

// A batch file's rows: CSV with a header row naming question, answers, hint, category; quoted
// fields ("" inside for a quote). {rows: [{question, answers, hint, category}], errors} or {error}.
export function parseBatch(body) {
  const records = [];
  let row = [];
  let field = '';
  let quoted = false;
  let i = 0;
  const src = body.replace(/^\uFEFF/, '');
  const endField = () => {
    row.push(field);
    field = '';
  };
  while (i < src.length) {
    const c = src[i];
    if (quoted) {
      if (c === '"' && src[i + 1] === '"') {
        field += '"';
        i += 2;
        continue;
      }
      if (c === '"') quoted = false;
      else field += c;
      i++;
      continue;
    }
    if (c === '"' && field.trim() === '') {
      field = '';
      quoted = true;
    } else if (c === ',') endField();
    else if (c === '\n' || c === '\r') {
      endField();
      records.push(row);
      row = [];
      if (c === '\r' && src[i + 1] === '\n') i++;
    } else field += c;
    i++;
  }
  if (field !== '' || row.length) {
    endField();
    records.push(row);
  }
  const lines = records.filter((r) => r.some((f) => f.trim() !== ''));
  if (!lines.length) return { error: 'The file is empty' };
  const header = lines[0].map((h) => h.trim().toLowerCase());
  const col = (name) => header.indexOf(name);
  if (col('question') < 0 || col('answers') < 0) return { error: 'The header row must name question and answers' };
  const rows = [];
  const errors = [];
  lines.slice(1).forEach((r, n) => {
    const at = (name) => (col(name) >= 0 ? str(r[col(name)]).trim() : '');
    const question = at('question').slice(0, 500);
    const answers = at('answers').split(';').map((a) => a.trim()).filter(Boolean).slice(0, 20);
    if (!question || !answers.length) {
      errors.push({ row: n + 2, error: !question ? 'No question' : 'No answers' });
      return;
    }
    rows.push({ question, answers, hint: at('hint').slice(0, 200), category: at('category').slice(0, 40) || 'Custom' });
  });
  return { rows, errors };
}

// A timer of a game that never keeps the server's process alive.
const later = (fn, ms) => {
  const timer = setTimeout(fn, ms);
  timer.unref?.();
  return timer;
};

// A round's timers: its end and its hint (Name That Tune keeps them by name in `armed`, so a
// test can run one now).
function clearTimers(g) {
  clearTimeout(g.roundTimer);
  clearTimeout(g.hintTimer);
  g.roundTimer = null;
  g.hintTimer = null;
  for (const e of Object.values(g.armed || {})) clearTimeout(e.timer);
  g.armed = {};
}

function arm(g, name, ms, fn) {
  const entry = {
    ms,
    run: () => {
      clearTimeout(entry.timer);
      if (g.armed[name] === entry) delete g.armed[name];
      fn();
    },
  };
  entry.timer = later(entry.run, ms);
  g.armed[name] = entry;
}

const mask = (title) => str(title).replace(/[\p{L}\p{N}]/gu, '_').split('').join(' ').replace(/ {3}/g, '   ');

export function register({ app, io, state, users, expose, use, onLoaded }) {
  const rooms = use('rooms');
  const rights = use('memberRights');
  const catalogApi = use('catalog');
  const music = use('roomMusic');
  const messages = use('messages');
  const hooks = use('messageHooks');
  state.ntt = new Map(); // code -> game
  state.trivia = new Map(); // code -> game
  state.batches = []; // {id, userId, code, name, createdAt, questions}
  state.genreSongs = []; // {videoId, title, channel, genre}
  state.loadRule = new Map(); // code -> 'fail' | 'hold'
  let nextBatch = 1;

  const scoped = (code, payload = {}) => ({ channelCode: code, ...payload });
  const toRoom = (code, event, payload) => {
    const targets = rooms.onlineIds(code).map((id) => `user:${id}`);
    if (targets.length) io.to(targets).emit(event, payload);
  };
  const codeOf = (p) => (isObj(p) && (typeof p.code === 'string' || typeof p.code === 'number') ? String(p.code) : null);
  const levelOf = (u) => rights.levelOf(u);
  const roomTierHasGames = (room) => {
    const tier = room && (room.subTier || room.room_sub_tier) ? catalogApi.item('room', room.subTier || room.room_sub_tier) : null;
    return !!(tier && tier.featureGame === true);
  };
  const mayStart = (room, u, flag) => !off(room[flag]) && (!!u.isAdmin || levelOf(u) >= GAME_LEVEL || roomTierHasGames(room));
  const isHost = (room, u) => !!u.isAdmin || levelOf(u) >= HOST_LEVEL || (room.created_by !== undefined && Number(room.created_by) === u.id);
  const colorOf = (u) => (u && (u.subColor || (u.isAdmin ? '#e74c3c' : u.role && u.role.color))) || null;
  const refuse = (socket, msg) => socket.emit('error-msg', msg);

  // The room of a request by a member who has it open, else null.
  function roomFor(socket, payload) {
    const code = codeOf(payload);
    const room = code === null ? null : rooms.room(code);
    if (!room || !rooms.onlineIds(room.code).includes(socket.data.user.id)) return null;
    return room;
  }

  function scoreColors(scores) {
    const out = {};
    for (const [id, s] of Object.entries(scores)) {
      const c = colorOf(users.resolve(Number(id)));
      if (c) out[s.username] = c;
    }
    return out;
  }
  const standings = (scores) => Object.values(scores).sort((a, b) => b.score - a.score).map((s) => `${s.username} ${s.score}`).join(', ');

  // --- Name That Tune ----------------------------------------------------------------------
  const NTT_BOT = { id: 0, username: 'Name That Tune', avatar: '', role: null, subColor: null };
  const nttSay = (code, content, type, extra = {}) => messages.post(code, NTT_BOT, content, { system: true, ntt_announcement: true, ntt_type: type, ...extra });
  const nttOf = (code) => state.ntt.get(code) || null;
  const nttControls = (room, u, g) => isHost(room, u) || (!!g && g.gameMasterId === u.id);

  function nttState(g) {
    return {
      active: !!g && g.active, paused: !!g && g.paused, currentSong: g ? g.currentSong : null, continuous: !!g && g.continuous,
      timeLimitEnabled: !!g && g.timeLimitEnabled, winScore: g ? g.winScore : 0, scores: g ? g.scores : {}, queue: g ? g.queue : [],
    };
  }
  const sendNttState = (code) => toRoom(code, 'ntt-state', scoped(code, nttState(nttOf(code))));
  const songOf = (p) => ({ videoId: str(p.videoId), title: text(p.title), channel: text(p.channel), thumbnail: text(p.thumbnail, 1000) });
  const validSong = (s) => VIDEO_ID.test(s.videoId);
  const clearNttTimers = clearTimers;

  function armNttRound(code, g) {
    clearNttTimers(g);
    if (!g.active || g.paused || !g.currentSong) return;
    arm(g, 'hint', NTT_HINT_MS, () => nttSay(code, `Hint: ${mask(g.currentSong.title)}`, 'hint'));
    if (g.timeLimitEnabled) arm(g, 'round', NTT_ROUND_MS, () => endNttRound(code, null));
  }

  function playSong(code, g, song) {
    g.currentSong = song;
    music.play(code, { url: `https://www.youtube.com/watch?v=${song.videoId}`, title: song.title, userId: g.gameMasterId, username: g.gameMasterName });
    armNttRound(code, g);
  }

  // The next song: the queue, else one of the genres in continuous play; false when none.
  function nextSong(code, g) {
    let song = g.queue.shift() || null;
    if (!song && g.continuous) {
      const played = new Set(g.played);
      const pool = state.genreSongs.filter((s) => (!g.genres.length || g.genres.includes(s.genre)) && !played.has(s.videoId));
      song = pool.length ? songOf(pool[Math.floor(Math.random() * pool.length)]) : null;
    }
    if (!song) return false;
    g.played.push(song.videoId);
    playSong(code, g, song);
    return true;
  }

  function endNtt(code, reason = 'ended') {
    const g = nttOf(code);
    if (!g || !g.active) return;
    clearNttTimers(g);
    g.active = false;
    g.paused = false;
    const final = standings(g.scores);
    if (reason === 'gameover') nttSay(code, `🏆 Game over! Final scores: ${final}`, 'gameover', { ntt_score_colors: scoreColors(g.scores) });
    else nttSay(code, 'Name That Tune has ended.', 'ended');
    music.stop(code);
    g.currentSong = null;
    g.queue = [];
    toRoom(code, 'ntt-active', scoped(code, { active: false, gameMasterId: null }));
    sendNttState(code);
  }

  // A round over: won by a member (id, name) or not (null).
  function endNttRound(code, winner) {
    const g = nttOf(code);
    if (!g || !g.active || !g.currentSong) return;
    clearNttTimers(g);
    const title = g.currentSong.title;
    if (winner) {
      const s = (g.scores[winner.id] ||= { username: winner.username, score: 0 });
      s.score += 1;
      nttSay(code, `🎉 ${winner.username} got it! The song was ${title}. Scores: ${standings(g.scores)}`, 'win', {
        ntt_winner_id: winner.id, ntt_score_colors: scoreColors(g.scores),
      });
      toRoom(code, 'ntt-round-win', scoped(code, { scores: g.scores, continuous: g.continuous }));
      if (g.winScore > 0 && s.score >= g.winScore) {
        endNtt(code, 'gameover');
        return;
      }
    } else {
      nttSay(code, `⏱ Nobody got it. The song was ${title}.`, 'timeout');
    }
    g.currentSong = null;
    if (!nextSong(code, g)) {
      music.stop(code);
      if (!g.continuous) {
        endNtt(code, 'gameover');
        return;
      }
    }
    sendNttState(code);
  }

  function startNtt(socket, room, p) {
    const u = socket.data.user;
    if (off(room.ntt_enabled)) return refuse(socket, 'Name That Tune is turned off in this room.');
    if (!mayStart(room, u, 'ntt_enabled')) return refuse(socket, 'You cannot start Name That Tune in this room.');
    if (nttOf(room.code)?.active) return refuse(socket, 'A Name That Tune game is already running.');
    const song = songOf(p);
    if (!validSong(song)) return refuse(socket, 'Pick a song to start Name That Tune.');
    const win = Number(p.winScore);
    const g = {
      active: true, paused: false, gameMasterId: u.id, gameMasterName: u.username, currentSong: null,
      continuous: p.continuous === true, timeLimitEnabled: p.timeLimitEnabled === true,
      winScore: Number.isInteger(win) && win >= 0 && win <= 999 ? win : 0, scores: {},
      queue: (Array.isArray(p.queue) ? p.queue : []).filter(isObj).map(songOf).filter(validSong).slice(0, QUEUE_MAX),
      genres: (Array.isArray(p.genres) ? p.genres : []).filter((x) => typeof x === 'string').map((x) => x.slice(0, 40)).slice(0, 20),
      played: [song.videoId], armed: {},
    };
    state.ntt.set(room.code, g);
    nttSay(room.code, `🎵 Name That Tune started by ${u.username}! Guess the song in the chat.`, 'started');
    toRoom(room.code, 'ntt-active', scoped(room.code, { active: true, gameMasterId: u.id }));
    playSong(room.code, g, song);
    sendNttState(room.code);
    return undefined;
  }

  function nttControl(socket, event, p) {
    const room = roomFor(socket, p);
    if (!room) return undefined;
    const u = socket.data.user;
    const g = nttOf(room.code);
    if (event === 'ntt-start') return startNtt(socket, room, p);
    if (event === 'ntt-get-state') {
      socket.emit('ntt-state', scoped(room.code, nttState(g)));
      if (g && g.active) socket.emit('ntt-active', scoped(room.code, { active: true, gameMasterId: g.gameMasterId }));
      return undefined;
    }
    if (!g || !g.active) return refuse(socket, 'No Name That Tune game is running.');
    if (!nttControls(room, u, g)) return refuse(socket, 'Only the Game Master, kapitan, or moderators can control the game.');
    const code = room.code;
    switch (event) {
      case 'ntt-pause':
        g.paused = true;
        clearNttTimers(g);
        break;
      case 'ntt-resume':
        g.paused = false;
        armNttRound(code, g);
        break;
      case 'ntt-skip':
        endNttRound(code, null);
        return undefined;
      case 'ntt-end':
        endNtt(code, 'ended');
        return undefined;
      case 'ntt-reset-scores':
        g.scores = {};
        break;
      case 'ntt-set-win-score': {
        const n = Number(p.winScore);
        if (!Number.isInteger(n) || n < 0 || n > 999) return refuse(socket, 'Invalid win score');
        g.winScore = n;
        break;
      }
      case 'ntt-toggle-continuous':
        g.continuous = p.continuous === true;
        break;
      case 'ntt-toggle-time-limit':
        g.timeLimitEnabled = p.timeLimitEnabled === true;
        armNttRound(code, g);
        break;
      case 'ntt-play-song': {
        const song = songOf(p);
        if (!validSong(song)) return refuse(socket, 'That song cannot be played.');
        g.played.push(song.videoId);
        playSong(code, g, song);
        break;
      }
      case 'ntt-queue-song': {
        const song = songOf(p);
        if (!validSong(song) || g.queue.length >= QUEUE_MAX) return refuse(socket, 'That song cannot be queued.');
        g.queue.push(song);
        break;
      }
      case 'ntt-dequeue-song': {
        const i = p.index;
        if (!Number.isInteger(i) || i < 0 || i >= g.queue.length) return undefined;
        g.queue.splice(i, 1);
        break;
      }
      case 'ntt-manual-approve': {
        const target = users.resolve(Number(p.userId));
        if (!target || !Number.isInteger(Number(p.userId))) return refuse(socket, 'No such player');
        endNttRound(code, { id: target.id, username: target.username });
        return undefined;
      }
      default:
        return undefined;
    }
    sendNttState(code);
    return undefined;
  }

  // --- Trivia Bot --------------------------------------------------------------------------
  const TRIVIA_BOT = { id: 0, username: 'Trivia Bot', avatar: '', role: null, subColor: null };
  const triviaSay = (code, content, type, extra = {}) => messages.post(code, TRIVIA_BOT, content, { system: true, trivia_announcement: true, trivia_type: type, ...extra });
  const triviaOf = (code) => state.trivia.get(code) || null;

  function triviaState(g) {
    const q = g && g.active ? g.questions[g.index] : null;
    return {
      active: !!g && g.active, paused: !!g && g.paused, scores: g ? g.scores : {}, roundEnd: g && g.active && !g.paused ? g.roundEnd : null,
      currentQuestion: q ? { question: q.question, hint: g.hintShown ? q.hint : '', category: q.category, questionIndex: g.index, totalQuestions: g.questions.length } : null,
    };
  }
  const sendTriviaState = (code) => toRoom(code, 'trivia-state', scoped(code, triviaState(triviaOf(code))));
  const clearTriviaTimers = clearTimers;

  function armTrivia(code, g, leftMs) {
    clearTriviaTimers(g);
    g.roundEnd = Date.now() + leftMs;
    g.roundTimer = later(() => endTriviaQuestion(code, null), leftMs);
    const hintIn = leftMs - (TRIVIA_ROUND_MS - TRIVIA_HINT_MS);
    if (!g.hintShown && hintIn >= 0) {
      g.hintTimer = later(() => {
        const q = g.questions[g.index];
        g.hintShown = true;
        if (q && q.hint) triviaSay(code, `💡 Hint: ${q.hint}`, 'hint');
        sendTriviaState(code);
      }, hintIn);
    }
  }

  function askQuestion(code, g) {
    const q = g.questions[g.index];
    g.hintShown = false;
    triviaSay(code, `**Question ${g.index + 1}/${g.questions.length}** [${q.category}] ${q.question}`, 'question');
    armTrivia(code, g, TRIVIA_ROUND_MS);
    sendTriviaState(code);
  }

  function endTrivia(code, reason) {
    const g = triviaOf(code);
    if (!g || !g.active) return;
    clearTriviaTimers(g);
    g.active = false;
    g.paused = false;
    const final = standings(g.scores);
    triviaSay(code, reason === 'ended' ? `Trivia ended. Final scores: ${final || 'nobody scored'}` : `🏆 **Game over!** Final scores: ${final || 'nobody scored'}`, 'gameover', {
      trivia_score_colors: scoreColors(g.scores),
    });
    toRoom(code, 'trivia-active', scoped(code, { active: false }));
    sendTriviaState(code);
  }

  // The question over: answered by a member or not (null).
  function endTriviaQuestion(code, winner) {
    const g = triviaOf(code);
    if (!g || !g.active) return;
    clearTriviaTimers(g);
    const q = g.questions[g.index];
    if (winner) {
      const s = (g.scores[winner.id] ||= { username: winner.username, score: 0 });
      s.score += 1;
      triviaSay(code, `✅ **${winner.username}** answered **${q.answers[0]}**! Scores: ${standings(g.scores)}`, 'win', {
        trivia_winner_id: winner.id, trivia_score_colors: scoreColors(g.scores),
      });
      if (g.winScore > 0 && s.score >= g.winScore) {
        endTrivia(code, 'gameover');
        return;
      }
    } else {
      triviaSay(code, `⏱ Time's up! The answer was **${q.answers[0]}**.`, 'timeout');
    }
    g.index += 1;
    if (g.index >= g.questions.length) endTrivia(code, 'gameover');
    else askQuestion(code, g);
  }

  function shuffled(list) {
    const out = list.slice();
    for (let i = out.length - 1; i > 0; i--) {
      const j = Math.floor(Math.random() * (i + 1));
      [out[i], out[j]] = [out[j], out[i]];
    }
    return out;
  }

  function loadFailed(socket, code, msg) {
    if (msg) refuse(socket, msg);
    socket.emit('trivia-load-error', scoped(code));
  }

  function startTrivia(socket, room, p) {
    const u = socket.data.user;
    const code = room.code;
    if (off(room.trivia_enabled)) return loadFailed(socket, code, 'Trivia is turned off in this room.');
    if (!mayStart(room, u, 'trivia_enabled')) return loadFailed(socket, code, 'You cannot start Trivia in this room.');
    if (triviaOf(code)?.active || triviaOf(code)?.loading) return loadFailed(socket, code, 'A trivia game is already running.');
    const cats = Array.isArray(p.categories) ? [...new Set(p.categories)] : [];
    if (!cats.length || !cats.every((c) => TRIVIA_CATEGORIES.includes(c))) return loadFailed(socket, code, 'Pick known categories.');
    if (!Number.isInteger(p.questionCount) || p.questionCount < 3 || p.questionCount > 200) return loadFailed(socket, code, 'Questions must be 3 to 200.');
    if (!Number.isInteger(p.winScore) || p.winScore < 0 || p.winScore > 50) return loadFailed(socket, code, 'Win score must be 0 to 50.');
    const g = { active: false, loading: true, paused: false, starterId: u.id, scores: {}, questions: [], index: 0, winScore: p.winScore, roundEnd: null, hintShown: false, left: 0 };
    state.trivia.set(code, g);
    toRoom(code, 'trivia-loading', scoped(code));
    const mine = cats.includes('custom') ? state.batches.filter((b) => b.code === code && b.userId === u.id).flatMap((b) => b.questions) : [];
    const pool = [...shuffled(BANK.filter((q) => cats.includes(q.category))), ...shuffled(mine)];
    const finish = () => {
      if (state.trivia.get(code) !== g || !g.loading) return;
      g.loading = false;
      const rule = state.loadRule.get(code);
      state.loadRule.delete(code);
      if (rule === 'fail' || !pool.length) {
        state.trivia.delete(code);
        toRoom(code, 'trivia-load-error', scoped(code));
        return;
      }
      g.questions = pool.slice(0, p.questionCount).map((q) => ({ ...q, category: q.category.charAt(0).toUpperCase() + q.category.slice(1) }));
      g.active = true;
      triviaSay(code, `🧠 **Trivia started** by ${u.username}: ${g.questions.length} questions. Type your answers in the chat!`, 'started');
      toRoom(code, 'trivia-active', scoped(code, { active: true }));
      askQuestion(code, g);
    };
    g.finish = finish;
    if (state.loadRule.get(code) !== 'hold') setImmediate(finish);
    return undefined;
  }

  function triviaControl(socket, event, p) {
    const room = roomFor(socket, p);
    if (!room) return undefined;
    const u = socket.data.user;
    const code = room.code;
    const g = triviaOf(code);
    if (event === 'trivia-start') return startTrivia(socket, room, p);
    if (event === 'trivia-get-state') {
      socket.emit('trivia-state', scoped(code, triviaState(g)));
      return undefined;
    }
    if (!g || !g.active) return refuse(socket, 'No trivia game is running.');
    if (g.starterId !== u.id && !isHost(room, u)) return refuse(socket, 'Only the host can control the trivia game.');
    if (event === 'trivia-pause' && !g.paused) {
      g.left = Math.max(0, g.roundEnd - Date.now());
      clearTriviaTimers(g);
      g.paused = true;
      sendTriviaState(code);
    } else if (event === 'trivia-resume' && g.paused) {
      g.paused = false;
      armTrivia(code, g, g.left);
      sendTriviaState(code);
    } else if (event === 'trivia-skip') endTriviaQuestion(code, null);
    else if (event === 'trivia-end') endTrivia(code, 'ended');
    return undefined;
  }

  // --- chat --------------------------------------------------------------------------------
  // Chat reaches the games once every feature is loaded: messaging may come later.
  onLoaded(() => hooks.observe(({ user, channel, message }) => {
    const code = channel && channel.code;
    if (!code || channel.is_dm || typeof message.content !== 'string') return;
    const guess = normalized(message.content);
    if (!guess) return;
    const n = nttOf(code);
    if (n && n.active && !n.paused && n.currentSong && user.id !== n.gameMasterId && titleAnswers(n.currentSong.title).has(guess)) {
      endNttRound(code, { id: user.id, username: user.username });
    }
    const t = triviaOf(code);
    const q = t && t.active && !t.paused ? t.questions[t.index] : null;
    if (q && q.answers.some((a) => normalized(a) === guess)) endTriviaQuestion(code, { id: user.id, username: user.username });
  }));


  io.on('connection', (socket) => {
    for (const event of ['ntt-start', 'ntt-get-state', 'ntt-pause', 'ntt-resume', 'ntt-skip', 'ntt-end', 'ntt-reset-scores', 'ntt-set-win-score',
      'ntt-toggle-continuous', 'ntt-toggle-time-limit', 'ntt-play-song', 'ntt-queue-song', 'ntt-dequeue-song', 'ntt-manual-approve']) {
      socket.on(event, (p) => {
        if (isObj(p)) nttControl(socket, event, p);
      });
    }
    for (const event of ['trivia-start', 'trivia-get-state', 'trivia-pause', 'trivia-resume', 'trivia-skip', 'trivia-end']) {
      socket.on(event, (p) => {
        if (isObj(p)) triviaControl(socket, event, p);
      });
    }
  });

  // --- batches -----------------------------------------------------------------------------
  const hostRoom = (req, res) => {
    const room = rooms.room(String(req.params.code));
    if (!room) {
      res.status(404).json({ error: 'Room not found' });
      return null;
    }
    if (!isHost(room, req.user)) {
      res.status(403).json({ error: 'Only hosts can manage trivia questions' });
      return null;
    }
    return room;
  };
  const listOf = (room, u) => state.batches.filter((b) => b.code === room.code && b.userId === u.id)
    .map((b) => ({ id: b.id, name: b.name, questionCount: b.questions.length, createdAt: b.createdAt }));
  const changed = (room, u) => io.to(`user:${u.id}`).emit('room-trivia-batches-updated', scoped(room.code));

  app.get('/api/rooms/:code/trivia/batches', users.requireUser, (req, res) => {
    const room = hostRoom(req, res);
    if (room) res.json({ batches: listOf(room, req.user) });
  });
  const raw = express.raw({ type: 'multipart/form-data', limit: BATCH_MAX + 64 * 1024 });
  app.post('/api/rooms/:code/trivia/batches', users.requireUser, (req, res, next) => {
    if (!hostRoom(req, res)) {
      req.resume();
      return;
    }
    raw(req, res, (err) => {
      if (err) res.status(err.status === 413 ? 413 : 400).json({ error: err.status === 413 ? 'File too large (max 1 MB)' : 'Bad upload' });
      else next();
    });
  }, (req, res) => {
    const room = rooms.room(String(req.params.code));
    const parts = formParts(req.body, req.headers['content-type']);
    const file = parts && parts.find((p) => p.name === 'file' && p.filename !== undefined);
    if (!file) return res.status(400).json({ error: 'No file' });
    if (!/\.(csv|txt)$/i.test(file.filename)) return res.status(400).json({ error: 'Only .csv or .txt files' });
    if (file.data.length > BATCH_MAX) return res.status(413).json({ error: 'File too large (max 1 MB)' });
    const parsed = parseBatch(file.data.toString('utf8'));
    if (parsed.error) return res.status(400).json({ error: parsed.error });
    if (!parsed.rows.length) return res.status(400).json({ error: 'No valid questions found' });
    const named = parts.find((p) => p.name === 'name' && p.filename === undefined);
    const name = (named ? named.data.toString('utf8').trim().slice(0, BATCH_NAME_MAX) : '') || file.filename.replace(/\.(csv|txt)$/i, '').slice(0, BATCH_NAME_MAX);
    state.batches.push({ id: nextBatch++, userId: req.user.id, code: room.code, name, createdAt: new Date().toISOString(), questions: parsed.rows });
    changed(room, req.user);
    return res.json({ inserted: parsed.rows.length, errors: parsed.errors });
  });
  app.delete('/api/rooms/:code/trivia/batches/:id', users.requireUser, (req, res) => {
    const room = hostRoom(req, res);
    if (!room) return;
    const i = state.batches.findIndex((b) => String(b.id) === String(req.params.id) && b.code === room.code && b.userId === req.user.id);
    if (i < 0) {
      res.status(404).json({ error: 'Batch not found' });
      return;
    }
    state.batches.splice(i, 1);
    changed(room, req.user);
    res.json({ success: true });
  });

  // --- controls ------------------------------------------------------------------------------
  expose('nttGame', (code) => {
    const g = nttOf(String(code));
    return g ? { ...nttState(g), gameMasterId: g.gameMasterId, genres: g.genres.slice() } : null;
  });
  expose('triviaGame', (code) => {
    const g = triviaOf(String(code));
    return g ? { ...triviaState(g), loading: !!g.loading, starterId: g.starterId, questions: g.questions.map((q) => ({ ...q })), index: g.index } : null;
  });
  // Entries {videoId, title, channel, genre} for continuous play.
  expose('setNttGenreSongs', (list) => {
    state.genreSongs = (Array.isArray(list) ? list : []).filter((s) => isObj(s) && VIDEO_ID.test(str(s.videoId))).map((s) => ({ ...songOf(s), genre: str(s.genre) }));
  });
  // The round or question ends now, unanswered.
  expose('endNttRound', (code) => endNttRound(String(code), null));
  // The running round's timers ({hint, round}: milliseconds each was set for), and one run now.
  expose('nttTimers', (code) => Object.fromEntries(Object.entries(nttOf(String(code))?.armed || {}).map(([k, e]) => [k, e.ms])));
  expose('runNttTimer', (code, name) => {
    const e = nttOf(String(code))?.armed?.[name];
    if (!e) return false;
    e.run();
    return true;
  });
  expose('endTriviaQuestion', (code) => endTriviaQuestion(String(code), null));
  // The current question's time runs out at `at` (server time, milliseconds).
  expose('setTriviaRoundEnd', (code, at) => {
    const g = triviaOf(String(code));
    if (!g || !g.active || g.paused) return;
    armTrivia(String(code), g, Math.max(0, Number(at) - Date.now()));
    sendTriviaState(String(code));
  });
  // The next trivia load of a room fails, or waits until released ('fail' | 'hold' | null).
  expose('setTriviaLoading', (code, rule = null) => {
    if (rule) state.loadRule.set(String(code), rule);
    else state.loadRule.delete(String(code));
  });
  expose('releaseTriviaLoading', (code, fail = false) => {
    const g = triviaOf(String(code));
    if (fail) state.loadRule.set(String(code), 'fail');
    else state.loadRule.delete(String(code));
    if (g && g.finish) g.finish();
  });
  // Any game event to everyone who has the room open, as given (channelCode not added).
  expose('pushGameEvent', (code, event, payload) => {
    if (!/^(ntt-|trivia-|room-trivia-)/.test(String(event))) throw new Error(`not a game event: ${event}`);
    toRoom(String(code), event, payload);
  });
  expose('batchesOf', (who, code) => state.batches.filter((b) => b.userId === users.get(who).id && (code === undefined || b.code === String(code)))
    .map((b) => ({ id: b.id, name: b.name, questions: b.questions.map((q) => ({ ...q })) })));
  expose('resetGames', () => {
    for (const g of [...state.ntt.values(), ...state.trivia.values()]) clearTimers(g);
    state.ntt.clear();
    state.trivia.clear();
  });
}

