"""Plays sundertalk-web in a real Chromium through WebDriver.

    browser_test.py SCENARIO SERVER_PROGRAM SCRIPT SHOTS_DIR

Scenarios: human-pace, holding-firm, silent, reload, chat, pages, markup,
phone. All but human-pace run the server's clocks ten times faster (ticks are
counted, not timed, so the conversations are the same). Exits 77 (skipped)
when Chromium or chromedriver is not installed.
"""
import os
import sys
import tempfile
import time

from webserver import WebServer, tool

SKIP = 77


def browser(width, height):
    chromium = tool('SUNDERTALK_CHROMIUM', 'chromium') or tool('SUNDERTALK_CHROMIUM', 'chromium-browser')
    driver_path = tool('SUNDERTALK_CHROMEDRIVER', 'chromedriver')
    if not chromium or not driver_path:
        print('SKIP: Chromium or chromedriver is not installed (Debian: chromium chromium-driver)')
        sys.exit(SKIP)
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError:
        print('SKIP: python3-selenium is not installed')
        sys.exit(SKIP)
    profile = tempfile.TemporaryDirectory(prefix='sundertalk-chromium-')
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ('--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                 '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage',
                 f'--user-data-dir={profile.name}', f'--window-size={width},{height}', '--hide-scrollbars'):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    driver = webdriver.Chrome(service=Service(executable_path=driver_path), options=options)
    driver.profile = profile   # removed with the driver
    if width < 500:   # below the smallest desktop window: a phone's screen
        driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                               {'width': width, 'height': height, 'deviceScaleFactor': 2, 'mobile': True})
    return driver


class Page:
    """The game's page as a player sees it."""

    def __init__(self, driver, url):
        self.driver = driver
        self.url = url
        from selenium.webdriver.common.by import By
        self.By = By

    def el(self, element_id):
        return self.driver.find_element(self.By.ID, element_id)

    def visible(self, element_id):
        return self.el(element_id).is_displayed()

    def wait(self, condition, seconds, what):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            try:
                if condition():
                    return
            except Exception:   # the page may be between states
                pass
            time.sleep(0.1)
        raise AssertionError(f'timed out after {seconds} s waiting for {what}')

    def open_and_set_up(self, me='Alice', partner='Bob', role='boyfriend'):
        self.driver.get(self.url + '/')
        self.wait(lambda: self.el('start').is_enabled(), 60, 'the splash to offer Start')
        assert self.el('start').text == 'Start >>'
        self.el('start').click()
        self.wait(lambda: self.visible('story'), 5, 'the story page')
        self.el('story-next').click()
        self.wait(lambda: self.visible('setup'), 5, 'the set-up page')
        for box, value in (('me', me), ('partner', partner)):
            self.el(box).clear()
            self.el(box).send_keys(value)
        from selenium.webdriver.support.ui import Select
        Select(self.el('partner-role')).select_by_visible_text(role)
        self.el('play').click()
        self.wait(lambda: self.visible('chat'), 10, 'the chat')
        self.wait(lambda: 'IM connection established.' in self.transcript_text(), 10, 'the connection line')

    # Read in one step in the page: a waiting line is replaced by its read
    # copy, which would leave a driver's element by element reading with a
    # stale element. textContent: the chat may be hidden behind an ending page.
    def texts(self, selector):
        return self.driver.execute_script(
            'return Array.from(document.querySelectorAll(arguments[0]), (e) => e.textContent);', selector)

    def lines(self, who=None):
        return self.texts('#transcript li' + (f'.{who}' if who else '') + ' > .text')

    def confirmed(self):
        """The player's lines he has read (not those still waiting)."""
        return self.texts('#transcript li.player:not(.pending) > .text')

    def transcript_text(self):
        return self.el('transcript').text

    def say(self, line):
        """Types the line and Enter; False when the ending took the chat away first."""
        from selenium.common.exceptions import ElementNotInteractableException
        from selenium.webdriver.common.keys import Keys
        box = self.el('input')
        try:
            box.send_keys(line + Keys.ENTER)
        except ElementNotInteractableException:
            if self.ending():
                return False
            raise
        return True

    def ending(self):
        return self.el('ending').get_attribute('data-outcome') if self.visible('ending') else None

    def shot(self, directory, name):
        os.makedirs(directory, exist_ok=True)
        path = os.path.join(directory, name)
        self.driver.save_screenshot(path)
        print('saved', path)


def play_script(page, script):
    """Each line is typed once the character has answered the one before (or
    after a while without an answer), as a player would; blank lines are
    silent ticks in the script and here a pause of about one tick."""
    for line in script:
        if page.ending():
            break
        if not line:
            time.sleep(1.0 / page.scale)
            continue
        answered = len(page.lines('partner'))
        said = page.confirmed().count(line)
        page.say(line)
        # The link takes a line only once the character has stopped talking,
        # which can be several replies later.
        page.wait(lambda: page.confirmed().count(line) > said or page.ending(), 45, f'"{line}" in the transcript')
        try:
            page.wait(lambda: len(page.lines('partner')) > answered or page.ending(), 12 / page.scale, 'an answer')
        except AssertionError:
            pass   # he does not answer every line


# Records, in the page, when the typing indicator turns on and off and when
# each of his replies appears, on the page's own clock.
# Run again for each conversation, it starts a fresh record but keeps the
# observers it made the first time: a second pair would note every change
# twice, and the ending's indicator going off would then look like one in the
# middle of the conversation.
WATCH = """
window.sundertalkEvents = [];
if (!window.sundertalkWatching) {
  window.sundertalkWatching = true;
  const typing = document.getElementById('typing');
  const note = (kind, extra) => window.sundertalkEvents.push(Object.assign({kind, t: performance.now()}, extra));
  new MutationObserver(() => note('typing', {on: !typing.hidden}))
    .observe(typing, {attributes: true, attributeFilter: ['hidden']});
  new MutationObserver((changes) => {
    for (const change of changes)
      for (const node of change.addedNodes)
        if (node.classList && node.classList.contains('partner')) note('reply', {});
  }).observe(document.getElementById('transcript'), {childList: true});
}
"""


# Sends arguments[0] through the chat's own form the moment the typing
# indicator next comes on, as a player who answers at once would.
SAY_WHEN_TYPING = """
const line = arguments[0];
const typing = document.getElementById('typing');
const observer = new MutationObserver(() => {
  if (typing.hidden) return;
  observer.disconnect();
  document.getElementById('input').value = line;
  document.getElementById('send-form').requestSubmit();
});
observer.observe(typing, {attributes: true, attributeFilter: ['hidden']});
"""


def check_typing_tells_the_truth(events, tick_ms):
    """Every reply turns the indicator off within a tick (it may come on again
    at once for the next one), and it never goes off with no reply but at the
    end."""
    replies = [e['t'] for e in events if e['kind'] == 'reply']
    offs = [e['t'] for e in events if e['kind'] == 'typing' and not e['on']]
    assert replies, 'no reply seen'
    for t in replies:
        assert any(abs(off - t) <= tick_ms for off in offs), \
            f'the indicator stayed on through the reply at {t:.0f} ms: offs {[round(o) for o in offs]}'
    for off in offs[:-1]:
        assert any(abs(off - t) <= tick_ms for t in replies), f'the indicator went off at {off:.0f} ms with no reply'


def type_every(page, script, seconds):
    """Types each non-blank line `seconds` apart, whatever he is doing, until
    the ending page shows; returns the lines typed."""
    typed = []
    for line in [line for line in script if line]:
        if page.ending():
            break
        started = time.monotonic()
        if not page.say(line):
            break
        typed.append(line)
        time.sleep(max(0.0, seconds - (time.monotonic() - started)))
    return typed


def human_pace(page, _script, _shots):
    """The player who does not wait: a line every 2 s in real time, through the
    holding-firm script and then a cruel one, to their endings."""
    cruel = read_script(os.path.join(os.path.dirname(page.script_path), 'cruel.txt'))
    page.open_and_set_up()
    for number, script in enumerate((page.script, cruel)):
        page.driver.execute_script(WATCH)
        typed = type_every(page, script, 2.0)
        page.wait(lambda: page.ending(), 180, 'an ending')
        if number == 0:
            assert page.ending() == 'success', page.transcript_text()
        time.sleep(1.0)   # a line on its way as the ending came still lands
        said = page.lines('player')
        assert said == typed, f'typed {len(typed)}, shown {len(said)}:\n' + '\n'.join(said)
        refusals = [line for line in page.lines('system') if 'Too fast' in line or 'not sent' in line]
        assert not refusals, refusals
        assert not page.driver.find_elements(page.By.CSS_SELECTOR, '#transcript li.pending')
        assert not page.visible('typing')
        check_typing_tells_the_truth(page.driver.execute_script('return window.sundertalkEvents'), 1000)
        if number == 0:
            page.el('ending-again').click()
            page.wait(lambda: page.visible('chat') and 'IM connection established.' in page.transcript_text(), 60,
                      'the second conversation')


def holding_firm(page, script, shots):
    page.open_and_set_up(partner='Beth', role='girlfriend')
    play_script(page, script)
    page.wait(lambda: page.ending(), 60, 'an ending')
    # Enter pressed as the ending appears, as a player typing would, does
    # not skip it.
    from selenium.webdriver.common.keys import Keys
    page.driver.switch_to.active_element.send_keys(Keys.ENTER)
    time.sleep(0.3)
    assert page.ending() == 'success', f'ended in {page.ending()}:\n{page.transcript_text()}'
    assert 'Connection closed.' in page.lines('system')
    assert page.el('connection').get_attribute('textContent') == 'offline'
    text = page.el('ending').text
    summary = page.el('ending-summary').text
    for words in ('She ', 'Her guesses', 'you sent'):
        assert words in text, f'"{words}" not on the ending page:\n{text}'
    for wrong in (' he ', 'He ', ' him', 'tick'):
        assert wrong not in text, f'"{wrong}" on the ending page:\n{text}'
    last = page.lines('partner')[-1]
    assert f'\u201c{last}\u201d' in text, f'the ending does not quote his last line "{last}":\n{text}'
    assert summary and page.el('ending-summary').is_displayed()
    page.shot(shots, 'web-ending.png')
    page.el('ending-next').click()
    page.wait(lambda: page.visible('again'), 5, 'Play again')
    assert not page.el('input').is_enabled()
    page.shot(shots, 'web-chat.png')
    # Play again: a new conversation with the same names, straight into the chat.
    page.el('again').click()
    page.wait(lambda: page.visible('chat') and page.lines('system') == ['IM connection established.'], 60,
              'the new conversation')
    assert page.el('partner-title').text == 'Beth'
    assert page.el('input').is_enabled()


def silent(page, _script, _shots):
    page.open_and_set_up()
    page.driver.execute_script(WATCH)
    page.wait(lambda: page.ending(), 400 / page.scale + 30, 'the failure page')
    assert page.ending() == 'failure', page.transcript_text()
    assert not page.lines('player')
    # Long silences between his lines: the indicator is off in them.
    check_typing_tells_the_truth(page.driver.execute_script('return window.sundertalkEvents'), 1000 / page.scale + 100)
    assert 'He never heard you say it.' in page.el('ending').text


def reload(page, script, _shots):
    page.open_and_set_up(me='Carol', partner='Dave')
    play_script(page, [line for line in script if line][:3])
    before = page.lines()
    page.driver.refresh()
    page.wait(lambda: page.visible('chat') and len(page.lines()) >= len(before), 20, 'the transcript after reload')
    assert page.lines()[:len(before)] == before
    assert page.el('partner-title').text == 'Dave'
    # The tab closed and the game opened again in a new one of the same browser.
    first = page.driver.current_window_handle
    page.driver.switch_to.new_window('tab')
    page.driver.switch_to.window(first)
    page.driver.close()
    page.driver.switch_to.window(page.driver.window_handles[0])
    page.driver.get(page.url + '/')
    page.wait(lambda: page.visible('chat') and len(page.lines()) >= len(before), 20, 'the conversation in a new tab')
    assert page.lines()[:len(before)] == before
    assert page.el('connection').text == 'online'
    answered = len(page.lines('partner'))
    page.say('it is over between us')
    page.wait(lambda: 'it is over between us' in page.confirmed(), 10, 'the line after reopening')
    page.wait(lambda: len(page.lines('partner')) > answered, 15, 'an answer after reopening')


def chat(page, _script, _shots):
    """What the player sees of the chat between the lines."""
    page.open_and_set_up()
    # A line sent while he is typing a reply he wrote before it: the reply
    # lands above the line, marked as written before reading it. He types it
    # in a fifth of a second on this clock, less than the driver may take to
    # see him typing and answer: the page sends the line as he starts.
    away = 'sorry, I was away'
    page.driver.execute_script(SAY_WHEN_TYPING, away)
    page.wait(lambda: away in page.lines('player'), 60 / page.scale + 10, 'him typing on his own, and the line')
    page.wait(lambda: page.driver.find_elements(page.By.CSS_SELECTOR, '#transcript li.partner .mark'), 10,
              'the reply marked')
    mark = page.driver.find_elements(page.By.CSS_SELECTOR, '#transcript li.partner .mark')[0]
    assert mark.text == 'written before reading yours' and mark.is_displayed(), mark.text
    # The player's own line shows at once, marked waiting, then as read.
    typed = 'I \u2764 you\u2026 \U0001F600 but no'
    page.say(typed)
    page.wait(lambda: typed in page.lines('player'), 1, 'the line shown at once')
    page.wait(lambda: typed in page.confirmed(), 30, 'the line read')
    # A paste longer than a line is refused whole, with a hint, and kept.
    from selenium.webdriver.common.keys import Keys
    box = page.el('input')
    box.send_keys('x' * 300)
    assert '300/255' in page.el('note').text, page.el('note').text
    box.send_keys(Keys.ENTER)
    assert 'Shorten it' in page.el('note').text, page.el('note').text
    assert page.el('input').get_attribute('value') == 'x' * 300
    assert not any('x' * 255 in line for line in page.lines('player'))
    page.el('input').clear()
    # Pause says so on its button, and Resume carries on.
    page.el('pause').click()
    page.wait(lambda: page.el('pause').text == 'Resume', 5, 'the Resume label')
    assert not page.visible('typing')
    page.el('pause').click()
    page.wait(lambda: page.el('pause').text == 'Pause', 5, 'the Pause label')
    # His emotes are words under his line, not a tooltip. Whether he emotes
    # at all in a few lines depends on the ticks they land in, which the clock
    # decides: the page is handed a line of his with an emote, as the server
    # sends one (the store tests hold the emotes sent to the replay's).
    page.driver.execute_script("appendLine({who: 'partner', text: 'oh', emote: 'frowns'});")
    emote = page.driver.find_elements(page.By.CSS_SELECTOR, '#transcript li.partner .emote')[-1]
    assert emote.is_displayed() and emote.text == 'Bob frowns', emote.text


def pages(page, _script, _shots):
    """Esc on the story page and Cancel on set-up go back to the title."""
    page.driver.get(page.url + '/')
    page.wait(lambda: page.el('start').is_enabled(), 60, 'the splash to offer Start')
    from selenium.webdriver.common.keys import Keys
    page.el('start').click()
    page.wait(lambda: page.visible('story'), 5, 'the story page')
    page.el('story-next').send_keys(Keys.ESCAPE)
    page.wait(lambda: page.visible('splash'), 5, 'the title after Esc')
    page.el('start').click()
    page.el('story-next').click()
    page.wait(lambda: page.visible('setup'), 5, 'the set-up page')
    page.el('setup-cancel').click()
    page.wait(lambda: page.visible('splash'), 5, 'the title after Cancel')
    assert 'Shutting down' not in page.driver.find_element(page.By.TAG_NAME, 'body').text
    page.open_and_set_up()
    # The manual is the browser's: no window controls in it.
    page.driver.get(page.url + '/HowToPlay.html')
    manual = page.driver.find_element(page.By.TAG_NAME, 'body').text
    for window_only in ('Debug Info', 'Save conversation', 'Menu', 'Alt', '\u2191'):
        assert window_only not in manual, f'"{window_only}" in the browser manual'
    for browser in ('new tab', 'Resume', 'same browser'):
        assert browser in manual, f'"{browser}" not in the browser manual'


def markup(page, _script, _shots):
    from selenium.common.exceptions import NoAlertPresentException
    page.open_and_set_up(me='<b>me</b>')
    attack = '<img src=x onerror=alert(1)>'
    page.say(attack)
    page.wait(lambda: attack in page.confirmed(), 10, 'the line shown literally')
    time.sleep(0.5)
    assert not page.driver.find_elements(page.By.CSS_SELECTOR, '#transcript img, #transcript b')
    try:
        page.driver.switch_to.alert
        raise AssertionError('the line ran as script')
    except NoAlertPresentException:
        pass
    names = page.driver.find_elements(page.By.CSS_SELECTOR, '#transcript li.player .name')
    assert names and names[-1].text == '<b>me</b>'


SMALLEST_TEXT = """
let smallest = 1000, where = '';
for (const el of document.querySelectorAll('body *')) {
  if (!el.offsetParent && getComputedStyle(el).position !== 'fixed') continue;
  const own = [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim());
  if (!own) continue;
  const size = parseFloat(getComputedStyle(el).fontSize);
  if (size < smallest) { smallest = size; where = el.tagName + '#' + el.id + '.' + el.className; }
}
return [smallest, where, document.documentElement.scrollWidth, window.innerWidth];
"""


def fits(page, what):
    smallest, where, width, viewport = page.driver.execute_script(SMALLEST_TEXT)
    assert width <= viewport, f'{what}: the page is {width} px wide in a {viewport} px screen'
    assert smallest >= 16, f'{what}: text at {smallest} px ({where})'
    assert not page.driver.find_elements(page.By.CSS_SELECTOR, f'#{what} img[src*="{what}"]'), \
        f'{what}: the words are a picture'


def phone(page, script, shots):
    page.driver.get(page.url + '/')
    page.wait(lambda: page.el('start').is_enabled(), 60, 'the splash to offer Start')
    page.wait(lambda: page.el('story').text or page.el('story').get_attribute('textContent').strip(), 5, 'the words')
    fits(page, 'splash')
    page.shot(shots, 'web-phone-splash.png')
    page.el('start').click()
    page.wait(lambda: page.visible('story'), 5, 'the story page')
    assert 'Three weeks' in page.el('story').text, page.el('story').text
    fits(page, 'story')
    page.el('story-next').click()
    page.wait(lambda: page.visible('setup'), 5, 'the set-up page')
    fits(page, 'setup')
    # The sentence's words and boxes do not run into each other.
    label = page.driver.find_element(page.By.CSS_SELECTOR, 'label[for="partner"]').rect
    box = page.el('partner').rect
    assert box['x'] >= label['x'] + label['width'] or box['y'] >= label['y'] + label['height'], (label, box)
    page.shot(shots, 'web-phone-setup.png')
    page.el('play').click()
    page.wait(lambda: page.visible('chat'), 10, 'the chat')
    play_script(page, [line for line in script if line][:4])
    fits(page, 'chat')
    page.shot(shots, 'web-phone-chat.png')
    play_script(page, script[12:])
    page.wait(lambda: page.ending(), 120, 'an ending')
    fits(page, 'ending')
    page.shot(shots, 'web-phone-ending.png')


SCENARIOS = {'human-pace': human_pace, 'holding-firm': holding_firm, 'silent': silent, 'reload': reload,
             'chat': chat, 'pages': pages, 'markup': markup, 'phone': phone}
# Real time for the player who types without waiting: the timing is the point.
REAL_TIME = {'human-pace'}


def read_script(path):
    with open(path, encoding='utf-8') as f:
        return [line.rstrip('\n') for line in f]


def main():
    scenario, program, script_path, shots = sys.argv[1:5]
    script = read_script(script_path)
    size = (320, 640) if scenario == 'phone' else (1000, 800)
    scale = 1 if scenario in REAL_TIME else 10
    driver = browser(*size)
    try:
        with WebServer(program, '--seed', '4', '--threads', '2', '--time-scale', str(scale)) as server:
            page = Page(driver, server.url)
            page.scale = scale
            page.script = script
            page.script_path = script_path
            try:
                SCENARIOS[scenario](page, script, shots)
            except AssertionError:
                print('\n'.join(['server log:'] + server.lines[-30:]))
                print('page:', page.transcript_text()[-2000:])
                raise
            assert server.stop() == 0, 'the server did not stop cleanly'
            assert server.log_matching(r' opened conversation=\d+ address=127\.0\.0\.1 seed=4$')
    finally:
        driver.quit()
    print(f'{scenario}: passed')


if __name__ == '__main__':
    main()
