"""The Orvalen program driven through its accessibility tree against the development service: a working
day from sign-in to sign-out, then the service going away while the timer runs. After each step both the
window (read back through the tree) and the service (what arrived, and the state it holds) are checked.

Run inside with-a11y-session.sh with ORVALEN_PROGRAM and ORVALEN_DEVSERVER set."""

import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from a11y import (TIMEOUT, Failure, Service, dump, enabled, find, find_all, focus, focused, focused_in, gone,  # noqa: E402
                  key, press, reads_in_order, ring_drawn, showing, tab_to, tab_walk, text_of, type_text, until,
                  wait_app, walk)

import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402

LABEL, TEXT, BUTTON, COMBO = pyatspi.ROLE_LABEL, pyatspi.ROLE_TEXT, pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_COMBO_BOX
DIALOG = pyatspi.ROLE_DIALOG
ALERT = pyatspi.ROLE_NOTIFICATION  # the error and notice strips, which a screen reader announces
MENU_ITEM = pyatspi.ROLE_MENU_ITEM
ELAPSED = re.compile(r"\d+:\d\d:\d\d")

WEBSITE, DESIGN = "Website relaunch", "Design review"
INTERNAL, MOBILE = "Internal", "Mobile app"


def now():
    return datetime.datetime.now(datetime.timezone.utc)


def instant(text):
    return datetime.datetime.fromisoformat(text.replace("Z", "+00:00"))


def fmt_minutes(m):
    h, r = divmod(max(0, m), 60)
    return f"{r}m" if h == 0 else f"{h}h" if r == 0 else f"{h}h {r}m"


class Step:
    """Names the step in every failure, with the window's tree as it was."""

    def __init__(self, driver, name):
        self.driver, self.name = driver, name

    def __enter__(self):
        self.started = time.monotonic()
        self.before = now()
        return self

    def __exit__(self, kind, error, trace):
        if isinstance(error, AssertionError) and not getattr(error, "reported", False):
            error.reported = True  # once, by the innermost step
            print(f"FAILED in step '{self.name}': {error}", file=sys.stderr)
            print("window:\n" + "\n".join(dump(self.driver.window)), file=sys.stderr)
            return False
        if error is None:
            print(f"ok  {self.name} ({time.monotonic() - self.started:.1f} s)")
        return False


def check(condition, what):
    if not condition:
        raise Failure(what)


class Driver:
    def __init__(self, program, service, data):
        self.service = service
        env = dict(os.environ, XDG_DATA_HOME=data, ORVALEN_SERVICE_URL=service.url,
                   ORVALEN_WEBSITE_URL=service.url, TZ="UTC")
        self.program = subprocess.Popen([program], env=env)
        self.app = wait_app("Orvalen")
        self.window = until("the window", lambda: next(
            (w for w in self.app if w is not None and w.name == "Orvalen"), None))
        self.popups = []
        # Menus and choosers' lists are windows of their own that the application does not list among
        # its children; a screen reader meets them through their events, and so does this driver.
        pyatspi.Registry.registerEventListener(self._on_showing, "object:state-changed:showing")
        self.seen = 0  # actions of the service already checked

    def _on_showing(self, event):
        if event.detail1 and event.source.getRole() == pyatspi.ROLE_POPUP_MENU:
            self.popups.append(event.source)

    def pump(self):
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def stop(self):
        if self.program.poll() is None:
            self.program.terminate()
            try:
                self.program.wait(10)
            except subprocess.TimeoutExpired:
                self.program.kill()
                self.program.wait()

    # --- reading the window ---

    def find(self, role, name, **kw):
        return find(self.window, role, name, **kw)

    def chip(self):
        """The status chip: the item beside the menu button."""
        menu = self.find(BUTTON, "Menu")
        bar = menu.parent
        siblings = [c for c in bar if c is not None]
        return siblings[siblings.index(menu) - 1]

    def chip_reads(self, text, tooltip=None, timeout=TIMEOUT, at_least_items=None):
        """at_least_items: the tooltip counts at least so many waiting items (activity data that closes with
        tracking may wait beside the user's actions)."""
        def items(description):
            match = re.fullmatch(r"(\d+) item\(s\) waiting to be sent", description)
            return int(match.group(1)) if match else -1

        def probe():
            chip = self.chip()
            seen.append(f"{chip.name!r} ({chip.description!r})")
            return (chip.name == text and (tooltip is None or chip.description == tooltip) and
                    (at_least_items is None or items(chip.description) >= at_least_items))

        seen = []
        try:
            until(f"the status chip to read {text!r}" + (f" ({tooltip!r})" if tooltip else ""), probe, timeout)
        except Failure as e:
            raise Failure(f"{e}; it read {seen[-1] if seen else 'nothing'}") from None

    def clock_card(self):
        """The texts of the clock card, the panel of the clock button."""
        button = until("the clock button", lambda: next(
            (a for a in walk(self.window) if a.getRole() == BUTTON and a.name in ("Clock in", "Clock out")), None))
        return [c.name for c in button.parent if c is not None and showing(c)]

    def chooser(self, label):
        """A chooser, found as a screen reader names it: by the label it is labelled by."""

        def labelled(acc):
            for relation in acc.getRelationSet():
                if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                    return any(relation.getTarget(i).name == label for i in range(relation.getNTargets()))
            return False

        return until(f"the chooser labelled {label!r}", lambda: next(
            (a for a in walk(self.window) if a.getRole() == COMBO and labelled(a)), None))

    def choose(self, label, entry):
        """Opens the chooser, walks to the entry with the arrow keys and takes it with Return."""
        combo = self.chooser(label)
        entries = [item.name for item in combo[0]]
        check(entry in entries, f"{entry!r} is not offered by {label!r}: {entries}")
        steps = entries.index(entry) - entries.index(text_of(combo))
        action = combo.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(names.index("ShowMenu"))
        until(f"the list of {label!r} to open", lambda: combo[0].getState().contains(pyatspi.STATE_SHOWING))
        for _ in range(abs(steps)):
            key("Down" if steps > 0 else "Up")
        key("Return")
        until(f"{label!r} to show {entry!r}", lambda: text_of(self.chooser(label)) == entry)

    def type_into(self, field, text):
        focus(field)
        type_text(text)
        until(f"{field.name!r} to hold {text!r}", lambda: text_of(field) == text)

    def menu(self, entry, by_action=False):
        """Opens the top bar's menu and chooses the entry: with the arrow keys and Return, as a screen
        reader user does, or with the entry's own press action, as other assistive tools do. Either way
        the menu must close."""
        self.popups.clear()
        press(self.find(BUTTON, "Menu"))

        def probe():
            self.pump()
            # Newest first; a popup seen earlier (a chooser's list) may be gone by now.
            for popup in reversed(self.popups):
                try:
                    if popup.getRole() == pyatspi.ROLE_POPUP_MENU and popup.name == "Menu" and showing(popup):
                        return popup
                except Exception:
                    continue
            return None

        popup = until("the menu to open", probe)
        items = [i for i in popup if i is not None and i.getRole() == MENU_ITEM]
        wanted = next((i for i in items if i.name == entry), None)
        check(wanted is not None, f"no menu entry {entry!r} in {[i.name for i in items]}")
        if by_action:
            press(wanted)
        else:
            for _ in range(len(items)):
                if focused(wanted):
                    break
                before = [focused(i) for i in items]
                key("Down")
                until("the next menu entry to take the focus", lambda: [focused(i) for i in items] != before)
            check(focused(wanted), f"the arrow keys never reached {entry!r}")
            key("Return")
        until("the menu to close", lambda: not showing(popup))

    # --- reading the service ---

    def new_actions(self, count):
        """Waits for exactly the next count actions to arrive and hands them back."""
        actions = until(f"{count} more action(s) at the service", lambda: (
            lambda a: a if len(a) >= self.seen + count else None)(self.service.actions()))
        fresh = actions[self.seen:]
        check(len(fresh) == count, f"expected {count} new action(s), the service has {fresh}")
        self.seen += count
        return fresh

    def no_more_actions(self):
        actions = self.service.actions()
        check(len(actions) == self.seen, f"unexpected actions at the service: {actions[self.seen:]}")

    def state(self):
        return self.service.state()


def at_within(body, step, after):
    at = instant(body["at"])
    check(step.before - datetime.timedelta(seconds=1) <= at <= after + datetime.timedelta(seconds=1),
          f"the action's time {body['at']} lies outside the step ({step.before} to {after})")
    return at


def sign_in(d, typed_email):
    d.find(LABEL, "Sign in to start tracking")
    email = d.find(TEXT, "Work email")
    password = d.find(pyatspi.ROLE_PASSWORD_TEXT, "Password")
    if typed_email:
        d.type_into(email, Service.EMAIL)
        key("Return")  # moves on to the password field
        until("the password field to take the keyboard", lambda: focused(password))
    else:
        check(text_of(email) == Service.EMAIL, f"the email field keeps the last email: {text_of(email)!r}")
        focus(password)
    type_text(Service.PASSWORD)
    until("the password to be typed", lambda: password.queryText().characterCount == len(Service.PASSWORD))
    check(text_of(password) == "", "a password field reads back nothing")
    key("Return")  # submits
    d.find(BUTTON, "Clock in")


def working_day(d):
    with Step(d, "sign in with the keyboard"):
        sign_in(d, typed_email=True)
        check(d.find(LABEL, re.compile(r"Hi \S+")) is not None, "the greeting")
        # What the screen shows is read as what it is: texts as labels, the logo as a picture.
        d.find(LABEL, "Acme · Office hours 09:00–17:30")
        d.find(pyatspi.ROLE_IMAGE, "Orvalen")
        check(d.chip().getRole() == LABEL, f"the status chip is a {d.chip().getRoleName()}")
        d.chip_reads("Not tracking")
        check(d.clock_card() == ["0m", "Not clocked in", "Clock in", "Today at work"], f"card {d.clock_card()}")
        registered = until("the device to register", lambda: d.service.received("register"))
        check(len(registered) == 1, f"one device registration: {registered}")
        d.chip_reads("Not tracking", "Not synced yet")
        # The token went to the keyring: no warning that the sign-in cannot be kept.
        check(not [a for a in walk(d.window) if "can't be saved" in a.name], "the sign-in is kept")
        d.no_more_actions()

    with Step(d, "clock in") as s:
        press(d.find(BUTTON, "Clock in"))
        d.find(BUTTON, "Clock out")
        (path, body), = d.new_actions(1)
        check(path == "/v1/attendance/clock-in", path)
        at_within(body, s, now())
        state = d.state()
        check(state["attendance"]["clocked_in"] is True, f"service state {state}")
        late = state["attendance"]["summary"]["late_minutes"]
        line = "Clocked in" if late < 1 else f"Clocked in · {fmt_minutes(late)} late"
        until(f"the clock card to read {line!r}", lambda: line in d.clock_card())
        d.chip_reads("Clocked in", "Synced")
        bar = d.find(pyatspi.ROLE_PROGRESS_BAR, "Activity")
        value = bar.queryValue()
        check((value.minimumValue, value.maximumValue) == (0, 100) and 0 <= value.currentValue <= 100,
              f"the activity bar reads {value.currentValue} of {value.minimumValue}..{value.maximumValue}")

    with Step(d, "an earlier timer on a project without a task, stopped"):
        d.choose("Project", INTERNAL)
        press(d.find(BUTTON, "Start timer"))
        d.find(LABEL, "Timer running")
        d.find(LABEL, INTERNAL)
        press(d.find(BUTTON, "Stop"))
        d.find(LABEL, "Start a timer")
        (p1, b1), (p2, b2) = d.new_actions(2)
        check((p1, p2) == ("/v1/time/timer/start", "/v1/time/timer/stop"), f"{p1}, {p2}")
        check((b1["project_id"], b1["task_id"], b1["note"]) == ("prj-internal", None, None), f"start {b1}")

    note = "Review the landing page"
    with Step(d, "start a timer on a project and task with a note") as s:
        d.choose("Project", WEBSITE)
        d.choose("Task", DESIGN + "  · yours")
        d.type_into(d.find(TEXT, "What are you working on?"), note)
        press(d.find(BUTTON, "Start timer"))
        d.find(LABEL, "Timer running")
        d.find(LABEL, f"{WEBSITE} · {DESIGN}")
        d.find(LABEL, note)
        elapsed = d.find(LABEL, ELAPSED)
        first = elapsed.name
        until("the elapsed time to advance", lambda: d.find(LABEL, ELAPSED).name != first)
        d.chip_reads("Tracking")
        (path, body), = d.new_actions(1)
        check(path == "/v1/time/timer/start", path)
        check((body["project_id"], body["task_id"], body["note"]) == ("prj-website", "tsk-website-design", note),
              f"start {body}")
        started = at_within(body, s, now())
        running = until("the service to run the timer", lambda: d.state()["timer"]["running"])
        check((running["project_id"], running["task_id"], running["note"]) == ("prj-website",
              "tsk-website-design", note), f"running {running}")
        # The service keeps milliseconds.
        check(abs(instant(running["started_at"]) - started) < datetime.timedelta(milliseconds=1),
              f"started at {running['started_at']}, sent {body['at']}")

    with Step(d, "switch to a recent entry") as s:
        swaps = [b.name for b in find_all(d.window, BUTTON) if b.name in (INTERNAL, f"{WEBSITE} · {DESIGN}")]
        check(swaps == [INTERNAL], f"swap chips offer the other recent entries only: {swaps}")
        press(d.find(BUTTON, INTERNAL))
        d.find(LABEL, INTERNAL)
        gone(d.window, LABEL, note)
        d.find(BUTTON, f"{WEBSITE} · {DESIGN}")
        (path, body), = d.new_actions(1)
        check(path == "/v1/time/timer/start" and body["project_id"] == "prj-internal", f"{path} {body}")
        at_within(body, s, now())
        running = d.state()["timer"]["running"]
        check(running["project_id"] == "prj-internal" and running["task_id"] is None, f"running {running}")

    with Step(d, "stop") as s:
        press(d.find(BUTTON, "Stop"))
        d.find(LABEL, "Start a timer")
        d.chip_reads("Clocked in")
        check(text_of(d.find(TEXT, "What are you working on?")) == "", "the note is emptied after a start")
        check(text_of(d.chooser("Project")) == WEBSITE, "the form keeps its project")
        recent = [b.name for b in find_all(d.window, BUTTON) if b.name in (INTERNAL, f"{WEBSITE} · {DESIGN}")]
        check(recent == [INTERNAL, f"{WEBSITE} · {DESIGN}"], f"recent chips, newest first: {recent}")
        (path, body), = d.new_actions(1)
        check(path == "/v1/time/timer/stop", path)
        at_within(body, s, now())
        state = d.state()
        check(state["timer"]["running"] is None and state["attendance"]["clocked_in"], f"state {state}")

    with Step(d, "clock out") as s:
        press(d.find(BUTTON, "Clock out"))
        d.find(BUTTON, "Clock in")
        until("the clock card to read 'Not clocked in'", lambda: "Not clocked in" in d.clock_card())
        d.chip_reads("Not tracking")
        (path, body), = d.new_actions(1)
        check(path == "/v1/attendance/clock-out", path)
        at_within(body, s, now())
        check(d.state()["attendance"]["clocked_in"] is False, "the service has the user clocked out")

    sign_out(d, "You can sign in again any time.")


def sign_out(d, text):
    with Step(d, "sign out") as s:
        d.menu("Sign out " + Service.EMAIL)
        sheet = d.find(DIALOG, "Sign out?")
        check(find(sheet, LABEL, text) is not None, "the confirmation's text")
        press(find(sheet, BUTTON, "Sign out"))
        d.find(LABEL, "Sign in to start tracking")
        check(text_of(d.find(TEXT, "Work email")) == Service.EMAIL, "the email field keeps the last email")
        beats = until("the going-offline heartbeat", lambda: (
            lambda b: b if b and b[-1]["body"]["state"] == "offline" else None)(d.service.received("heartbeat")))
        check(instant(beats[-1]["at"]) >= s.before - datetime.timedelta(seconds=1), "sent at sign-out")
        d.no_more_actions()


def dialog_is_modal(d, dialog):
    """A dialog over the window: exposed as a modal dialog; every control outside it is unavailable to an
    assistive tool, and the keyboard stays inside it."""
    check(dialog.getState().contains(pyatspi.STATE_MODAL), f"{dialog.name!r} is not modal")
    inside = list(walk(dialog))
    reachable = [f"{a.getRoleName()} {a.name!r}" for a in walk(d.window)
                 if a.getRole() in (BUTTON, TEXT, COMBO) and enabled(a) and not any(a == b for b in inside)]
    check(not reachable, f"reachable behind {dialog.name!r}: {reachable}")
    for _ in range(4):
        key("Tab")
        until("the keyboard inside the dialog", lambda: focused_in(dialog) is not None)


def keyboard_lands_on(d, name, role=BUTTON):
    """The program moved the keyboard: it is on this control, and the focus ring is drawn around it."""
    control = d.find(role, name)
    until(f"{name!r} to take the keyboard", lambda: focused(control))
    until(f"the focus ring around {name!r}", lambda: ring_drawn(control))
    return control


def keyboard_only(d):
    """A day with the keyboard alone: Tab to move, Return and Space to press, Escape to close. Wherever the
    program moves the keyboard itself, the focus ring is drawn where it lands."""
    with Step(d, "keyboard: sign in; the keyboard goes to the home screen's first control"):
        sign_in(d, typed_email=False)
        menu = keyboard_lands_on(d, "Menu")
        # Inside a panel named for the screen, which a screen reader says as the keyboard comes into it.
        home = d.find(pyatspi.ROLE_PANEL, "Home")
        check(any(a == menu for a in walk(home)), "the menu button is not inside the home panel")

    with Step(d, "keyboard: clock in with Return, the keyboard stays on the clock button"):
        tab_to(d.window, BUTTON, "Clock in")
        key("Return")
        keyboard_lands_on(d, "Clock out")
        (path, _), = d.new_actions(1)
        check(path == "/v1/attendance/clock-in", path)

    with Step(d, "keyboard: start with Space and stop with Return; the keyboard stays on the timer's button"):
        tab_to(d.window, BUTTON, "Start timer")
        key("space")
        keyboard_lands_on(d, "Stop")
        key("Return")
        keyboard_lands_on(d, "Start timer")
        (p1, _), (p2, _) = d.new_actions(2)
        check((p1, p2) == ("/v1/time/timer/start", "/v1/time/timer/stop"), f"{p1}, {p2}")

    with Step(d, "keyboard: Tab walks the home screen as it reads, top to bottom and left to right"):
        tab_to(d.window, BUTTON, "Menu")
        stops = tab_walk(d.window, menu)
        names = [name for _, name, *_ in stops]
        check(all(name for name in names), f"a stop without a name: {stops}")
        check(not [s for s in stops if s[0] == "scroll pane"], f"the scrolling page is a stop: {names}")
        check(names[:2] == ["Menu", "Clock out"], f"first stops {names}")
        check(names[-2:] == ["What Orvalen records", "What was sent"], f"last stops {names}")
        check(names.index("What are you working on?") < names.index("Start timer"), f"the timer card: {names}")
        wrong = reads_in_order(stops)
        check(wrong is None, f"Tab goes against the screen's order: {wrong} in {names}")
        # The grab tells a ring from none: the keyboard is back on the menu, the clock button has no ring.
        until("the keyboard back on 'Menu'", lambda: focused(menu))
        check(not ring_drawn(d.find(BUTTON, "Clock out")), "a ring around 'Clock out' without the keyboard")

    with Step(d, "keyboard: the privacy dialog opens with Return and closes with Escape"):
        tab_to(d.window, BUTTON, "What Orvalen records")
        key("Return")
        dialog = d.find(DIALOG, "What Orvalen records")
        dialog_is_modal(d, dialog)
        key("Escape")
        gone(d.window, DIALOG, "What Orvalen records")
        keyboard_lands_on(d, "What Orvalen records")

    with Step(d, "keyboard: the sign-out sheet covers the window; Escape cancels"):
        tab_to(d.window, BUTTON, "Menu")
        key("Return")
        d.popups.clear()
        until("the menu to open", lambda: (d.pump(), any(
            p.name == "Menu" and showing(p) for p in d.popups))[1])
        popup = next(p for p in d.popups if p.name == "Menu" and showing(p))
        for _ in range(12):
            if focused_in(popup) is not None and focused_in(popup).name.startswith("Sign out "):
                break
            key("Down")
            time.sleep(0.05)
        key("Return")
        sheet = d.find(DIALOG, "Sign out?")
        dialog_is_modal(d, sheet)
        key("Escape")
        gone(d.window, DIALOG, "Sign out?")
        check(enabled(d.find(BUTTON, "Menu")), "the menu is back once the sheet is gone")
        keyboard_lands_on(d, "Menu")

    with Step(d, "keyboard: clock out with Return"):
        tab_to(d.window, BUTTON, "Clock out")
        key("Return")
        keyboard_lands_on(d, "Clock in")
        (path, _), = d.new_actions(1)
        check(path == "/v1/attendance/clock-out", path)

    sign_out(d, "You can sign in again any time.")


def hostile_texts(d):
    """Names and texts from the service that look like markup, run long or hold line breaks show as the
    plain text they are, on one line where names go, and never widen the window."""
    name = "<h1>BIG</h1><font\tcolor=red>" + "W" * 150 + "\nLovelace"
    email = "hostile@acme.test"
    d.service.admin("POST", "/admin/users", {"name": name, "email": email, "password": Service.PASSWORD})
    item = "<b>Bold</b> " + "x" * 300
    d.service.admin("POST", "/admin/rules", {"privacy": {"recorded": [item, "Apps\nand sites"],
                                                          "not_recorded": ["Keys"]}})
    window_width = d.window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).width

    with Step(d, "hostile: a name with markup, a tab and a line break greets on one line"):
        email_field = d.find(TEXT, "Work email")
        focus(email_field)
        email_field.queryEditableText().setTextContents(email)
        password = d.find(pyatspi.ROLE_PASSWORD_TEXT, "Password")
        focus(password)
        type_text(Service.PASSWORD)
        until("the password to be typed", lambda: password.queryText().characterCount == len(Service.PASSWORD))
        key("Return")
        d.find(BUTTON, "Clock in")
        greeting = d.find(LABEL, re.compile(r"Hi .*"))
        check(greeting.name == "Hi " + name.replace("\t", " ").replace("\n", " "), f"greeting {greeting.name!r}")
        extents = greeting.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        check(extents.width <= window_width, f"the greeting is {extents.width} px wide")

    with Step(d, "hostile: privacy texts read as typed, wrapped inside the dialog"):
        tab_to(d.window, BUTTON, "What Orvalen records")
        key("Return")
        dialog = d.find(DIALOG, "What Orvalen records")
        label = find(dialog, LABEL, "Recorded: " + item)
        card = dialog.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        shown = label.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        check(shown.x + shown.width <= card.x + card.width, f"the long text runs out of the dialog: {shown}, {card}")
        key("Escape")
        gone(d.window, DIALOG, "What Orvalen records")

    with Step(d, "hostile: a very long error from the service is cut to a few lines, read in full"):
        detail = "The service refused this: " + "<i>no</i> " * 300
        d.service.admin("POST", "/admin/faults", {"path": "/v1/attendance/clock-in", "status": 422,
                                                  "detail": detail, "times": 1})
        press(d.find(BUTTON, "Clock in"))
        strip = until("the error strip", lambda: next(
            (a for a in walk(d.window) if a.getRole() == ALERT and a.name.startswith("The service refused")), None))
        check(strip.name.startswith("The service refused this: <i>no</i>") and len(strip.name) > 2000,
              f"the strip reads {strip.name[:80]!r}… ({len(strip.name)} characters)")
        height = strip.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).height
        check(height < 120, f"the strip is {height} px tall")
        check(not d.state()["attendance"]["clocked_in"], "the refused clock-in did not count")

    d.service.admin("POST", "/admin/rules", {"privacy": {"recorded": ["Apps"], "not_recorded": ["Keys"]}})
    with Step(d, "hostile: sign out"):
        d.menu("Sign out " + email)
        sheet = d.find(DIALOG, "Sign out?")
        press(find(sheet, BUTTON, "Sign out"))
        d.find(LABEL, "Sign in to start tracking")
        d.seen = len(d.service.actions())


def service_away(d):
    with Step(d, "sign in again"):
        sign_in(d, typed_email=False)
        d.chip_reads("Not tracking")

    with Step(d, "a timer runs"):
        d.choose("Project", MOBILE)
        press(d.find(BUTTON, "Start timer"))
        d.find(LABEL, MOBILE)
        d.chip_reads("Tracking")
        (path, body), = d.new_actions(1)
        check(path == "/v1/time/timer/start" and body["project_id"] == "prj-mobile", f"{path} {body}")

    queued = []
    with Step(d, "the service goes away; stop, start and clock out are saved"):
        d.service.admin("POST", "/admin/faults", {"path": "/v1/", "drop": True, "times": 1000000})
        with Step(d, "stop, offline") as one:
            press(d.find(BUTTON, "Stop"))
            d.chip_reads("Offline · 1 saved", at_least_items=1)
            queued.append(("/v1/time/timer/stop", one.before, now()))
        d.find(LABEL, "Start a timer")
        with Step(d, "start, offline") as one:
            d.choose("Project", WEBSITE)
            d.type_into(d.find(TEXT, "What are you working on?"), "Offline work")
            press(d.find(BUTTON, "Start timer"))
            d.chip_reads("Offline · 2 saved", at_least_items=2)
            queued.append(("/v1/time/timer/start", one.before, now()))
        d.find(LABEL, WEBSITE)
        with Step(d, "clock out, offline") as one:
            press(d.find(BUTTON, "Clock out"))
            d.chip_reads("Offline · 3 saved", at_least_items=3)
            queued.append(("/v1/attendance/clock-out", one.before, now()))
        d.find(BUTTON, "Clock in")
        d.find(LABEL, "Start a timer")
        d.no_more_actions()
        away_until = now()

    with Step(d, "the service is back; every saved action arrives once, in order, with its own time"):
        d.service.admin("DELETE", "/admin/faults")
        d.menu("Sync now", by_action=True)
        # Online again. (A pass the program started by itself while the service was away may swallow the
        # user's request; its next pass, within 30 s, sends the work then. Blocks and application
        # summaries that close meanwhile may still wait a pass, so the tooltip is not checked.)
        d.chip_reads("Not tracking", timeout=40)
        arrived = d.new_actions(3)
        for (path, body), (want, before, after) in zip(arrived, queued):
            check(path == want, f"arrival order {[p for p, _ in arrived]}")
            at = instant(body["at"])
            check(before - datetime.timedelta(seconds=1) <= at <= after + datetime.timedelta(seconds=1),
                  f"{path} keeps the time it was made: {at} outside {before}..{after}")
            check(at <= away_until, f"{path} was not re-dated when sent: {at}")
        check(arrived[1][1]["note"] == "Offline work", f"the note travels with the saved start: {arrived[1][1]}")
        d.menu("Sync now")  # a further pass sends nothing twice
        d.chip_reads("Not tracking", "Synced", timeout=40)
        d.no_more_actions()
        state = d.state()
        check(state["timer"]["running"] is None and not state["attendance"]["clocked_in"], f"state {state}")

    sign_out(d, "You can sign in again any time.")


def main():
    program = os.environ["ORVALEN_PROGRAM"]
    devserver = os.environ["ORVALEN_DEVSERVER"]
    folder = tempfile.mkdtemp(prefix="orvalen-a11y-")
    service = Service(devserver, os.path.join(folder, "service"))
    driver = None
    started = time.monotonic()
    try:
        driver = Driver(program, service, os.path.join(folder, "data"))
        working_day(driver)
        keyboard_only(driver)
        service_away(driver)
        hostile_texts(driver)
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
