// Sundertalk in a browser: the pages of the chat window, and the chat itself
// over one WebSocket to the server, which plays the character. Every text from
// the player or the character is inserted as text, never as markup.
'use strict';

const TOKEN_KEY = 'sundertalk-token';
const LINE_LIMIT = 255;     // characters the server takes in one line
const COUNT_FROM = 200;     // the counter shows from here on
const ENDING_HOLD_MS = 1000; // Enter or Space as the ending appears does not skip it
const $ = (id) => document.getElementById(id);

const state = {
  socket: null,
  token: null,
  me: 'Alice',
  partner: 'Bob',
  partnerRole: 'boyfriend',
  phase: 'loading',   // the server's phase of this conversation
  over: false,        // the server has said the last word: no reconnecting
  retries: 0,
  resumeOnAction: false,
  outbox: [],         // lines typed while the connection was down
  nextId: Date.now(), // numbers the player's lines, to match them when they are shown
  paused: false,
  again: null,        // the names to play again with, once the new one is ready
  endingShownAt: 0,
  pages: null,        // the pictures' words (pages.json)
};

function show(id) {
  for (const view of document.querySelectorAll('.view')) view.hidden = view.id !== id;
  const focus = { splash: 'start', story: 'story-next', setup: 'me', chat: 'input', ending: 'ending-title',
                  message: 'message-action' }[id];
  const target = focus && $(focus);
  if (target && !target.disabled) target.focus();
}

function showMessage(title, text, action = 'Play again', resume = false) {
  state.resumeOnAction = resume;
  $('message-title').textContent = title;
  $('message-text').textContent = text;
  $('message-action').textContent = action;
  show('message');
}

function setConnection(text) { $('connection').textContent = text; }

function forgetToken() {
  state.token = null;
  localStorage.removeItem(TOKEN_KEY);
}

function keepToken(token) {
  if (!token) return;
  state.token = token;
  localStorage.setItem(TOKEN_KEY, token);
}

function connect() {
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  const query = state.token ? `token=${encodeURIComponent(state.token)}` : 'new=1';
  const socket = new WebSocket(`${scheme}//${location.host}/ws?${query}`);
  state.socket = socket;
  socket.addEventListener('open', () => {
    state.retries = 0;
    setConnection('online');
  });
  socket.addEventListener('message', (event) => {
    let message;
    try { message = JSON.parse(event.data); } catch { return; }
    if (socket === state.socket) receive(message);
  });
  socket.addEventListener('close', () => {
    if (socket !== state.socket) return;
    if (state.over) { setConnection('offline'); return; }
    if (!state.token) {   // a new conversation that never got its token
      showMessage('Connection lost', 'The server cannot be reached. Try again in a while.', 'Try again');
      state.over = true;
      setConnection('offline');
      return;
    }
    // A dropped connection comes back to the same conversation.
    setConnection('reconnecting...');
    state.retries += 1;
    if (state.retries > 8) {
      showMessage('Connection lost', 'The server cannot be reached. Try again in a while.', 'Try again', true);
      state.over = true;
      setConnection('offline');
      return;
    }
    setTimeout(() => { if (socket === state.socket) connect(); }, Math.min(8000, 250 * 2 ** state.retries));
  });
}

function flushOutbox() {
  while (state.outbox.length && state.socket && state.socket.readyState === WebSocket.OPEN)
    state.socket.send(JSON.stringify(state.outbox.shift()));
}

function send(message) {
  if (state.socket && state.socket.readyState === WebSocket.OPEN) state.socket.send(JSON.stringify(message));
  else if (message.type === 'line' && !state.over) state.outbox.push(message);
}

function nameOf(who) {
  return who === 'player' ? state.me : who === 'partner' ? state.partner : 'System';
}

function lineItem(line) {
  const item = document.createElement('li');
  item.className = `line ${line.who}`;
  const name = document.createElement('span');
  name.className = 'name';
  name.textContent = nameOf(line.who);
  const text = document.createElement('span');
  text.className = 'text';
  text.textContent = line.text;
  item.append(name, text);
  if (line.who === 'partner' && line.emote && line.emote !== 'says') {
    const emote = document.createElement('span');
    emote.className = 'emote';
    emote.textContent = `${state.partner} ${line.emote}`;
    item.append(emote);
  }
  if (line.crossed) {
    const mark = document.createElement('span');
    mark.className = 'mark';
    mark.textContent = 'written before reading yours';
    item.append(mark);
  }
  return item;
}

function pendingItems() { return $('transcript').querySelectorAll('li.pending'); }

function scrollDown() {
  const list = $('transcript');
  list.scrollTop = list.scrollHeight;
}

// A line the server has shown. The player's own takes the place of its
// waiting copy; every other line goes above the lines still waiting.
function appendLine(line) {
  const list = $('transcript');
  if (line.who === 'player' && line.id !== undefined) {
    const waiting = list.querySelector(`li.pending[data-id="${line.id}"]`);
    if (waiting) {
      waiting.replaceWith(lineItem(line));
      updateNote();
      return;
    }
  }
  const first = list.querySelector('li.pending');
  list.insertBefore(lineItem(line), first);
  scrollDown();
}

// A line sent and not yet read: shown at once, marked as waiting.
function appendPending(text, id) {
  const item = lineItem({ who: 'player', text });
  item.classList.add('pending');
  item.dataset.id = String(id);
  const mark = document.createElement('span');
  mark.className = 'mark';
  mark.textContent = 'waiting';
  item.append(mark);
  $('transcript').append(item);
  scrollDown();
  updateNote();
}

function updateNote(text) {
  if (text !== undefined) { $('note').textContent = text; return; }
  const value = $('input').value;
  const length = [...value].length;
  const waiting = pendingItems().length;
  const parts = [];
  if (length > LINE_LIMIT) parts.push(`Too long to send: ${length}/${LINE_LIMIT}. Shorten it.`);
  else if (length >= COUNT_FROM) parts.push(`${length}/${LINE_LIMIT}`);
  if (waiting) parts.push(waiting === 1 ? '1 line waiting' : `${waiting} lines waiting`);
  $('note').textContent = parts.join(' \u00b7 ');
}

function setTyping(on) {
  $('typing').textContent = `${state.partner} is typing\u2026`;
  $('typing').hidden = !on;
}

function setPaused(paused) {
  state.paused = paused;
  $('pause').textContent = paused ? 'Resume' : 'Pause';
}

function setNames(message) {
  if (message.me) state.me = message.me;
  if (message.partner) state.partner = message.partner;
  if (message.partnerRole) state.partnerRole = message.partnerRole;
  $('partner-title').textContent = state.partner;
  $('typing').textContent = `${state.partner} is typing\u2026`;
}

function enterChat() {
  $('input').disabled = false;
  $('send').disabled = false;
  $('pause').disabled = false;
  $('again').hidden = true;
  show('chat');
}

function closeChat() {
  $('input').disabled = true;
  $('send').disabled = true;
  $('pause').disabled = true;
  $('again').hidden = false;
  setTyping(false);
  setPaused(false);
}

function fillEnding(outcome, ending) {
  const art = state.pages && state.pages[outcome];
  $('ending-title').textContent = art ? art.title : (outcome === 'success' ? "It's over." : 'Left on read.');
  $('ending-tagline').textContent = ending ? ending.tagline : '';
  const text = $('ending-text');
  text.replaceChildren();
  for (const paragraph of (ending ? ending.paragraphs : [])) {
    const p = document.createElement('p');
    p.textContent = paragraph;
    text.append(p);
  }
  const summary = $('ending-summary');
  summary.replaceChildren();
  for (const sentence of (ending ? ending.summary.split('\n') : [])) {
    const p = document.createElement('span');
    p.textContent = sentence;
    summary.append(p);
  }
  const section = $('ending');
  section.dataset.outcome = outcome;
  if (art) paint(section, art);
}

function ended(outcome, ending, fresh) {
  state.over = true;
  closeChat();
  setConnection('offline');
  if (outcome === 'success' || outcome === 'failure') {
    fillEnding(outcome, ending);
    if (fresh) state.endingShownAt = performance.now();
    show('ending');
  } else if (outcome === 'timeout') {
    showMessage('The conversation has ended', 'It waited too long for you and was closed.');
  } else if (outcome === 'shutdown') {
    showMessage('The server has stopped', 'This conversation has ended. Come back in a while to play again.');
  } else {
    showMessage('Conversation over', 'You left before saying it.');
  }
}

function showWaiting(lines) {
  for (const line of lines || []) appendPending(line.text, line.id ?? state.nextId++);
  // What was typed while the connection was down follows them.
  for (const message of state.outbox) appendPending(message.text, message.id);
}

function receive(message) {
  switch (message.type) {
    case 'state':
      keepToken(message.token);
      state.phase = message.phase;
      setNames(message);
      $('transcript').replaceChildren();
      for (const line of message.transcript) appendLine(line);
      if (message.phase === 'loading' || message.phase === 'ready') {
        setStart(message.phase === 'ready');
        if (state.again) {
          if (message.phase === 'ready') playAgainIfAsked();
        } else if ($('splash').hidden && $('story').hidden && $('setup').hidden) {
          show('splash');
        }
      } else if (message.phase === 'ended') {
        ended(message.outcome, message.ending, false);
      } else {
        showWaiting(message.waiting);
        enterChat();
        setTyping(message.typing);
        setPaused(message.phase === 'paused');
      }
      flushOutbox();
      updateNote();
      break;
    case 'ready':
      keepToken(message.token);
      setStart(true);
      playAgainIfAsked();
      break;
    case 'playing': setNames(message); enterChat(); break;
    case 'line': appendLine(message); break;
    case 'typing': setTyping(message.on); break;
    case 'paused': setPaused(true); break;
    case 'resumed': setPaused(false); break;
    case 'status': $('status').textContent = message.text; break;
    case 'notice':
      appendLine({ who: 'system', text: message.text });
      updateNote(message.text);
      break;
    case 'ended': ended(message.outcome, message.ending, true); break;
    case 'expired':
      state.over = true;
      forgetToken();
      showMessage('The conversation has ended', 'It was closed after a while without you.');
      break;
    case 'replaced':
      state.over = true;
      showMessage('Opened elsewhere', 'This conversation is now open in another window.', 'Play here', true);
      break;
    case 'refused':
      state.over = true;
      if (message.retry) {   // a conversation kept by the server, which cannot take it up just now
        showMessage('Come back later', 'Too many conversations are coming back at once. Yours is kept: ' +
                    'try again in a minute.', 'Try again', true);
        break;
      }
      forgetToken();
      if (message.reason === 'content')
        showMessage('The conversation cannot go on', 'The character has changed since this conversation was ' +
                    'played, so it cannot be taken up again.');
      else if (message.reason === 'full')
        showMessage('Come back later', 'Every seat is taken right now. Please come back in a few minutes.', 'Try again');
      else if (message.reason === 'too_fast')
        showMessage('Come back later', 'New conversations were asked for too quickly. Wait a few seconds.', 'Try again');
      else
        showMessage('Come back later', 'You already have as many conversations open as we allow.', 'Try again');
      break;
    default: break;
  }
}

function playAgainIfAsked() {
  if (!state.again) return;
  const names = state.again;
  state.again = null;
  send({ type: 'play', ...names });
}

function setStart(ready) {
  $('start').disabled = !ready;
  $('start').textContent = ready ? 'Start >>' : 'Loading, please wait...';
  if (ready && !$('splash').hidden) $('start').focus();
}

// Opens the stored conversation when there is one, else a new one; `again`
// plays the new one at once with the names of the last.
function begin(resume, again = null) {
  state.over = false;
  state.retries = 0;
  state.outbox = [];
  state.again = again;
  if (state.socket) { const old = state.socket; state.socket = null; old.close(); }
  $('transcript').replaceChildren();
  $('status').textContent = 'Status:';
  setConnection('connecting...');
  if (!resume) forgetToken();
  state.token = localStorage.getItem(TOKEN_KEY);
  if (!state.token && !again) { setStart(false); show('splash'); }
  connect();
}

function sendLine() {
  const text = $('input').value;
  if (!text.trim()) {
    if (state.paused) send({ type: 'resume' });
    return;
  }
  const length = [...text].length;
  if (length > LINE_LIMIT) {
    updateNote(`Too long to send: ${length}/${LINE_LIMIT}. Shorten it, then send it again.`);
    return;
  }
  const id = state.nextId++;
  appendPending(text, id);
  send({ type: 'line', text, id });
  $('input').value = '';
  updateNote();
}

// The pages' words and colours, from the same catalogue the window paints.
function paint(section, art) {
  section.style.setProperty('--page-top', art.top);
  section.style.setProperty('--page-bottom', art.bottom);
  section.style.setProperty('--page-ink', art.ink);
  section.style.setProperty('--page-accent', art.accent);
}

function applyPages(pages) {
  state.pages = pages;
  for (const section of document.querySelectorAll('[data-art]')) {
    const art = pages[section.dataset.art];
    if (!art) continue;
    paint(section, art);
    for (const slot of section.querySelectorAll('[data-words]')) {
      const kind = slot.dataset.words;
      if (kind === 'title' || kind === 'tagline') {
        slot.textContent = art[kind];
        slot.hidden = !art[kind];
      } else if (kind === 'paragraphs') {
        slot.replaceChildren(...art.paragraphs.map((text) => {
          const p = document.createElement('p');
          p.textContent = text;
          return p;
        }));
      } else if (kind === 'bubbles') {
        slot.replaceChildren(...art.bubbles.map((bubble) => {
          const li = document.createElement('li');
          li.className = bubble.mine ? 'mine' : 'theirs';
          li.textContent = bubble.text;
          return li;
        }));
      }
    }
  }
}

function backToTitle() { show('splash'); }

document.addEventListener('DOMContentLoaded', () => {
  fetch('/pages.json').then((r) => r.json()).then(applyPages).catch(() => {});
  $('start').addEventListener('click', () => show('story'));
  $('story-next').addEventListener('click', () => show('setup'));
  $('story-back').addEventListener('click', backToTitle);
  $('setup-form').addEventListener('submit', (event) => {
    event.preventDefault();
    send({ type: 'play', me: $('me').value, partner: $('partner').value,
           mySex: $('my-sex').value, partnerRole: $('partner-role').value });
  });
  $('setup-cancel').addEventListener('click', backToTitle);
  $('send-form').addEventListener('submit', (event) => {
    event.preventDefault();
    sendLine();
    $('input').focus();
  });
  $('input').addEventListener('input', () => updateNote());
  $('pause').addEventListener('click', () => { send({ type: state.paused ? 'resume' : 'pause' }); $('input').focus(); });
  $('ending-next').addEventListener('click', () => show('chat'));
  const playAgain = () => begin(false, { me: state.me, partner: state.partner, partnerRole: state.partnerRole,
                                         mySex: $('my-sex').value });
  $('ending-again').addEventListener('click', playAgain);
  $('again').addEventListener('click', playAgain);
  $('message-action').addEventListener('click', () => begin(state.resumeOnAction));
  document.addEventListener('keydown', (event) => {
    // Enter or Space held as the ending appears must not skip it unseen.
    if (!$('ending').hidden && (event.key === 'Enter' || event.key === ' ') &&
        performance.now() - state.endingShownAt < ENDING_HOLD_MS) {
      event.preventDefault();
      return;
    }
    // Escape on a page before the chat goes back to the title; nothing ends.
    if (event.key === 'Escape' && (!$('story').hidden || !$('setup').hidden)) backToTitle();
  }, true);
  begin(true);
});
