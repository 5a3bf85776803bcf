"""Drives the shipped program as a user does: its own X server, real input and what the screen shows.

A check starts `Program` (the built kavroroad, unchanged) under a private Xvfb, session bus and home,
moves it only with xdotool (keys and the mouse, as a person would), and judges it by screenshots and by
the process's CPU time. Texts that widgets show (the status bar, menu items, file lists) are read through
the accessibility bus, the way a screen reader reads them: the program offers nothing of its own to tests.

    with Program(kavroroad, [package]) as app:
        app.wait_for_scene()
        app.click_button('Traffic Movement')
        fps = app.frame_rate()

Only Debian's python3 with python3-dbus, Xvfb, xdotool, ImageMagick's import and at-spi2-core are needed.
"""
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import threading
import time
import zlib

import dbus

SCREEN = (1280, 800)

# State bits of the accessibility bus (the lower word of GetState).
STATE_CHECKED = 4
STATE_ENABLED = 8
STATE_FOCUSED = 12
STATE_SELECTED = 23
STATE_SENSITIVE = 24
STATE_SHOWING = 25
STATE_VISIBLE = 30

ATSPI = 'org.a11y.atspi.Accessible'
PROPS = 'org.freedesktop.DBus.Properties'


class CheckFailed(AssertionError):
    pass


def wait_until(condition, timeout, what, interval=0.1):
    """Polls condition() until it gives something true; its value is returned. Time-outs stay generous:
    a loaded machine is slow, and a check never relies on a sleep alone."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except (dbus.DBusException, LookupError, OSError) as e:
            last_error = e
        if time.monotonic() > deadline:
            raise CheckFailed('timed out after %.0f s waiting for %s%s' %
                              (timeout, what, '' if last_error is None else ' (%s)' % last_error))
        time.sleep(interval)


# ---------------------------------------------------------------------------------------------------
# Pictures


class Image:
    """An RGB screenshot: rows of 3 bytes per pixel."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]

    def row(self, y, x0=0, x1=None):
        x1 = self.width if x1 is None else x1
        return self.rgb[(y * self.width + x0) * 3:(y * self.width + x1) * 3]

    def crop(self, rect):
        x, y, w, h = clip(rect, (0, 0, self.width, self.height))
        return Image(w, h, b''.join(self.row(yy, x, x + w) for yy in range(y, y + h)))

    def differing_pixels(self, other, rect=None, tolerance=24):
        """Pixels of rect whose colour moved by more than tolerance in some channel."""
        x, y, w, h = clip(rect or (0, 0, self.width, self.height), (0, 0, self.width, self.height))
        count = 0
        for yy in range(y, y + h):
            a, b = self.row(yy, x, x + w), other.row(yy, x, x + w)
            if a == b:
                continue
            for i in range(0, len(a), 3):
                if (abs(a[i] - b[i]) > tolerance or abs(a[i + 1] - b[i + 1]) > tolerance
                        or abs(a[i + 2] - b[i + 2]) > tolerance):
                    count += 1
        return count

    def count(self, predicate, rect=None):
        x, y, w, h = clip(rect or (0, 0, self.width, self.height), (0, 0, self.width, self.height))
        n = 0
        for yy in range(y, y + h):
            r = self.row(yy, x, x + w)
            for i in range(0, len(r), 3):
                if predicate(r[i], r[i + 1], r[i + 2]):
                    n += 1
        return n

    def bounding_box(self, predicate, rect=None):
        """(x, y, w, h) of the pixels of rect that satisfy predicate, or None."""
        x, y, w, h = clip(rect or (0, 0, self.width, self.height), (0, 0, self.width, self.height))
        left = top = 1 << 30
        right = bottom = -1
        for yy in range(y, y + h):
            r = self.row(yy, x, x + w)
            for i in range(0, len(r), 3):
                if predicate(r[i], r[i + 1], r[i + 2]):
                    xx = x + i // 3
                    left, right = min(left, xx), max(right, xx)
                    top, bottom = min(top, yy), max(bottom, yy)
        return None if right < 0 else (left, top, right - left + 1, bottom - top + 1)

    def save_png(self, path):
        raw = b''.join(b'\0' + self.row(y) for y in range(self.height))

        def chunk(kind, data):
            return (struct.pack('>I', len(data)) + kind + data +
                    struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))

        with open(path, 'wb') as f:
            f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', self.width, self.height, 8, 2,
                                                                      0, 0, 0)) +
                    chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b''))


def clip(rect, bounds):
    x, y, w, h = rect
    bx, by, bw, bh = bounds
    x0, y0 = max(x, bx), max(y, by)
    x1, y1 = min(x + w, bx + bw), min(y + h, by + bh)
    return x0, y0, max(0, x1 - x0), max(0, y1 - y0)


def read_ppm(data):
    """An 8-bit binary PPM (P6)."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            pos = data.index(b'\n', pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b'P6' or int(fields[3]) != 255:
        raise CheckFailed('unexpected screenshot format %r' % fields[:1])
    width, height = int(fields[1]), int(fields[2])
    pos += 1  # the one blank after the header
    return Image(width, height, bytes(data[pos:pos + width * height * 3]))


# ---------------------------------------------------------------------------------------------------
# Accessibility


class Node:
    """One accessible object of the program."""

    def __init__(self, a11y, bus_name, path):
        self.a11y, self.bus_name, self.path = a11y, bus_name, path
        self._object = a11y.bus.get_object(bus_name, path, introspect=False)

    def __repr__(self):
        return '<%s %r>' % (self.role, self.name)

    def _get(self, name):
        return self._object.Get(ATSPI, name, dbus_interface=PROPS)

    @property
    def name(self):
        return str(self._get('Name'))

    @property
    def role(self):
        return str(self._object.GetRoleName(dbus_interface=ATSPI))

    def children(self):
        return [Node(self.a11y, str(b), str(p)) for b, p in self._object.GetChildren(dbus_interface=ATSPI)]

    def states(self):
        low = int(self._object.GetState(dbus_interface=ATSPI)[0])
        return {bit for bit in range(32) if low >> bit & 1}

    @property
    def showing(self):
        return {STATE_SHOWING, STATE_VISIBLE} <= self.states()

    @property
    def enabled(self):
        return STATE_ENABLED in self.states()

    @property
    def checked(self):
        return STATE_CHECKED in self.states()

    def extents(self):
        """(x, y, w, h) on the screen."""
        e = self._object.GetExtents(dbus.UInt32(0), dbus_interface='org.a11y.atspi.Component')
        return tuple(int(v) for v in e)

    def centre(self):
        x, y, w, h = self.extents()
        return x + w // 2, y + h // 2

    def walk(self, depth=0, max_depth=40):
        yield self
        if depth >= max_depth:
            return
        for child in self.children():
            yield from child.walk(depth + 1, max_depth)


class A11y:
    """The accessibility bus of a session, and the program's tree on it. Pop-up windows are on no walk of
    the tree (the toolkit leaves them out of its application's children): a screen reader learns of them
    when they announce that they show, and so does this."""

    def __init__(self, session_address, pid):
        session = dbus.bus.BusConnection(session_address)
        address = session.get_object('org.a11y.Bus', '/org/a11y/bus').GetAddress(dbus_interface='org.a11y.Bus')
        self.bus = dbus.bus.BusConnection(str(address))
        self.pid = pid
        self.shown = []  # (bus name, path) of each object that announced it shows, oldest first
        self._monitor = subprocess.Popen(
            ['dbus-monitor', '--address', str(address),
             "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged'"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        threading.Thread(target=self._hear, daemon=True).start()
        # The program sends only the events some listener asked the registry for.
        self.bus.get_object('org.a11y.atspi.Registry', '/org/a11y/atspi/registry').RegisterEvent(
            'object:state-changed', dbus.Array([], signature='s'), '', dbus_interface='org.a11y.atspi.Registry')

    def _hear(self):
        signal_line = re.compile(r'^signal .* sender=(\S+) .* path=([^;]+);')
        lines = []
        for line in self._monitor.stdout:
            m = signal_line.match(line)
            if m:
                lines = [m.groups()]
            elif lines:
                lines.append(line.strip())
                if lines[1:] == ['string "showing"', 'int32 1']:
                    self.shown.append(lines[0])
                if len(lines) > 2:
                    lines = []

    def close(self):
        if self._monitor.poll() is None:
            self._monitor.terminate()
            self._monitor.wait(10)

    def application(self):
        registry = self.bus.get_object('org.a11y.atspi.Registry', '/org/a11y/atspi/accessible/root')
        for bus_name, path in registry.GetChildren(dbus_interface=ATSPI):
            owner = self.bus.call_blocking('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                                           'GetConnectionUnixProcessID', 's', [str(bus_name)])
            if int(owner) == self.pid:
                return Node(self, str(bus_name), str(path))
        raise LookupError('the program is not on the accessibility bus')

    def find_all(self, role=None, name=None, showing=None, within=None):
        """Every node of the program (or of within) of that role and name (a string or a pattern)."""
        out = []
        for node in (within or self.application()).walk():
            try:
                if role is not None and node.role != role:
                    continue
                if name is not None:
                    n = node.name
                    if not (re.fullmatch(name, n) if isinstance(name, re.Pattern) else n == name):
                        continue
                if showing is not None and node.showing != showing:
                    continue
            except dbus.DBusException:
                continue  # gone while we looked
            out.append(node)
        return out

    def find(self, role=None, name=None, showing=True, within=None):
        found = self.find_all(role, name, showing, within)
        if not found:
            raise LookupError('no %s %r showing' % (role or 'object', name))
        return found[0]

    def find_in_pop_up(self, role=None, name=None):
        """A showing node of that role and name in a pop-up window that is on the screen, the latest first."""
        for bus_name, path in reversed(self.shown):
            try:
                popup = Node(self, bus_name, path)
                if not popup.showing:
                    continue
            except dbus.DBusException:
                continue  # gone since
            found = self.find_all(role, name, True, popup)
            if found:
                return found[0]
        raise LookupError('no %s %r showing in a pop-up' % (role or 'object', name))


# ---------------------------------------------------------------------------------------------------
# The program


def _free_display_pipe():
    read_end, write_end = os.pipe()
    return read_end, write_end


class Program:
    """The built program under its own X server, session bus and home; ended and cleaned up on exit."""

    def __init__(self, executable, args=(), screen=SCREEN, shots=None, name='e2e', window_manager=None):
        self.executable = os.path.abspath(executable)
        self.args = list(args)
        self.screen = screen
        self.name = name
        self.shots = shots
        # A desktop's window manager (the command that starts it), or None for a bare X server.
        self.window_manager = window_manager
        self.process = None
        self._xvfb = self._bus = self._wm = None
        self.home = tempfile.mkdtemp(prefix='kavro-e2e-')
        self.log_path = os.path.join(self.home, 'program.log')
        self.env = None
        self.a11y = None

    # -- life

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, kind, value, tb):
        if kind is not None and self.process is not None:
            try:
                self.save_shot('failure')
            except Exception:
                pass
        self.stop()
        return False

    def start(self):
        home = self.home
        for sub in ('config', 'data', 'tmp', 'runtime', 'cache'):
            os.makedirs(os.path.join(home, sub), mode=0o700, exist_ok=True)
        env = {k: v for k, v in os.environ.items() if not k.startswith(('XDG_', 'DBUS_', 'QT_', 'KAVRO'))}
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, 'config'),
                   XDG_DATA_HOME=os.path.join(home, 'data'), XDG_CACHE_HOME=os.path.join(home, 'cache'),
                   XDG_RUNTIME_DIR=os.path.join(home, 'runtime'), TMPDIR=os.path.join(home, 'tmp'),
                   LC_ALL='C.UTF-8')
        env.pop('DISPLAY', None)
        env.pop('WAYLAND_DISPLAY', None)

        read_end, write_end = os.pipe()
        self._xvfb = subprocess.Popen(
            ['Xvfb', '-displayfd', str(write_end), '-screen', '0', '%dx%dx24' % self.screen, '-nolisten', 'tcp',
             '-noreset'], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        os.close(write_end)
        number = b''
        deadline = time.monotonic() + 30
        while not number.endswith(b'\n'):
            if time.monotonic() > deadline or self._xvfb.poll() is not None:
                raise CheckFailed('Xvfb did not start')
            chunk = os.read(read_end, 16)
            if not chunk:
                raise CheckFailed('Xvfb did not start')
            number += chunk
        os.close(read_end)
        env['DISPLAY'] = ':' + number.decode().strip()
        if self.window_manager:
            self._start_window_manager(env)

        self._bus = subprocess.Popen(['dbus-daemon', '--session', '--nofork', '--nopidfile', '--print-address=1'],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env,
                                     start_new_session=True)
        address = self._bus.stdout.readline().decode().strip()
        if not address:
            raise CheckFailed('the session bus did not start')
        env['DBUS_SESSION_BUS_ADDRESS'] = address
        # What a desktop does when a screen reader runs: the accessibility bus is up and switched on
        # before the program starts, and Qt joins it.
        session = dbus.bus.BusConnection(address)
        session.get_object('org.a11y.Bus', '/org/a11y/bus').GetAddress(dbus_interface='org.a11y.Bus')
        session.get_object('org.a11y.Bus', '/org/a11y/bus').Set(
            'org.a11y.Status', 'IsEnabled', dbus.Boolean(True), dbus_interface=PROPS)
        self.env = env

        self._log = open(self.log_path, 'wb')
        self.process = subprocess.Popen([self.executable] + self.args, env=env, stdout=self._log,
                                        stderr=subprocess.STDOUT, cwd=home)
        self.a11y = A11y(address, self.process.pid)
        wait_until(lambda: self.alive() and self.a11y.application(), 60, 'the program on the accessibility bus')
        self.window = wait_until(lambda: self._main_window(), 60, 'the main window')

    def _start_window_manager(self, env):
        """Starts the window manager on the display and waits until it manages it: an EWMH manager names
        its check window on the root window once it has taken the screen."""
        self._wm = subprocess.Popen(self.window_manager, env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, start_new_session=True)

        def managing():
            if self._wm.poll() is not None:
                raise CheckFailed('the window manager %s ended at its start' % self.window_manager[0])
            root = subprocess.run(['xprop', '-root', '_NET_SUPPORTING_WM_CHECK'], env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
            return 'window id' in root
        wait_until(managing, 60, 'the window manager to take the screen')

    def _main_window(self):
        for node in self.a11y.application().children():
            if node.role == 'frame' and node.showing:
                return node
        return None

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
        for helper in (self._wm, self._bus, self._xvfb):
            if helper is not None and helper.poll() is None:
                # Each helper leads its own process group: the bus takes the accessibility services with it.
                try:
                    os.killpg(helper.pid, signal.SIGTERM)
                    helper.wait(10)
                except (ProcessLookupError, subprocess.TimeoutExpired):
                    try:
                        os.killpg(helper.pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
        if self.a11y is not None:
            self.a11y.close()
        if getattr(self, '_log', None):
            self._log.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def log(self):
        try:
            with open(self.log_path, 'rb') as f:
                return f.read().decode(errors='replace')
        except OSError:
            return ''

    def require_alive(self, what):
        if not self.alive():
            raise CheckFailed('the program ended (exit status %s) %s; its output:\n%s' %
                              (self.process.returncode, what, self.log()[-3000:]))

    def cpu_seconds(self):
        """User and system CPU time of the program so far."""
        with open('/proc/%d/stat' % self.process.pid) as f:
            fields = f.read().rsplit(')', 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')

    def cpu_share(self, seconds):
        """Share of one core the program used over the next seconds."""
        c0, t0 = self.cpu_seconds(), time.monotonic()
        time.sleep(seconds)
        return (self.cpu_seconds() - c0) / (time.monotonic() - t0)

    # -- the screen

    def screenshot(self):
        """The screen as a person sees it. ImageMagick's import takes each window's own picture: a root
        dump alone leaves dialogs black on a server without a window manager."""
        ppm = subprocess.run(['import', '-silent', '-window', 'root', '-depth', '8', 'ppm:-'],
                             env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout
        return read_ppm(ppm)

    def save_shot(self, label, image=None):
        """Keeps a screenshot for a person to look at, when the suite was given a folder for them."""
        if not self.shots:
            return None
        os.makedirs(self.shots, exist_ok=True)
        path = os.path.join(self.shots, '%s-%s.png' % (self.name, label))
        (image or self.screenshot()).save_png(path)
        return path

    def window_titles(self):
        """The titles of the program's windows as the X server holds them: unlike the accessibility bus,
        reading them needs no answer from the program, which answers only between frames."""
        found = subprocess.run(['xdotool', 'search', '--pid', str(self.process.pid), '--name', '.'],
                               env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
        titles = []
        for window in found.split():
            titles.append(subprocess.run(['xdotool', 'getwindowname', window], env=self.env, stdout=subprocess.PIPE,
                                         stderr=subprocess.DEVNULL, text=True).stdout.strip())
        return titles

    def _visible_window(self, title):
        """The X window of the program's shown top-level window of that title, or None."""
        found = subprocess.run(['xdotool', 'search', '--all', '--onlyvisible', '--pid', str(self.process.pid), '--name',
                                '^%s$' % re.escape(title)], env=self.env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True).stdout.split()
        return found[0] if found else None

    def window_shown(self, title):
        return self._visible_window(title) is not None

    def close_button_of(self, title):
        """Where the window manager's close button of the window sits: in its title bar (the frame above the
        window), at the right end, one title bar's height wide."""
        window = self._visible_window(title)
        if window is None:
            raise CheckFailed('no window "%s" on the screen' % title)
        info = subprocess.run(['xwininfo', '-id', window], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True).stdout
        x = int(re.search(r'Absolute upper-left X:\s*(-?\d+)', info).group(1))
        y = int(re.search(r'Absolute upper-left Y:\s*(-?\d+)', info).group(1))
        width = int(re.search(r'Width:\s*(\d+)', info).group(1))
        extents = subprocess.run(['xprop', '-id', window, '_NET_FRAME_EXTENTS'], env=self.env,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
        m = re.search(r'=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)', extents)
        if not m or int(m.group(3)) == 0:
            raise CheckFailed('the window "%s" has no title bar (%s)' % (title, extents.strip()))
        left, right, top = int(m.group(1)), int(m.group(2)), int(m.group(3))
        return x + width + right - top // 2, y - top // 2

    # -- real input

    def xdotool(self, *args):
        subprocess.run(['xdotool'] + [str(a) for a in args], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def move(self, x, y):
        self.xdotool('mousemove', x, y)

    def click(self, x, y, button=1):
        self.xdotool('mousemove', x, y, 'click', button)

    def key(self, *keys):
        self.xdotool('key', '--delay', 60, *keys)

    def key_down(self, key):
        self.xdotool('keydown', key)

    def key_up(self, key):
        self.xdotool('keyup', key)

    def type(self, text):
        self.xdotool('type', '--delay', 40, text)

    # -- widgets, found by what they show

    def find(self, role=None, name=None, timeout=20):
        return wait_until(lambda: self.a11y.find(role, name), timeout, '%s %r' % (role or 'object', name))

    def find_in_pop_up(self, role=None, name=None, timeout=20):
        return wait_until(lambda: self.a11y.find_in_pop_up(role, name), timeout,
                          '%s %r in a pop-up' % (role or 'object', name))

    def button(self, name, timeout=20):
        """A push button or tool button (Qt shows toggles as check boxes) showing that text."""
        cache = self.__dict__.setdefault('_buttons', {})

        def found():
            # A walk of the tree is slow while frames run; a button found once is asked again first.
            if name in cache and cache[name].showing:
                return cache[name]
            for node in self.a11y.find_all(name=name, showing=True):
                if node.role in ('push button', 'check box', 'toggle button', 'radio button'):
                    cache[name] = node
                    return node
            return None
        return wait_until(found, timeout, 'a button %r' % name)

    def click_button(self, name, timeout=20):
        node = self.button(name, timeout)
        wait_until(lambda: node.enabled, timeout, 'the button %r enabled' % name)
        self.click(*node.centre())
        return node

    def status_panels(self):
        """The four panels of the status bar, left to right. Found once: a walk of the window costs a
        round trip per widget, each answered only between the program's frames."""
        panels = getattr(self, '_status_panels', None)
        if panels is None:
            bar = self.status_bar()
            panels = [n for n in bar.children() if n.role == 'label']
            panels.sort(key=lambda n: n.extents()[0])
            self._status_panels = panels
        return panels

    def status_bar(self):
        if getattr(self, '_status_bar', None) is None:
            self._status_bar = self.a11y.find('status bar', within=self.window)
        return self._status_bar

    def status_texts(self):
        return [n.name for n in self.status_panels()]

    def frame_rate(self):
        m = re.match(r'\s*([0-9.]+)\s*fps', self.status_panels()[0].name)
        return float(m.group(1)) if m else None

    def eye_position(self):
        """The eye as the status bar shows it: its z and x, moved by the plan's origin."""
        m = re.search(r'\(\s*(-?[0-9.]+)\s*,\s*(-?[0-9.]+)\s*\)', self.status_panels()[1].name)
        return (float(m.group(1)), float(m.group(2))) if m else None

    def wait_for_scene(self, timeout=90):
        """Until the opened scene's first frames are drawn: the status bar shows the eye. Then the window
        gets the keyboard as a person gives it one: a click (here on the status bar, which does nothing);
        without a window manager no window has it before."""
        where = wait_until(lambda: self.require_alive('while opening') or self.eye_position(), timeout,
                           'the scene to open')
        self.click_status_bar()
        return where

    def click_status_bar(self):
        x, y, w, h = self.status_bar().extents()
        self.click(x + w // 2, y + h // 2)

    def window_extents(self):
        """The main window on the screen; it keeps its place and size."""
        if getattr(self, '_window_extents', None) is None:
            self._window_extents = self.window.extents()
        return self._window_extents

    def view_rect(self):
        """The 3D view on the screen: between the lowest tool bar and the status bar."""
        x, y, w, h = self.window.extents()
        top = y
        for bar in self.a11y.find_all('tool bar', showing=True, within=self.window):
            bx, by, bw, bh = bar.extents()
            top = max(top, by + bh)
        for bar in self.a11y.find_all('menu bar', showing=True, within=self.window):
            bx, by, bw, bh = bar.extents()
            top = max(top, by + bh)
        bottom = self.status_bar().extents()[1]
        return x, top, w, bottom - top
