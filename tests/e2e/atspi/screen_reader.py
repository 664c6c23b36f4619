"""The Orvalen program beside a real screen reader, Orca, whose speech is written to a file: a day driven by
the keyboard alone (a wrong, then the right password; clock in; start a timer, refused once, then start and
stop it, offline; the away-time overlay; the privacy dialog; sign-out), and what Orca said checked after each
step: no character of a password, ever; each error and notice; each control the keyboard reached, by its
name and role.

Run inside with-a11y-session.sh and with-screen-reader.sh, with ORVALEN_PROGRAM, ORVALEN_DEVSERVER,
ORVALEN_SPEECH_FILE and ORVALEN_ORCA_DEBUG set. With ORVALEN_SPEECH_RECORD set to a file, what Orca said
at each step is written there."""

import os
import re
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y import TIMEOUT, Failure, Service, find, focused, focused_in, gone, key, showing, until, walk  # noqa: E402
from drive_program import BUTTON, DIALOG, LABEL, Driver, Step, check  # noqa: E402

import pyatspi  # noqa: E402
from gi.repository import Atspi  # noqa: E402

PASSWORD_TEXT = pyatspi.ROLE_PASSWORD_TEXT
ALERT = pyatspi.ROLE_NOTIFICATION
WRONG_PASSWORD = "Quartz-Lynx-7"


def bullets(utterance):
    """Only the bullets Orca names a password field's characters by (two may come as one utterance)."""
    return re.fullmatch(r"(bullet\s*)+", utterance) is not None


class Speech:
    """What Orca said: one line of the speech file per utterance, as speech-dispatcher synthesised it;
    and, from Orca's debug log, every utterance it sent and every text event it received."""

    def __init__(self, spoken, debug):
        self.spoken, self.debug = spoken, debug

    def lines(self):
        with open(self.spoken, encoding="utf-8", errors="replace") as f:
            return [line.rstrip("\n").strip() for line in f if line.strip()]

    def mark(self):
        return len(self.lines())

    def since(self, mark):
        return self.lines()[mark:]

    def wait_for(self, what, pattern, mark, timeout=TIMEOUT):
        """Waits until pattern (a regular expression) is found in what was said since mark. Speech comes a
        sentence at a time, so the utterances are searched as one text."""
        regex = re.compile(pattern)
        return until(f"Orca to say {what}", lambda: regex.search(" ".join(self.since(mark))), timeout)

    def quiet(self, mark, settle=0.6, timeout=TIMEOUT):
        """Waits until nothing new has been said for a moment: what the last step made Orca say is all in."""
        end = time.monotonic() + timeout
        count, since = len(self.since(mark)), time.monotonic()
        while time.monotonic() < end:
            time.sleep(0.1)
            now = len(self.since(mark))
            if now != count:
                count, since = now, time.monotonic()
            elif time.monotonic() - since >= settle:
                return self.since(mark)
        raise Failure("Orca never fell quiet")

    def orca_log(self):
        with open(self.debug, encoding="utf-8", errors="replace") as f:
            return f.read()

    def sent_to_speech(self):
        """Everything Orca handed to speech, spoken or cut short."""
        return re.findall(r"SPEECH OUTPUT: '(.*?)'", self.orca_log())

    def password_events(self):
        """The data of every text change Orca heard from a password field."""
        return re.findall(r"object:text-changed:\w+ for \[password text \| [^\]]*\][^\n]*\((-?\d+), (-?\d+), (.*)\)\n",
                          self.orca_log())


def type_keys(text, field):
    """Types one key at a time, each once the field has the one before: as a person types, and so that a
    screen reader busy with one key cannot make the next one lost."""
    for i, c in enumerate(text):
        before = field.queryText().characterCount
        Atspi.generate_keyboard_event(0, c, Atspi.KeySynthType.STRING)
        until(f"key {i + 1} of {len(text)} to arrive", lambda: field.queryText().characterCount == before + 1)


def erase(field):
    while field.queryText().characterCount:
        before = field.queryText().characterCount
        key("BackSpace")
        until("a character to go", lambda: field.queryText().characterCount == before - 1)


def said_focus(speech, mark, name, role):
    """Orca named the control that took the keyboard, and its role."""
    return speech.wait_for(f"{name!r} as a {role}", re.escape(name) + r".*" + re.escape(role), mark)


def tab_to(d, speech, role, name, role_word, limit=30):
    """Presses Tab until the control has the keyboard, and checks Orca named it (when Tab moved there)."""
    mark = None
    for _ in range(limit):
        target = next((a for a in walk(d.window) if a.getRole() == role and a.name == name), None)
        if target is not None and focused(target):
            break
        before = focused_in(d.window)
        mark = speech.mark()
        key("Tab")
        until("the keyboard to move on", lambda: focused_in(d.window) not in (None, before))
    else:
        raise Failure(f"Tab never reached {name!r}")
    if mark is not None:
        said_focus(speech, mark, name, role_word)
    return target


def welcome_back(d):
    """The away-time question is up (whatever role it is given)."""
    return any(a.name.startswith("Welcome back") for a in walk(d.window))


class Record:
    def __init__(self, path):
        self.path = path
        if path:
            open(path, "w").close()

    def add(self, step, utterances):
        if self.path:
            with open(self.path, "a", encoding="utf-8") as f:
                f.write(f"== {step}\n" + "".join(f"   {u}\n" for u in utterances))


def day(d, speech, record):
    secrets = (WRONG_PASSWORD, Service.PASSWORD)

    with Step(d, "Orca is listening"):
        speech.wait_for("that it is on", r"Screen reader on", 0, timeout=60)

    with Step(d, "the sign-in screen"):
        email = d.find(pyatspi.ROLE_TEXT, "Work email")
        password = d.find(PASSWORD_TEXT, "Password")
        until("the email field to have the keyboard", lambda: focused(email))
        record.add("the sign-in screen", speech.quiet(0))

    with Step(d, "a wrong password: only bullets are spoken, then the error"):
        type_keys(Service.EMAIL, email)
        mark = speech.mark()
        key("Tab")
        until("the password field to take the keyboard", lambda: focused(password))
        # Until Orca has taken the field as the one with the keyboard it echoes keys as typed where the
        # keyboard was before, as it would for a person who types the moment Tab is pressed; naming the
        # field is the sign that it has.
        said_focus(speech, mark, "Password", "password text")
        typing = speech.mark()
        type_keys(WRONG_PASSWORD, password)
        speech.quiet(typing)
        while_typing = [u for u in speech.since(typing) if u != "tab"]
        # A key typed while the one before is still being said cuts it short: not every bullet is heard.
        check(while_typing and all(bullets(u) for u in while_typing),
              f"while the password was typed Orca said {while_typing}")
        mark = speech.mark()
        key("Return")
        strip = d.find(ALERT, re.compile(r".+"))
        speech.wait_for("the error", re.escape(strip.name), mark)
        record.add("a wrong password", speech.quiet(typing))

    with Step(d, "the right password signs in"):
        mark = speech.mark()
        erase(password)
        speech.quiet(mark)
        typing = speech.mark()
        type_keys(Service.PASSWORD, password)
        speech.quiet(typing)
        check(all(bullets(u) for u in speech.since(typing)),
              f"while the password was typed Orca said {speech.since(typing)}")
        mark = speech.mark()
        key("Return")
        d.find(BUTTON, "Clock in")
        record.add("the home screen", speech.quiet(mark))

    with Step(d, "clock in by keyboard"):
        tab_to(d, speech, BUTTON, "Clock in", "push button")
        mark = speech.mark()
        key("Return")
        d.find(BUTTON, "Clock out")
        (path, _), = d.new_actions(1)
        check(path == "/v1/attendance/clock-in", path)
        record.add("clocked in", speech.quiet(mark))

    with Step(d, "a refused start is announced"):
        d.service.admin("POST", "/admin/faults", {"path": "/v1/time/timer/start", "status": 422,
                                                  "detail": "Timers are paused for maintenance.", "times": 1})
        tab_to(d, speech, BUTTON, "Start timer", "push button")
        mark = speech.mark()
        key("space")
        speech.wait_for("the refusal", r"Timers are paused for maintenance\.", mark)
        record.add("a refused start", speech.quiet(mark))

    with Step(d, "start, then stop while offline: the notice is announced"):
        key("space")
        d.find(BUTTON, "Stop")
        until("the service to run the timer", lambda: d.state()["timer"]["running"])
        d.service.admin("POST", "/admin/faults", {"path": "/v1/", "drop": True, "times": 1000000})
        stop = d.find(BUTTON, "Stop")
        if not focused(stop):
            tab_to(d, speech, BUTTON, "Stop", "push button")
        mark = speech.mark()
        key("Return")
        notice = until("the offline notice", lambda: next(
            (a for a in walk(d.window) if a.getRole() == ALERT and a.name), None))
        speech.wait_for("the notice", re.escape(notice.name), mark)
        d.service.admin("DELETE", "/admin/faults")
        record.add("stopped offline", speech.quiet(mark))

    with Step(d, "the away-time overlay, answered by keyboard: the notice is announced"):
        # The shortest threshold the service sets, a minute, from the next heartbeat on ("Sync now" brings
        # it); then a minute and a bit without input is away time.
        d.service.admin("POST", "/admin/rules", {"idle_minutes": 1})
        beats = len(d.service.received("heartbeat"))
        d.menu("Sync now")
        until("the heartbeat with the new rule", lambda: len(d.service.received("heartbeat")) > beats)
        d.chip_reads("Clocked in", "Synced", timeout=40)
        time.sleep(62)
        mark = speech.mark()
        key("Shift_L")  # input again: the question comes up
        until("the away-time question", lambda: welcome_back(d))
        record.add("the away overlay", speech.quiet(mark))
        tab_to(d, speech, BUTTON, "No, remove it from my timer", "push button")
        mark = speech.mark()
        key("Return")
        until("the question to go", lambda: not welcome_back(d))
        notice = until("the notice of the removed time", lambda: next(
            (a for a in walk(d.window) if a.getRole() == ALERT and "removed" in a.name.lower()), None))
        speech.wait_for("the notice", re.escape(notice.name), mark)
        record.add("away time removed", speech.quiet(mark))
        d.service.admin("POST", "/admin/rules", {"idle_minutes": 5})

    with Step(d, "the privacy dialog"):
        tab_to(d, speech, BUTTON, "What Orvalen records", "push button")
        mark = speech.mark()
        key("Return")
        d.find(DIALOG, "What Orvalen records")
        speech.wait_for("the dialog", r"What Orvalen records.*dialog|dialog.*What Orvalen records", mark)
        record.add("the privacy dialog", speech.quiet(mark))
        key("Escape")
        gone(d.window, DIALOG, "What Orvalen records")

    with Step(d, "sign out by keyboard"):
        tab_to(d, speech, BUTTON, "Menu", "push button")
        key("Return")
        popup = until("the menu to open", lambda: (d.pump(), next(
            (p for p in reversed(d.popups) if p.name == "Menu" and showing(p)), None))[1])
        for _ in range(12):
            entry = focused_in(popup)
            if entry is not None and entry.name.startswith("Sign out "):
                break
            before = entry
            key("Down")
            until("the next entry", lambda: focused_in(popup) not in (None, before))
        mark = speech.mark()
        key("Return")
        sheet = d.find(DIALOG, "Sign out?")
        speech.wait_for("the sheet", r"Sign out\?", mark)
        target = find(sheet, BUTTON, "Sign out")
        for _ in range(6):
            now = until("the keyboard inside the sheet", lambda: focused_in(sheet))
            if now == target:
                break
            key("Tab")
            until("the keyboard to move on", lambda: focused_in(sheet) not in (None, now))
        check(focused(target), "Tab never reached the sheet's 'Sign out'")
        mark = speech.mark()
        key("Return")
        d.find(LABEL, "Sign in to start tracking")
        record.add("signed out", speech.quiet(mark))

    with Step(d, "no character of a password ever reached speech"):
        everything = speech.lines() + speech.sent_to_speech()
        for secret in secrets:
            check(not any(secret in u for u in everything), "a password was spoken whole")
        events = speech.password_events()
        check(events, "Orca heard the password fields change")
        leaked = [data for _, _, data in events if data.strip("\u2022")]
        check(not leaked, f"a password field's text events carried {leaked}")


def main():
    program = os.environ["ORVALEN_PROGRAM"]
    devserver = os.environ["ORVALEN_DEVSERVER"]
    speech = Speech(os.environ["ORVALEN_SPEECH_FILE"], os.environ["ORVALEN_ORCA_DEBUG"])
    record = Record(os.environ.get("ORVALEN_SPEECH_RECORD"))
    folder = tempfile.mkdtemp(prefix="orvalen-orca-")
    service = Service(devserver, os.path.join(folder, "service"))
    driver = None
    started = time.monotonic()
    try:
        speech.wait_for("that it is on", r"Screen reader on", 0, timeout=60)
        driver = Driver(program, service, os.path.join(folder, "data"))
        day(driver, speech, record)
    except AssertionError:
        print("Orca said:\n" + "\n".join("   " + u for u in speech.lines()[-60:]), file=sys.stderr)
        raise
    finally:
        if driver:
            if driver.program.poll() is not None:
                print(f"the program ended by itself, exit code {driver.program.returncode}", file=sys.stderr)
            driver.stop()
        service.stop()
        shutil.rmtree(folder, ignore_errors=True)
    print(f"all steps passed in {time.monotonic() - started:.1f} s")


if __name__ == "__main__":
    main()
