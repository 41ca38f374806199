// Sundertalk in a browser: the pages of the chat window, and the chat itself
// over one WebSocket to the server, which plays the character. Every text from
// the player or the character is inserted as text, never as markup.
'use strict';

const TOKEN_KEY = 'sundertalk-token';
const $ = (id) => document.getElementById(id);

const state = {
  socket: null,
  token: null,
  me: 'Alice',
  partner: 'Bob',
  phase: 'loading',   // the server's phase of this conversation
  over: false,        // the server has said the last word: no reconnecting
  retries: 0,
  resumeOnAction: false,
  outbox: [],         // lines typed while the connection was down
};

function show(id) {
  for (const view of document.querySelectorAll('.view')) view.hidden = view.id !== id;
  const focus = { splash: 'start', story: 'story-next', setup: 'me', chat: 'input', ending: 'ending-next',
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

function connect(create) {
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  // The server draws a new conversation's token and sends it with 'ready'.
  const url = `${scheme}//${location.host}/ws?${create ? 'new=1' : `token=${state.token}`}`;
  const socket = new WebSocket(url);
  state.socket = socket;
  socket.addEventListener('open', () => {
    state.retries = 0;
    $('connection').textContent = 'online';
    while (state.outbox.length) socket.send(JSON.stringify(state.outbox.shift()));
  });
  socket.addEventListener('message', (event) => {
    let message;
    try { message = JSON.parse(event.data); } catch { return; }
    if (socket === state.socket) receive(message);
  });
  socket.addEventListener('close', () => {
    if (socket !== state.socket || state.over) return;
    // A dropped connection comes back to the same conversation.
    $('connection').textContent = 'reconnecting...';
    state.retries += 1;
    if (state.retries > 8) {
      showMessage('Connection lost', 'The server cannot be reached. Try again in a while.');
      state.over = true;
      return;
    }
    setTimeout(() => { if (socket === state.socket) connect(!state.token); }, Math.min(8000, 250 * 2 ** state.retries));
  });
}

function send(message) {
  if (state.socket && state.socket.readyState === WebSocket.OPEN) state.socket.send(JSON.stringify(message));
  else if (message.type === 'line' && !state.over) state.outbox.push(message);
}

function nameOf(who) {
  return who === 'player' ? state.me : who === 'partner' ? state.partner : 'System';
}

function appendLine(line) {
  const item = document.createElement('li');
  item.className = `line ${line.who}`;
  const name = document.createElement('span');
  name.className = 'name';
  name.textContent = nameOf(line.who);
  const text = document.createElement('span');
  text.className = 'text';
  text.textContent = line.text;
  item.append(name, text);
  if (line.who === 'partner' && line.emote && line.emote !== 'says') item.title = `${state.partner} ${line.emote}`;
  const list = $('transcript');
  list.append(item);
  list.scrollTop = list.scrollHeight;
}

function setTyping(on) {
  $('typing').textContent = `${state.partner} is typing\u2026`;
  $('typing').hidden = !on;
}

function setNames(me, partner) {
  state.me = me;
  state.partner = partner;
  $('partner-title').textContent = partner;
  $('typing').textContent = `${partner} is typing\u2026`;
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
}

function ended(outcome) {
  state.over = true;
  closeChat();
  if (outcome === 'success' || outcome === 'failure') {
    $('ending-picture').src = `/pictures/${outcome}.png`;
    $('ending-picture').alt = outcome === 'success' ? "It's over. You ended it: kindly, and for good."
                                                    : 'Left on read. Nobody said it.';
    $('ending').dataset.outcome = outcome;
    show('ending');
  } else if (outcome === 'timeout') {
    showMessage('The conversation has ended', 'It waited too long for you and was closed.');
  } else if (outcome === 'shutdown') {
    showMessage('The server has stopped', 'This conversation has ended. Come back in a while to play again.');
  } else {
    showMessage('Shutting down. Bye!', 'You left before saying it.');
  }
}

function receive(message) {
  switch (message.type) {
    case 'state':
      state.phase = message.phase;
      setNames(message.me, message.partner);
      $('transcript').replaceChildren();
      for (const line of message.transcript) appendLine(line);
      if (message.phase === 'loading' || message.phase === 'ready') {
        setStart(message.phase === 'ready');
        if ($('splash').hidden && $('story').hidden && $('setup').hidden) show('splash');
      } else if (message.phase === 'ended') {
        ended(message.outcome);
      } else {
        enterChat();
        setTyping(message.typing);
      }
      break;
    case 'ready':
      if (message.token) { state.token = message.token; sessionStorage.setItem(TOKEN_KEY, message.token); }
      setStart(true);
      break;
    case 'playing': setNames(message.me, message.partner); enterChat(); break;
    case 'line': appendLine(message); break;
    case 'typing': setTyping(message.on); break;
    case 'status': $('status').textContent = message.text; break;
    case 'notice': appendLine({ who: 'system', text: message.text }); break;
    case 'ended': ended(message.outcome); break;
    case 'expired':
      state.over = true;
      sessionStorage.removeItem(TOKEN_KEY);
      showMessage('The conversation has ended', 'It was closed after a while without you.');
      break;
    case 'replaced':
      state.over = true;
      showMessage('Opened elsewhere', 'This conversation is now open in another window.', 'Play here', true);
      break;
    case 'refused':
      state.over = true;
      sessionStorage.removeItem(TOKEN_KEY);
      if (message.reason === 'full')
        showMessage('Come back later', 'Every seat is taken right now. Please come back in a few minutes.', 'Try again');
      else if (message.reason === 'too_fast')
        showMessage('Come back later', 'New conversations were asked for too quickly. Wait a few seconds.', 'Try again');
      else
        showMessage('Come back later', 'You already have as many conversations open as we allow.', 'Try again');
      break;
    default: break;
  }
}

function setStart(ready) {
  $('start').disabled = !ready;
  $('start').textContent = ready ? 'Start >>' : 'Loading, please wait...';
  if (ready && !$('splash').hidden) $('start').focus();
}

function begin(resume) {
  state.over = false;
  state.retries = 0;
  state.outbox = [];
  if (state.socket) { const old = state.socket; state.socket = null; old.close(); }
  $('transcript').replaceChildren();
  $('status').textContent = 'Status:';
  const saved = resume ? sessionStorage.getItem(TOKEN_KEY) : null;
  state.token = saved;
  if (!saved) { sessionStorage.removeItem(TOKEN_KEY); setStart(false); show('splash'); }
  connect(!saved);
}

document.addEventListener('DOMContentLoaded', () => {
  $('start').addEventListener('click', () => show('story'));
  $('story-next').addEventListener('click', () => show('setup'));
  $('setup-form').addEventListener('submit', (event) => {
    event.preventDefault();
    send({ type: 'play', me: $('me').value, partner: $('partner').value,
           mySex: $('my-sex').value, partnerRole: $('partner-role').value });
  });
  $('setup-cancel').addEventListener('click', () => send({ type: 'quit' }));
  $('send-form').addEventListener('submit', (event) => {
    event.preventDefault();
    send({ type: 'line', text: $('input').value });
    $('input').value = '';
    $('input').focus();
  });
  $('pause').addEventListener('click', () => { send({ type: 'pause' }); $('input').focus(); });
  $('ending-next').addEventListener('click', () => show('chat'));
  $('again').addEventListener('click', () => begin(false));
  $('message-action').addEventListener('click', () => begin(state.resumeOnAction));
  document.addEventListener('keydown', (event) => {
    // Escape on a page quits, as in the window.
    if (event.key === 'Escape' && (!$('story').hidden || !$('setup').hidden)) send({ type: 'quit' });
  });
  begin(true);
});
