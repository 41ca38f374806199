"""Plays sundertalk-web in a real Chromium through WebDriver.

    browser_test.py SCENARIO SERVER_PROGRAM SCRIPT SHOTS_DIR

Scenarios: holding-firm, silent, reload, markup, phone. Exits 77 (skipped)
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

    def open_and_set_up(self, me='Alice', partner='Bob'):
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
        self.el('play').click()
        self.wait(lambda: self.visible('chat'), 10, 'the chat')
        self.wait(lambda: 'IM connection established.' in self.transcript_text(), 10, 'the connection line')

    def lines(self, who=None):
        items = self.driver.find_elements(self.By.CSS_SELECTOR, '#transcript li' + (f'.{who}' if who else ''))
        # textContent: the chat may be hidden behind an ending page.
        return [item.find_element(self.By.CSS_SELECTOR, '.text').get_attribute('textContent') for item in items]

    def transcript_text(self):
        return self.el('transcript').text

    def say(self, line):
        from selenium.webdriver.common.keys import Keys
        box = self.el('input')
        box.send_keys(line)
        box.send_keys(Keys.ENTER)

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
            time.sleep(1.0)
            continue
        answered = len(page.lines('partner'))
        said = page.lines('player').count(line)
        page.say(line)
        # The link takes a line only once the character has stopped talking,
        # which can be several replies later.
        page.wait(lambda: page.lines('player').count(line) > said or page.ending(), 45, f'"{line}" in the transcript')
        try:
            page.wait(lambda: len(page.lines('partner')) > answered or page.ending(), 12, 'an answer')
        except AssertionError:
            pass   # he does not answer every line


def holding_firm(page, script, shots):
    page.open_and_set_up()
    play_script(page, script)
    page.wait(lambda: page.ending(), 60, 'an ending')
    assert page.ending() == 'success', f'ended in {page.ending()}:\n{page.transcript_text()}'
    assert 'Connection closed.' in page.lines('system')
    page.shot(shots, 'web-success.png')
    page.el('ending-next').click()
    page.wait(lambda: page.visible('again'), 5, 'Play again')
    assert not page.el('input').is_enabled()


def silent(page, _script, _shots):
    page.open_and_set_up()
    page.wait(lambda: page.ending(), 400, 'the failure page')
    assert page.ending() == 'failure', page.transcript_text()
    assert not page.lines('player')


def reload(page, script, _shots):
    page.open_and_set_up(me='Carol', partner='Dave')
    play_script(page, [line for line in script if line][:3])
    before = page.lines()
    page.driver.refresh()
    page.wait(lambda: page.visible('chat') and len(page.lines()) >= len(before), 20, 'the transcript after reload')
    assert page.lines()[:len(before)] == before
    assert page.el('partner-title').text == 'Dave'
    answered = len(page.lines('partner'))
    page.say('it is over between us')
    page.wait(lambda: 'it is over between us' in page.lines('player'), 10, 'the line after reload')
    page.wait(lambda: len(page.lines('partner')) > answered, 15, 'an answer after reload')


def markup(page, _script, _shots):
    from selenium.common.exceptions import NoAlertPresentException
    page.open_and_set_up(me='<b>me</b>')
    attack = '<img src=x onerror=alert(1)>'
    page.say(attack)
    page.wait(lambda: attack in page.lines('player'), 10, 'the line shown literally')
    time.sleep(0.5)
    assert not page.driver.find_elements(page.By.CSS_SELECTOR, '#transcript img, #transcript b')
    try:
        page.driver.switch_to.alert
        raise AssertionError('the line ran as script')
    except NoAlertPresentException:
        pass
    names = page.driver.find_elements(page.By.CSS_SELECTOR, '#transcript li.player .name')
    assert names and names[-1].text == '<b>me</b>'


def phone(page, script, shots):
    page.driver.get(page.url + '/')
    page.wait(lambda: page.el('start').is_enabled(), 60, 'the splash to offer Start')
    page.shot(shots, 'web-phone-splash.png')
    page.el('start').click()
    page.el('story-next').click()
    page.wait(lambda: page.visible('setup'), 5, 'the set-up page')
    page.shot(shots, 'web-phone-setup.png')
    page.el('play').click()
    page.wait(lambda: page.visible('chat'), 10, 'the chat')
    play_script(page, [line for line in script if line][:4])
    width = page.driver.execute_script('return document.documentElement.scrollWidth')
    viewport = page.driver.execute_script('return window.innerWidth')
    assert width <= viewport, f'the page is {width} px wide in a {viewport} px screen'
    page.shot(shots, 'web-phone-chat.png')


SCENARIOS = {'holding-firm': holding_firm, 'silent': silent, 'reload': reload, 'markup': markup, 'phone': phone}


def main():
    scenario, program, script_path, shots = sys.argv[1:5]
    with open(script_path, encoding='utf-8') as f:
        script = [line.rstrip('\n') for line in f]
    size = (360, 740) if scenario == 'phone' else (1000, 800)
    driver = browser(*size)
    try:
        with WebServer(program, '--seed', '4', '--threads', '2') as server:
            page = Page(driver, server.url)
            try:
                SCENARIOS[scenario](page, script, shots)
            except AssertionError:
                print('\n'.join(['server log:'] + server.lines[-30:]))
                print('page:', page.transcript_text()[-2000:])
                raise
            if scenario == 'holding-firm':
                page.shot(shots, 'web-chat.png')
            assert server.stop() == 0, 'the server did not stop cleanly'
            assert server.log_matching(r' opened conversation=\d+ address=127\.0\.0\.1 seed=4$')
    finally:
        driver.quit()
    print(f'{scenario}: passed')


if __name__ == '__main__':
    main()
