"""A page's side of the game's WebSocket, as the browser's script plays it."""
import asyncio
import json


class Page:
    """One conversation seen from its page: the transcript as the page shows it."""

    def __init__(self, url, token=None):
        self.url = url
        self.token = token  # a new conversation's comes from the server
        self.ws = None
        self.transcript = []
        self.phase = None
        self.messages = []

    async def connect(self, create):
        import websockets
        host = self.url.split('//', 1)[1]
        query = 'new=1' if create else f'token={self.token}'
        self.ws = await websockets.connect(f'ws://{host}/ws?{query}', origin=self.url, open_timeout=30)

    async def receive(self, timeout=30):
        message = json.loads(await asyncio.wait_for(self.ws.recv(), timeout))
        self.messages.append(message)
        kind = message.get('type')
        if kind == 'state':
            self.phase = message['phase']
            self.transcript = [(m['who'], m['text'], m.get('emote', '')) for m in message['transcript']]
            self.token = message.get('token', self.token)
        elif kind == 'ready':
            self.phase = 'ready'
            self.token = message.get('token', self.token)
        elif kind == 'line':
            self.transcript.append((message['who'], message['text'], message.get('emote', '')))
        elif kind == 'ended':
            self.phase = 'ended'
        return message

    async def until(self, done, timeout=30):
        """Reads messages until done(message) holds; bounded by timeout."""
        loop = asyncio.get_running_loop()
        deadline = loop.time() + timeout
        while True:
            left = deadline - loop.time()
            if left <= 0:
                raise TimeoutError(f'{self.token}: waited {timeout} s; last messages {self.messages[-3:]}')
            if done(await self.receive(left)):
                return

    async def send(self, **message):
        await self.ws.send(json.dumps(message))

    async def open_new(self, me='Alice'):
        await self.connect(True)
        await self.until(lambda m: m.get('type') == 'ready', 60)
        await self.send(type='play', me=me, partner='Bob')
        await self.until(lambda m: m.get('type') == 'playing')

    async def say(self, text, timeout=30):
        """Sends a line and waits until the page shows it: the server has taken it."""
        await self.send(type='line', text=text)
        await self.until(lambda m: m.get('type') == 'line' and m['who'] == 'player' and m['text'] == text, timeout)

    async def reopen(self, timeout=60):
        """Reconnects with the token, as a reload does; returns the first state that is not loading."""
        await self.connect(False)
        await self.until(lambda m: m.get('type') in ('expired', 'refused') or
                         (m.get('type') == 'state' and m['phase'] != 'loading'), timeout)
        return self.messages[-1]

    async def close(self):
        if self.ws:
            await self.ws.close()
            self.ws = None

    def said(self):
        """The player's and the character's lines, as the replay tool prints them."""
        return [(who, text, emote) for who, text, emote in self.transcript if who != 'system']


def transcript_lines(text):
    """The transcript sundertalk-replay prints, as (who, text, emote), in the page's order:
    a tick's reply (numbered by the tick that made it) before its player's line."""
    import re
    lines = []
    for line in text.splitlines():
        match = re.match(r'\[\s*(\d+)\] (?:player: (.*)|Orvel \((.*?)\): (.*))$', line)
        if match:
            tick = int(match[1])
            if match[2] is not None:
                lines.append(((tick, 1), ('player', match[2], '')))
            else:
                lines.append(((tick + 1, 0), ('partner', match[4], match[3])))
    return [entry for _, entry in sorted(lines, key=lambda pair: pair[0])]


def replayed_many(program, where, tokens, trace_dir=None):
    """The transcripts of sundertalk-replay --from-store of several conversations in one
    run, by token; with `trace_dir`, the tool writes each one's trace there as TOKEN.trace."""
    import re
    import subprocess
    command = [program, '--from-store', where, *(arg for token in tokens for arg in ('--token', token))]
    out = subprocess.run(command + (['--trace-dir', trace_dir] if trace_dir else []), capture_output=True, text=True,
                         timeout=300)
    if out.returncode != 0:
        raise RuntimeError(f'sundertalk-replay failed: {out.stderr}')
    parts = re.split(r'^Conversation (\S+) between .*$', out.stdout, flags=re.M)
    found = {token: transcript_lines(text) for token, text in zip(parts[1::2], parts[2::2])}
    assert sorted(found) == sorted(tokens), f'sundertalk-replay replayed {sorted(found)}, not {sorted(tokens)}'
    return found
