"""Driving a program through the accessibility tree (AT-SPI) as a screen reader would, and the development
service beside it. Every wait polls with a deadline; nothing sleeps for a fixed time to let things settle."""

import json
import os
import re
import subprocess
import time
import urllib.request

import pyatspi
from gi.repository import Atspi

# Generous for a loaded two-core machine; a passing run never waits this long.
TIMEOUT = float(os.environ.get("ORVALEN_A11Y_TIMEOUT", "20"))


class Failure(AssertionError):
    pass


def until(what, probe, timeout=TIMEOUT, interval=0.05):
    """Calls probe until it returns something true and hands that back; fails with what, and the last
    value seen, after the deadline."""
    end = time.monotonic() + timeout
    last = None
    while True:
        try:
            last = probe()
        except Failure:
            raise
        except Exception as e:  # an object that went away between two calls: look again
            last = e
        if last and not isinstance(last, Exception):
            return last
        if time.monotonic() > end:
            raise Failure(f"timed out waiting for {what} (last seen: {last!r})")
        time.sleep(interval)


def showing(acc):
    try:
        return acc.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def walk(root):
    """Every showing descendant, depth first. Hidden pages and rows are skipped with their children."""
    try:
        children = list(root)
    except Exception:
        return
    for child in children:
        if child is None or not showing(child):
            continue
        yield child
        yield from walk(child)


def matches(acc, role, name):
    try:
        if role is not None and acc.getRole() != role:
            return False
        if name is None:
            return True
        if isinstance(name, re.Pattern):
            return bool(name.fullmatch(acc.name))
        return acc.name == name
    except Exception:
        return False


def find_all(root, role=None, name=None):
    return [a for a in walk(root) if matches(a, role, name)]


def find(root, role=None, name=None, timeout=TIMEOUT):
    """The one showing control of this role and name; waits for it to appear. Two at once is a failure:
    a screen reader user could not tell them apart either."""

    def probe():
        found = find_all(root, role, name)
        if len(found) > 1:
            raise Failure(f"{len(found)} controls {describe(role, name)}")
        return found[0] if found else None

    return until(describe(role, name), probe, timeout)


def gone(root, role=None, name=None, timeout=TIMEOUT):
    until(f"{describe(role, name)} to go", lambda: not find_all(root, role, name), timeout)


def describe(role, name):
    role_name = pyatspi.Atspi.Role(role).value_nick if role is not None else "control"
    return f"{role_name} {name.pattern if isinstance(name, re.Pattern) else name!r}"


def names(root, role=None):
    return [a.name for a in walk(root) if role is None or a.getRole() == role]


def press(acc):
    """The control's own press action, as a screen reader's activate command uses it."""
    action = acc.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "Click", "Toggle"):
            if not action.doAction(i):
                raise Failure(f"{acc.name!r} refused to be pressed")
            return
    raise Failure(f"{acc.name!r} has no press action")


def enabled(acc):
    return acc.getState().contains(pyatspi.STATE_ENABLED)


def focused(acc):
    return acc.getState().contains(pyatspi.STATE_FOCUSED)


def click(acc):
    """A real pointer click in the middle of the control: without a window manager this is what gives
    the window the keyboard."""
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    Atspi.generate_mouse_event(e.x + e.width // 2, e.y + e.height // 2, "b1c")


def focus(acc):
    click(acc)
    until(f"keyboard focus in {acc.name!r}", lambda: focused(acc))


def type_text(text):
    Atspi.generate_keyboard_event(0, text, Atspi.KeySynthType.STRING)


KEYS = {"Return": 0xFF0D, "Down": 0xFF54, "Up": 0xFF52, "Tab": 0xFF09, "Escape": 0xFF1B, "space": 0x0020,
        "BackTab": 0xFE20, "BackSpace": 0xFF08, "Shift_L": 0xFFE1}


def key(name):
    Atspi.generate_keyboard_event(KEYS[name], None, Atspi.KeySynthType.SYM)


def focused_in(root):
    """The control under root that has the keyboard, or None. A field's frame reports the focus of the line
    edit inside it: the innermost one is the control."""
    found = [a for a in walk(root) if focused(a)]
    return found[-1] if found else None


def tab_to(root, role, name, limit=40, key_name="Tab"):
    """Presses Tab until the control of this role and name has the keyboard, as a keyboard user walks the
    window; hands back the names passed on the way."""
    passed = []
    for _ in range(limit):
        now = focused_in(root)
        if now is not None and matches(now, role, name):
            return passed
        before = now
        key(key_name)
        now = until("the keyboard to move on", lambda: (lambda f: f if f is not None and
                                                         (before is None or f != before) else None)(focused_in(root)))
        passed.append(f"{now.getRoleName()} {now.name!r}")
    raise Failure(f"Tab never reached {describe(role, name)}; passed {passed}")


def extents(acc):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def tab_walk(root, reference, limit=80):
    """Presses Tab from the control that has the keyboard until the keyboard is back on it. Hands back each
    stop as (role, name, x, y, width, height), placed relative to `reference` (a control that scrolls
    with the others) as it was at that moment, so places compare however far the page has scrolled."""
    start = until("a control with the keyboard", lambda: focused_in(root))
    stops = []
    now = start
    for _ in range(limit):
        x, y, w, h = extents(now)
        rx, ry, _, _ = extents(reference)
        stops.append((now.getRoleName(), now.name, x - rx, y - ry, w, h))
        before = now
        key("Tab")
        now = until("the keyboard to move on", lambda: (lambda f: f if f is not None and f != before else None)(
            focused_in(root)))
        if now == start:
            return stops
    raise Failure(f"Tab never came back to {start.name!r}; passed {[s[1] for s in stops]}")


def reads_in_order(stops):
    """Each stop lies below the one before it, or beside it to the right in the same row. Hands back the
    first pair that does not, or None."""
    for a, b in zip(stops, stops[1:]):
        _, _, ax, ay, aw, ah = a
        _, _, bx, by, bw, bh = b
        next_row = by >= ay + ah - 2
        same_row = by < ay + ah and ay < by + bh and bx >= ax + aw - 2
        if not (next_row or same_row):
            return a, b
    return None


def ring_drawn(acc):
    """Whether the focus ring is on screen around the control: a light line just inside its left edge,
    where nothing else the theme paints is nearly as light. Read from a grab of the display."""
    x, y, w, h = extents(acc)
    grab = subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8",
                           "ppm:-"], capture_output=True, check=True, timeout=30).stdout
    # "P6", width, height, the largest value, each followed by one blank, then the pixels.
    fields, at = [], 0
    while len(fields) < 4:
        end = at
        while grab[end:end + 1] not in b" \t\n\r":
            end += 1
        fields.append(grab[at:end])
        at = end + 1
    if fields[0] != b"P6" or fields[3] != b"255":
        raise Failure(f"the display grab is not an 8-bit picture: {grab[:20]!r}")
    width, height, pixels = int(fields[1]), int(fields[2]), grab[at:]
    light = 0
    for row in range(height // 3, height * 2 // 3):
        for col in range(3):
            r, g, b = pixels[(row * width + col) * 3:(row * width + col) * 3 + 3]
            light += (max(r, g, b) + min(r, g, b)) / 2 > 200
    return light > height / 6


def text_of(acc):
    t = acc.queryText()
    return t.getText(0, t.characterCount)


def wait_app(name, timeout=TIMEOUT):
    def probe():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == name:
                return app
        return None

    return until(f"application {name!r} on the accessibility bus", probe, timeout)


def dump(root, depth=0, out=None):
    """The showing tree as text, for failure reports."""
    out = [] if out is None else out
    for child in walk_children(root):
        try:
            out.append("  " * depth + f"{child.getRoleName()} {child.name!r}")
        except Exception:
            continue
        dump(child, depth + 1, out)
    return out


def walk_children(root):
    try:
        return [c for c in root if c is not None and showing(c)]
    except Exception:
        return []


class Service:
    """The development tracker service on a free loopback port, with its own data folder."""

    EMAIL = "demo@acme.test"
    PASSWORD = "orvalen-demo"
    ADMIN_TOKEN = "a11y-admin-token"

    def __init__(self, binary, data):
        self.process = subprocess.Popen(
            [binary, "--host", "127.0.0.1", "--port", "0", "--data", data, "--admin-token", self.ADMIN_TOKEN,
             "--timezone", "UTC"],
            stdout=subprocess.PIPE, text=True)
        first = self.process.stdout.readline().strip()
        if not first.startswith("listening on "):
            self.stop()
            raise Failure(f"the service did not start: {first!r}")
        self.url = first[len("listening on "):]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def admin(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.url + path, data=data, method=method)
        request.add_header("Authorization", "Bearer " + self.ADMIN_TOKEN)
        if data is not None:
            request.add_header("Content-Type", "application/json")
        with urllib.request.urlopen(request, timeout=15) as reply:
            return json.loads(reply.read() or b"null")

    def received(self, kind=None):
        entries = self.admin("GET", "/admin/received")
        return [e for e in entries if kind is None or e["kind"] == kind]

    def actions(self):
        """The user's timer and attendance actions as they arrived: (path, body)."""
        return [(e["path"], e["body"]) for e in self.received("action")]

    def state(self):
        return self.admin("GET", "/admin/state?email=" + self.EMAIL.replace("@", "%40"))
