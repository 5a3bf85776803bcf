#!/usr/bin/python3
"""The end-to-end checks of the shipped program, in sessions of one program run each.

    checks.py --program build/apps/kavroroad [--shots DIR] SESSION [CHECK ...]

Each session starts the program once and runs its checks in order; a check that fails is reported and
the next one runs, unless the program has ended. The exit status is 1 when any check failed. With
--shots the screenshots the checks take (and one at a failure) are kept there as PNG files.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time
import traceback

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenes  # noqa: E402
import dbus  # noqa: E402
from kavro_e2e import STATE_FOCUSED, STATE_SELECTED, CheckFailed, Node, Program, wait_until  # noqa: E402

SESSIONS = {}


def check(session):
    def register(function):
        SESSIONS.setdefault(session, []).append(function)
        return function
    return register


def expect(condition, message):
    if not condition:
        raise CheckFailed(message)


IDLE_SHARE = 0.05  # of one core, with nothing animated and no input


def park_pointer(app, extents=None):
    """The pointer goes to the status bar and stays: no input reaches the view from here on. extents, when
    given, are the status bar's, asked before the program got busy."""
    x, y, w, h = extents or app.status_bar().extents()
    app.move(x + w // 2, y + h // 2)


def menu_item(app, menu_key, caption):
    """Opens a menu of the menu bar with Alt and its letter; its item once the menu shows."""
    app.key(menu_key)
    try:
        item = app.find('menu item', caption, timeout=10)
        wait_until(lambda: item.showing, 10, 'the menu open')
        return item
    except CheckFailed:
        raise CheckFailed('%s did not open a menu with "%s"' % (menu_key, caption))


def sleeps(app, what):
    # A program fast asleep reads as no CPU at all: that is a share too, not a reading to wait past.
    wait_until(lambda: app.cpu_share(2.0) < IDLE_SHARE, 30, 'the program to sleep %s' % what, interval=0)


def view_centre(app):
    x, y, w, h = app.view_rect()
    return x + w // 2, y + h // 2


def yellow(r, g, b):
    return r > 170 and g > 170 and b < 90


# ---------------------------------------------------------------------------------------------------
# Frames that run by themselves


@check('frames')
def idle_program_sleeps(app):
    park_pointer(app)
    try:
        sleeps(app, 'before anything moves')
    except CheckFailed:
        raise CheckFailed('with nothing animated and no input the program uses %.0f %% of a core' %
                          (100 * app.cpu_share(2.0)))


@check('frames')
def traffic_moves_without_input(app):
    app.click_button('Traffic Movement')
    park_pointer(app)
    x, y, w, h = app.view_rect()
    ground = (x, y + h // 3, w, h - h // 3)  # below the sky: the roads and the crossing
    time.sleep(1.0)
    first = app.screenshot()
    rates = []
    for _ in range(5):
        time.sleep(1.0)
        rates.append(app.frame_rate())
    last = app.screenshot()
    app.save_shot('traffic-first', first)
    app.save_shot('traffic-last', last)
    # How fast is the benchmarks' question (a loaded machine draws slowly); here, that frames come at all.
    print('  frame rates with the traffic moving: %s fps' % rates, flush=True)
    expect(any(r is not None and r > 0 for r in rates),
           'no frame rate shown with the traffic moving and no input (readings %s)' % rates)
    # The cars enter far off, at the crossing: give them time to come near, with no input still.
    if first.differing_pixels(last, ground) <= 50:
        try:
            wait_until(lambda: first.differing_pixels(app.screenshot(), ground) > 50, 40, 'the cars to move')
        except CheckFailed:
            raise CheckFailed('the road area did not change in 45 s of moving traffic (%d pixels)' %
                              first.differing_pixels(app.screenshot(), ground))


@check('frames')
def traffic_off_program_sleeps_again(app):
    button = app.button('Traffic Movement')
    if button.checked:
        app.click(*button.centre())
    park_pointer(app)
    try:
        sleeps(app, 'once the traffic stopped')
    except CheckFailed:
        raise CheckFailed('with the traffic stopped the program still uses %.0f %% of a core' %
                          (100 * app.cpu_share(2.0)))


@check('frames')
def fly_about_with_a_key_held_moves_the_eye(app):
    # Up sets the flying speed; the flight itself goes on while a mouse button is held in the view.
    app.click_button('Fly About')
    app.move(*view_centre(app))
    before = app.eye_position()
    app.key_down('Up')
    time.sleep(0.6)
    app.key_up('Up')
    app.xdotool('mousedown', 1)
    time.sleep(1.5)
    app.xdotool('mouseup', 1)
    time.sleep(1.0)
    after = app.eye_position()
    expect(after is not None and after != before,
           'Fly About with Up held left the eye at %s (was %s)' % (after, before))


@check('frames')
def the_speed_line_is_legible_text(app):
    """The speed line, yellow in the view's top left corner while flying, is text: glyphs cover a part of
    its box, not all of it."""
    if not app.button('Fly About').checked:
        app.click_button('Fly About')
    app.move(*view_centre(app))
    x, y, w, h = app.view_rect()
    corner = (x, y, 320, 60)
    app.key('Up')
    shot = wait_until(lambda: (lambda s: s if s.bounding_box(yellow, corner) else None)(app.screenshot()), 10,
                      'the speed line in the view after Up in Fly About', interval=0.2)
    app.save_shot('fly-speed-line', shot)
    box = shot.bounding_box(yellow, corner)
    coverage = shot.count(yellow, box) / float(box[2] * box[3])
    expect(0.10 <= coverage <= 0.70,
           'the speed line is not legible text: it covers %.0f %% of its %dx%d box' %
           (100 * coverage, box[2], box[3]))
    app.key('Down')


@check('frames')
def drive_on_road_advances_without_input(app):
    app.click_button('Drive On Road')
    dialog = app.find('dialog', 'Driver Instructions')
    ok = app.a11y.find('push button', 'OK', within=dialog)
    app.click(*ok.centre())
    park_pointer(app)
    wait_until(lambda: app.eye_position(), 20, 'the eye position while driving')
    time.sleep(1.0)
    first = app.eye_position()
    time.sleep(2.0)
    second = app.eye_position()
    expect(first != second, 'the car stood still for 2 s of driving without input at %s' % (second,))
    app.click_button('Look About')


# ---------------------------------------------------------------------------------------------------
# Clicks in the view


OVERLAYS = ['Compass', 'Cockpit', 'Dashboard', 'Position Map', 'Rotate Position Map', 'Show Date and Time']


def safe_view_point(app):
    """A point of the view away from the Visual Options window (which stands at its top left)."""
    x, y, w, h = app.view_rect()
    return x + w * 3 // 4, y + h * 3 // 4


def visual_options_shown(app):
    # A window of its own beside the main one; Qt gives a plain top-level widget no role of its own.
    return [n for n in app.a11y.application().children() if n.name == 'Visual Options' and n.showing]


def visual_options(app):
    return wait_until(lambda: visual_options_shown(app), 20, 'the Visual Options window')[0]


@check('clicks')
def each_overlay_then_a_click_in_the_view(app):
    app.click_button('Visual Options')
    window = visual_options(app)
    for name in OVERLAYS:
        item = app.a11y.find('list item', name, within=window)
        ix, iy, iw, ih = item.extents()
        if not item.checked:
            app.click(ix + 8, iy + ih // 2)  # the check box of the item
            wait_until(lambda: item.checked, 10, 'the switch %r on' % name)
        app.click(*safe_view_point(app))
        time.sleep(1.0)
        app.save_shot('overlay-%s' % name.replace(' ', '-'))
        app.require_alive('after %s on and a click in the view' % name)
        app.click(ix + 8, iy + ih // 2)
        wait_until(lambda: not item.checked, 10, 'the switch %r off' % name)


@check('clicks')
def closing_visual_options_releases_its_button(app):
    button = app.button('Visual Options')
    if not button.checked:
        app.click(*button.centre())
    window = visual_options(app)
    close = app.a11y.find('push button', 'Close', within=window)
    app.click(*close.centre())
    wait_until(lambda: not visual_options_shown(app), 10, 'the Visual Options window to close')
    time.sleep(0.5)
    expect(not app.button('Visual Options').checked, 'the "Visual Options" button stayed down after Close')


@check('clicks')
def right_click_opens_the_pop_up_menu(app):
    before = app.screenshot()
    app.click(*safe_view_point(app), button=3)
    try:
        item = app.find_in_pop_up('menu item', 'Distance Between', timeout=10)
    except CheckFailed:
        raise CheckFailed('a right click in the view opened no pop-up menu with "Distance Between"')
    after = app.screenshot()
    app.save_shot('pop-up-menu', after)
    x, y, w, h = item.extents()
    expect(before.differing_pixels(after, (x, y, w, h)) > 20, 'the pop-up menu is not on the screen')
    app.key('Escape')


# ---------------------------------------------------------------------------------------------------
# Commands: the File menu, the tool bars and the keyboard


@check('commands')
def file_open_lists_the_scene_files_of_the_folder(app):
    item = menu_item(app, 'alt+f', 'Open...')
    app.click(*item.centre())
    dialog = app.find('dialog', re.compile('Open.*'))
    app.save_shot('file-open')
    try:
        wait_until(lambda: [n for n in app.a11y.find_all(name='KavroDemo.rd', within=dialog, showing=True)
                            if n.role in ('list item', 'table cell', 'tree item')],
                   15, 'KavroDemo.rd in the file list')
    finally:
        app.key('Escape')
        wait_until(lambda: not app.a11y.find_all('dialog', re.compile('Open.*'), showing=True), 10,
                   'the open dialog to close')
        # Without a window manager the X server hands the keyboard of a closed dialog to the root window,
        # not back to the main window as a desktop does: a person clicks the window again.
        app.click_status_bar()


# Every command of the shown tool bars, with the menu item that offers it to the keyboard.
TOOL_BAR_COMMANDS = [
    ('Open', 'File', 'Open...'),
    ('Look About', 'Camera', 'Look About'),
    ('Move In and Out', 'Camera', 'Move In And Out'),
    ('Panning', 'Camera', 'Panning'),
    ('Fly About', 'Camera', 'Flying'),
    ('Spin About', 'Camera', 'Spin About'),
    ('Satellite', 'Camera', 'Satellite'),
    ('Pedestrian', 'Camera', 'Pedestrian'),
    ('Drive On Road', 'Camera', 'Drive On Road'),
    ('Fly Flight Path', 'Camera', 'Fly Flight Path'),
    ('Pause/Continue Driving', 'Camera', 'Pause'),
    ('Visual Options', 'Options', 'Visual Options...'),
    ('Traffic Movement', 'Options', 'Start/Stop Traffic Movement'),
    ('Environment Movement', 'Options', 'Environment Movement'),
    ('2D', 'Options', 'Orthographic View'),
    ('Edit/Run Scripts', 'Options', 'Edit/Run Scripts...'),
    ('Edit Traffic Generators', 'Options', 'Edit Traffic Generators...'),
    ('Run Traffic Simulation', 'Options', 'Run Traffic Simulation'),
    ('Reset Traffic Simulation', 'Options', 'Reset Traffic Simulation'),
]


def inside(rect, outer):
    x, y, w, h = rect
    ox, oy, ow, oh = outer
    return w > 0 and h > 0 and x >= ox and y >= oy and x + w <= ox + ow and y + h <= oy + oh


@check('commands')
def every_tool_bar_command_is_on_screen_at_the_default_size(app):
    window = app.window.extents()
    expect(window[2:] == (1024, 720), 'the window is %dx%d, not 1024 x 720' % window[2:])
    app.save_shot('tool-bars')
    shown = set()
    for node in app.a11y.find_all(within=app.window, showing=True):
        if node.role in ('push button', 'check box', 'toggle button') and inside(node.extents(), window):
            shown.add(node.name)
        if node.role == 'combo box' and inside(node.extents(), window):
            shown.add('the before/after selector')
    missing = [c for c, _, _ in TOOL_BAR_COMMANDS if c not in shown]
    missing += [] if 'the before/after selector' in shown else ['the before/after selector']
    expect(not missing, 'not on the screen at 1024 x 720: %s' % ', '.join(missing))


@check('commands')
def every_tool_bar_command_has_a_menu_item(app):
    missing = []
    menus = {}
    for node in app.a11y.find_all('menu item', within=app.window):
        menus.setdefault(node.name, []).append(node)
    bar = app.a11y.find('menu bar', within=app.window)
    titles = {n.name: n for n in bar.children() if n.showing}
    for command, menu, caption in TOOL_BAR_COMMANDS:
        if menu not in titles:
            missing.append('%s (no menu %s)' % (command, menu))
            continue
        items = app.a11y.find_all('menu item', caption, within=titles[menu])
        if not items:
            missing.append('%s (%s > %s)' % (command, menu, caption))
    expect(not missing, 'tool-bar commands without a menu item: %s' % ', '.join(missing))


@check('commands')
def the_keyboard_reaches_a_tool_bar_command(app):
    """Alt+O opens the Options menu, P (the marked letter of "Edit/Run Scripts...") runs the command."""
    menu_item(app, 'alt+o', 'Edit/Run Scripts...')
    app.key('p')
    dialog = app.find('dialog', 'Script List Editor')
    app.save_shot('scripts-by-keyboard')
    app.key('Escape')
    wait_until(lambda: not app.a11y.find_all('dialog', 'Script List Editor', showing=True), 10,
               'the script list to close')


@check('commands')
def a_marked_letter_of_the_options_menu_runs_its_command(app):
    """The Options menu's captions keep the letters they are given: R, which "Run Traffic Simulation",
    "Recast Shadows" and "Reload Textures" all mark, moves the highlight to the first of them, and Enter
    runs it."""
    menu_item(app, 'alt+o', 'Run Traffic Simulation')
    app.key('r')
    app.key('Return')
    try:
        dialog = app.find('dialog', 'Running Traffic Simulation', timeout=10)
    except CheckFailed:
        app.key('Escape')
        raise CheckFailed('Options, R and Enter did not run "Run Traffic Simulation"')
    app.click(*app.a11y.find('push button', 'Done', within=dialog).centre())
    wait_until(lambda: not app.a11y.find_all('dialog', 'Running Traffic Simulation', showing=True), 10,
               'the traffic run dialog to close')


@check('commands')
def the_help_tool_bar_offers_no_help(app):
    """There is no help file: shown from Options > Toolbars, the Help tool bar's buttons are disabled."""
    item = menu_item(app, 'alt+o', 'Toolbars')
    app.click(*item.centre())
    help_item = app.find_in_pop_up('menu item', 'Help')
    app.click(*help_item.centre())
    try:
        for name in ('Inquiry', 'Help'):
            button = app.button(name)
            expect(not button.enabled, 'the Help tool bar\'s "%s" button is enabled' % name)
    finally:
        item = menu_item(app, 'alt+o', 'Toolbars')
        app.click(*item.centre())
        app.click(*app.find_in_pop_up('menu item', 'Help').centre())


@check('commands')
def a_scene_that_failed_to_open_is_not_offered_again(app):
    """File > Open of a file that is no scene: the message names it, and File > Reopen does not list it."""
    broken = os.path.join(app.home, 'Broken Scene.rd')
    with open(broken, 'wb') as f:
        f.write(b'this is no scene\n')
    item = menu_item(app, 'alt+f', 'Open...')
    app.click(*item.centre())
    app.find('dialog', re.compile('Open.*'))
    time.sleep(0.5)
    app.type(broken)
    app.key('Return')
    message = wait_until(lambda: [n for n in app.a11y.application().children()
                                  if ('dialog' in n.role or 'alert' in n.role) and n.showing and
                                  any('Broken Scene.rd' in l.name for l in n.walk() if l.role == 'label')],
                         60, 'the message that the scene could not be opened')[0]
    app.save_shot('open-failed')
    app.click(*app.a11y.find('push button', 'OK', within=message).centre())
    wait_until(lambda: not [n for n in app.a11y.application().children()
                            if ('dialog' in n.role or 'alert' in n.role) and n.showing], 10, 'the message to close')
    app.click_status_bar()
    reopen = menu_item(app, 'alt+f', 'Reopen')
    app.click(*reopen.centre())
    time.sleep(1.0)
    # The sub-menu is a pop-up window of its own: its items are found as it announces that it shows.
    offered = []
    for bus_name, path in app.a11y.shown:
        try:
            popup = Node(app.a11y, bus_name, path)
            if popup.showing:
                offered += [n.name for n in app.a11y.find_all('menu item', showing=True, within=popup)]
        except dbus.DBusException:
            pass
    app.save_shot('reopen')
    app.key('Escape')
    app.key('Escape')
    expect(any('KavroDemo.zip' in name for name in offered),
           'File > Reopen does not offer the package that opened: %s' % offered)
    expect(not any('Broken Scene' in name for name in offered),
           'File > Reopen offers the scene that failed to open: %s' % offered)


# ---------------------------------------------------------------------------------------------------
# A script run


def message_box(app, shot):
    """The corner message in a screenshot: a box of its colour and size, 50 pixels into the view from its
    left edge and from the bars above it (the script's tool bar), or None. Found from the picture: a walk
    of the tree for the view's place takes seconds while the script's frames run."""
    x, y, w, h = app.window_extents()
    mw, mh = scenes.MESSAGE_SIZE
    box = shot.bounding_box(magenta, (x, y, 50 + mw + 100, 150 + mh + 100))
    if box is None or box[0] != x + 50 or abs(box[2] - mw) > 2 or abs(box[3] - mh) > 2:
        return None
    if not y + 50 <= box[1] <= y + 150 or shot.count(magenta, box) < 0.8 * mw * mh:
        return None
    return box


def magenta(r, g, b):
    return r > 200 and g < 60 and b > 200


def play_script(app):
    """Runs the scene's one script from the script list and waits for its end, watching the view's top
    left corner for its message meanwhile. Played once per session; the checks judge what it saw."""
    if not hasattr(app, 'script_run'):
        try:
            app.script_run = _play_script(app)
        except CheckFailed as e:
            app.script_run = e
    if isinstance(app.script_run, CheckFailed):
        raise app.script_run
    return app.script_run


def _play_script(app):
    def watch(shot):
        return message_box(app, shot) is not None
    run = run_script(app, None, scenes.SCRIPT_END, watch=watch, watch_while=corner_message_shown(app))
    app.save_shot('script-message' if run['watched'] else 'script-no-message', run['watched'])
    app.save_shot('script-end')
    return {'start': run['start'], 'end': run['end'], 'message': run['watched'], 'watching': run['watching']}


def corner_message_shown(app):
    """A test of whether the script's corner message is on the screen, told by the message's own window:
    the toolkit announces on the accessibility bus when a text box over the view shows, and the box then
    answers whether it still does. Only boxes that show from now on count."""
    mark = len(app.a11y.shown)
    found = []

    def shown():
        if not found:
            for bus_name, path in list(app.a11y.shown[mark:]):
                try:
                    node = Node(app.a11y, bus_name, path)
                    if node.role == 'text' and node.showing:
                        found.append(node)
                        break
                except dbus.DBusException:
                    continue
        try:
            return bool(found) and found[0].showing
        except dbus.DBusException:
            return False
    return shown


SCRIPT_CLOCK = re.compile(r'\[Script (\d+) Min ([0-9.]+) Sec\]')


def script_clock(app):
    """The script time the window title shows while a script plays, or None."""
    for title in app.window_titles():
        m = SCRIPT_CLOCK.search(title)
        if m:
            return int(m.group(1)) * 60 + float(m.group(2))
    return None


def run_script(app, name, length, watch=None, watch_while=None, label=None):
    """Runs a script of the scene from the script list (the one named, or the first) and waits for it to
    end by itself: its own tool bar gives way to the movement one again. Meanwhile, once watch_while()
    says that what watch looks for is on the screen, watch(shot) sees screenshots until it accepts one or
    watch_while() says it is gone; with a label a screenshot is kept every 5 s of the script's clock. Gives the eye before and after, the shot
    watch accepted, the latest script time the title showed while it played, the seconds from "Run" to its
    end, and how the watching went."""
    start = app.eye_position()
    # Asked directly from here on: a walk of the tree takes seconds while frames run.
    look_about = app.button('Look About')
    app.click_button('Edit/Run Scripts')
    dialog = app.find('dialog', 'Script List Editor')
    if name is not None:
        item = app.a11y.find('list item', name, within=dialog)
        app.click(*item.centre())
        wait_until(lambda: STATE_SELECTED in item.states(), 10, 'the script "%s" selected' % name)
    run = app.a11y.find('push button', 'Run', within=dialog)
    wait_until(lambda: run.enabled, 10, '"Run" enabled for the script')
    # Asked now: the script's first frames can keep the program from answering for a while.
    status_bar = app.status_bar().extents()
    app.click(*run.centre())
    clicked = time.monotonic()
    park_pointer(app, status_bar)

    def movement_bar():
        app.require_alive('during the script')
        return look_about.showing
    # While a script plays, its own tool bar stands in place of the movement one.
    wait_until(lambda: script_clock(app) is not None or not movement_bar() or app.eye_position() != start, 10,
               'the script to start')
    # Counted from the start seen, not the click: on a loaded machine the script may start seconds after
    # the click, and its clock only then begins.
    watched = None
    started = time.monotonic()
    shots = 0
    if watch is not None:
        # However slow the machine, the wait for what the script shows lasts as long as the script might.
        try:
            wait_until(lambda: app.require_alive('during the script') or watch_while(), length + 60,
                       'what the script shows', interval=0.05)
        except CheckFailed:
            pass
        while watched is None and watch_while():
            shot = app.screenshot()
            shots += 1
            if watch(shot):
                watched = shot
    clocks = [None]

    def ended():
        clock = script_clock(app)
        if clock is not None:
            if label and int(clock // 5) != int((clocks[-1] or -5) // 5):
                app.save_shot('%s-%02.0f' % (label, clock))
            clocks.append(clock)
            # Still playing: the tool bars are asked only once the title says it ended, since while the
            # program draws, each question to the accessibility bus waits for a frame.
            return False
        return movement_bar()
    # The script's clock runs by the wall clock however slow the frames: a loaded machine only adds the
    # start and the last frame.
    wait_until(ended, length + 30, 'the script to end by itself (the movement tool bar back)',
               interval=0.2 if label is None else 0.5)
    return {'start': start, 'end': app.eye_position(), 'watched': watched, 'clock': clocks[-1],
            'seconds': time.monotonic() - clicked,
            'watching': '%d screenshots while it showed, from %.1f s after "Run"' % (shots, started - clicked)}


@check('script')
def a_script_plays_to_its_end_and_moves_the_camera(app):
    run = play_script(app)
    start, end = run['start'], run['end']
    expect(end is not None and end != start,
           'the script did not move the camera (eye at %s, was %s)' % (end, start))
    ex, _, ez = scenes.CROSSING_EYE
    expect(abs(end[0] - ez) < 1 and abs(end[1] - ex) < 1,
           'the script left the eye at %s, not at the camera position (%g, %g)' % (end, ex, ez))


@check('script')
def the_script_shows_its_corner_message(app):
    run = play_script(app)
    expect(run['message'] is not None,
           'the script\'s corner message never showed in the view\'s top left corner (%s)' % run['watching'])


# ---------------------------------------------------------------------------------------------------
# The showcase's scripts


def play_showcase_script(app, name):
    """Plays a script of the showcase through and checks that it ran to its last action by itself."""
    length = scenes.showcase_scripts()[name]
    label = re.sub(r'[^a-z]+', '-', name.lower())
    run = run_script(app, name, length, label=label)
    app.save_shot('%s-end' % label)
    print('  "%s" ended by itself %.1f s after "Run" (its last action at %g s)' % (name, run['seconds'], length),
          flush=True)
    # Its clock, which runs by the wall clock, cannot pass its last action sooner than that after "Run".
    expect(run['seconds'] >= length,
           'the script "%s" ended %.1f s after "Run", before its last action at %g s (its clock last seen at %s)'
           % (name, run['seconds'], length, run['clock']))
    return run


@check('showcase')
def reload_textures_with_cars_on_the_roads(app):
    """Options > Reload Textures makes the roads' lanes and the crossing again while cars drive on them,
    with the traffic moving and with the cars "Run Traffic Simulation" left: the program runs on, and
    "Reset Traffic Simulation" then empties the traffic."""
    def choose(caption):
        # By the mouse: the keyboard may still be with a window the checks before left open.
        bar = app.a11y.find('menu bar', within=app.window)
        app.click(*app.a11y.find(name='Options', within=bar).centre())
        item = app.find('menu item', caption, timeout=10)
        wait_until(lambda: item.showing, 10, 'the Options menu open')
        app.click(*item.centre())

    if not app.button('Traffic Movement').checked:
        app.click_button('Traffic Movement')
    park_pointer(app)
    time.sleep(25)  # the cars reach the crossing and the road works
    choose('Reload Textures')
    time.sleep(5)
    app.save_shot('reloaded-with-traffic')
    app.require_alive('after Reload Textures with the traffic moving')
    wait_until(lambda: (app.frame_rate() or 0) > 0, 20, 'frames after the reload')
    app.click_button('Traffic Movement')
    choose('Run Traffic Simulation')
    dialog = app.find('dialog', 'Running Traffic Simulation')
    time.sleep(3)
    app.click(*app.a11y.find('push button', 'Done', within=dialog).centre())
    wait_until(lambda: not app.a11y.find_all('dialog', 'Running Traffic Simulation', showing=True), 10,
               'the simulation dialog to close')
    choose('Reload Textures')
    time.sleep(3)
    app.require_alive('after Reload Textures with the cars of the simulation')
    choose('Reset Traffic Simulation')
    time.sleep(3)
    app.save_shot('reset-after-reload')
    app.require_alive('after Reset Traffic Simulation')


@check('showcase')
def the_fly_over_tour_plays_to_its_end_on_the_crossing(app):
    run = play_showcase_script(app, 'Fly-over tour')
    # The status bar shows the eye's z and x; the showcase's plan has no offset.
    x, _, z = scenes.showcase_camera('Crossing')
    end = run['end']
    expect(end is not None and abs(end[0] - z) < 1 and abs(end[1] - x) < 1,
           'the tour ended with the eye at %s, not at the crossing (%g, %g)' % (end, z, x))


@check('showcase')
def the_dusk_drive_plays_to_its_end(app):
    run = play_showcase_script(app, 'Dusk drive')
    # It ends on the Valley Road, a few hundred metres east of the start place, whatever the checks before
    # it left behind (a traffic simulation among them).
    x, z = scenes.showcase_start()
    end = run['end']
    expect(end is not None and abs(end[0] - z) < 10 and end[1] > x + 200,
           'the drive ended with the eye at %s, not on the Valley Road east of (%g, %g)' % (end, z, x))


# ---------------------------------------------------------------------------------------------------
# The keyboard stays with the view: after each mode's dialog, after a click on a tool bar


def speed_shown(app):
    """The speed that the status bar's last panel shows while driving or flying, or None."""
    m = re.search(r'Speed (\d+) km/h', app.status_panels()[3].name)
    return int(m.group(1)) if m else None


def close_dialog(app, title, press):
    dialog = app.find('dialog', title)
    button = app.a11y.find('push button', press, within=dialog)
    wait_until(lambda: button.enabled, 10, '"%s" enabled in "%s"' % (press, title))
    app.click(*button.centre())
    wait_until(lambda: not app.a11y.find_all('dialog', title, showing=True), 10, '"%s" to close' % title)


def camera_key_moves_the_eye(app):
    """Presses the digit of the camera position the eye is farther from: the eye goes there. Gives what
    went wrong, or None."""
    eye = wait_until(lambda: app.eye_position(), 10, 'the eye in the status bar')
    # The status bar shows the eye's z and x.
    far = max(range(len(scenes.KEY_CAMERAS)), key=lambda i: abs(scenes.KEY_CAMERAS[i][1][2] - eye[0]) +
              abs(scenes.KEY_CAMERAS[i][1][0] - eye[1]))
    x, _, z = scenes.KEY_CAMERAS[far][1]
    app.key(str(far + 1))
    try:
        wait_until(lambda: (lambda e: e and abs(e[0] - z) < 1 and abs(e[1] - x) < 1)(app.eye_position()), 10,
                   'the eye at camera position %d' % (far + 1))
    except CheckFailed:
        return 'the key %d left the eye at %s, not at (%g, %g)' % (far + 1, app.eye_position(), z, x)
    return None


def walking_moves_the_eye(app):
    before = wait_until(lambda: app.eye_position(), 10, 'the eye in the status bar')
    for _ in range(20):
        app.key('Up')
    try:
        # 20 steps of 0.1 m: the status bar shows whole metres.
        wait_until(lambda: (lambda e: e and abs(e[0] - before[0]) + abs(e[1] - before[1]) >= 1)(
            app.eye_position()), 10, 'the pedestrian to walk')
    except CheckFailed:
        return '20 presses of Up walked the pedestrian from %s to %s' % (before, app.eye_position())
    return None


def up_raises_the_speed(app):
    before = wait_until(lambda: speed_shown(app), 20, 'the speed in the status bar')
    for _ in range(4):
        app.key('Up')
    try:
        wait_until(lambda: (speed_shown(app) or 0) >= before + 20, 10, 'the speed up by 20 km/h')
    except CheckFailed:
        return '4 presses of Up left the speed at %s km/h (was %d)' % (speed_shown(app), before)
    return None


def add_a_flight_path(app):
    """Composes a sequence of the one flight path, as a user does: a double click on it in the list."""
    dialog = app.find('dialog', 'Auto Pilot')
    item = app.find('list item', scenes.KEY_FLIGHT_PATH)
    x, y = item.centre()
    app.xdotool('mousemove', x, y, 'click', '--repeat', 2, '--delay', 80, 1)
    ok = app.a11y.find('push button', 'OK', within=dialog)
    wait_until(lambda: ok.enabled, 10, 'a flight path in the sequence ("OK" enabled)')


# Each mode's button, its dialog, what its keys do once the dialog is accepted, and what readies the
# dialog for OK.
MODE_DIALOGS = [
    ('Pedestrian', 'Pedestrian Instructions', walking_moves_the_eye, None),
    ('Drive On Road', 'Driver Instructions', up_raises_the_speed, None),
    ('Fly Flight Path', 'Auto Pilot', up_raises_the_speed, add_a_flight_path),
]


@check('keys')
def keys_reach_the_view_after_each_mode_dialog(app):
    """After each mode's dialog closes, with OK or Cancel, the arrows and digits act on the view at once:
    no click gives it the keyboard back."""
    problems = []
    for button, title, keys_act, ready in MODE_DIALOGS:
        for press in ('OK', 'Cancel'):
            app.click_button(button)
            app.find('dialog', title)
            if ready and press == 'OK':
                ready(app)
            close_dialog(app, title, press)
            park_pointer(app)
            problem = keys_act(app) if press == 'OK' else camera_key_moves_the_eye(app)
            if problem:
                app.save_shot('keys-after-%s-%s' % (button.replace(' ', '-'), press))
                problems.append('after "%s" closed with %s: %s' % (title, press, problem))
            if press == 'OK':
                app.click_button('Look About')
                park_pointer(app)
                problem = camera_key_moves_the_eye(app)
                if problem:
                    problems.append('after "%s" closed with OK and a click on "Look About": %s' % (title, problem))
    expect(not problems, '; '.join(problems))


@check('keys')
def a_tool_bar_click_gives_the_keys_back_to_the_view(app):
    """The before/after selector takes the keys while it is clicked; a tool-bar button gives them back."""
    selector = app.a11y.find('combo box', within=app.window)
    app.click(*selector.centre())
    time.sleep(1.0)
    app.key('Escape')
    app.click_button('Look About')
    park_pointer(app)
    problem = camera_key_moves_the_eye(app)
    expect(problem is None, 'after the selector and a click on "Look About": %s' % problem)


@check('keys')
def keys_reach_the_view_after_a_menu_command(app):
    """A command chosen from a menu by its letter leaves the keys with the view, not with the menu bar:
    Options, V shows the Visual Options window and, once more, hides it."""
    problems = []
    for state in ('on', 'off'):
        menu_item(app, 'alt+o', 'Visual Options...')
        app.key('v')
        park_pointer(app)
        problem = camera_key_moves_the_eye(app)
        if problem:
            problems.append('after Options > Visual Options (%s) by its letter: %s' % (state, problem))
        # Left with the menu bar, the keys reach the view only by way of it, and Alt with a letter can be lost.
        if any(n.role == 'menu bar' and STATE_FOCUSED in n.states() for n in app.window.walk()):
            problems.append('after Options > Visual Options (%s) the menu bar keeps the keyboard' % state)
    expect(not problems, '; '.join(problems))


@check('keys')
def ctrl_shift_and_a_digit_pick_a_variant(app):
    """Ctrl and Shift held, a digit of the keyboard's top row and both let go: the selector shows that
    variant. A US keyboard sends Shift and 2 as "@": the key, not its character, counts."""
    selector = app.a11y.find('combo box', within=app.window)
    problems = []
    for digit, name in ((2, 'Before'), (3, 'After'), (1, 'Now')):
        app.key('ctrl+shift+%d' % digit)
        try:
            wait_until(lambda: selector.name == name, 10, 'the selector to show "%s"' % name)
        except CheckFailed:
            problems.append('Ctrl+Shift+%d left the selector at "%s", not "%s"' % (digit, selector.name, name))
    app.save_shot('variant-by-keys')
    expect(not problems, '; '.join(problems))


@check('keys')
def the_auto_pilot_shows_every_column(app):
    """The sequence grid of the Auto Pilot shows all six columns within its frame."""
    app.click_button('Fly Flight Path')
    try:
        add_a_flight_path(app)
        dialog = app.find('dialog', 'Auto Pilot')
        table = app.a11y.find('table', within=dialog)
        headers = [n for n in table.walk() if n.role == 'column header' and n.name]
        app.save_shot('auto-pilot')
        expect([h.name for h in headers] == ['Flightpaths', 'Start', 'Finish', 'Speed', 'Height', 'Roll'],
               'the grid\'s columns are %s' % [h.name for h in headers])
        hidden = [h.name for h in headers if not inside(h.extents(), table.extents())]
        expect(not hidden, 'columns beyond the grid\'s edge: %s' % ', '.join(hidden))
    finally:
        close_dialog(app, 'Auto Pilot', 'Cancel')


@check('keys')
def closing_the_2d_window_by_its_title_bar_releases_2d(app):
    if not app.window_manager:
        print('  (no window manager: the window has no title bar to close it by)')
        return
    app.click_button('2D')
    wait_until(lambda: 'Orthographic View' in app.window_titles(), 20, 'the "Orthographic View" window')
    app.click(*app.close_button_of('Orthographic View'))
    wait_until(lambda: 'Orthographic View' not in app.window_titles() or not app.window_shown('Orthographic View'),
               10, 'the "Orthographic View" window to close')
    time.sleep(0.5)
    expect(not app.button('2D').checked, '"2D" stayed down after its window was closed by its title bar')


# ---------------------------------------------------------------------------------------------------
# Failures the user is told about


@check('failures')
def a_package_that_is_no_zip_is_reported(app):
    dialogs = wait_until(lambda: [n for n in app.a11y.application().children()
                                  if ('dialog' in n.role or 'alert' in n.role) and n.showing], 60, 'a message')
    texts = ' '.join(n.name for d in dialogs for n in d.walk() if n.role == 'label')
    app.save_shot('not-a-zip')
    expect('NotAZip.zip' in texts, 'the message does not name the package: %r' % texts)


@check('refusals')
def a_refused_scene_says_where_as_kavro_inspect_does(app):
    dialogs = wait_until(lambda: [n for n in app.a11y.application().children()
                                  if ('dialog' in n.role or 'alert' in n.role) and n.showing], 60, 'a message')
    texts = ' '.join(n.name for d in dialogs for n in d.walk() if n.role == 'label')
    app.save_shot('refused-scene')
    # The tool built beside the program reads the same scene through the same reader.
    inspect = os.path.join(os.path.dirname(os.path.dirname(app.executable)), 'kavro-inspect')
    out = subprocess.run([inspect, 'read', REFUSED['scene']], capture_output=True, text=True, timeout=120).stdout
    said = [line[len('error: '):] for line in out.splitlines() if line.startswith('error: ')]
    expect(said and said[0].startswith('line '), 'kavro-inspect read does not refuse the scene at a line: %r' % out)
    expect(said[0] in texts, 'the message does not say what kavro-inspect read says (%r): %r' % (said[0], texts))


# ---------------------------------------------------------------------------------------------------


# The refused scene as the package holds it, for the tool to read.
REFUSED = {}


def session_program(name, args, work):
    if name == 'script':
        folder = os.path.join(work, 'scene folder #1')
        return [scenes.write_package(os.path.join(folder, 'Kavro Tour #2.zip'), scenes.script_scene())]
    if name == 'showcase':
        return [scenes.SHOWCASE_PACKAGE]
    if name == 'keys':
        return [scenes.write_package(os.path.join(work, 'KavroKeys.zip'), scenes.keys_scene())]
    if name == 'refusals':
        REFUSED['scene'] = os.path.join(work, 'KavroRefused.rd')
        with open(REFUSED['scene'], 'wb') as f:
            f.write(scenes.refused_scene())
        return [scenes.write_package(os.path.join(work, 'KavroRefused.zip'), scenes.refused_scene())]
    if name == 'failures':
        path = os.path.join(work, 'NotAZip.zip')
        with open(path, 'wb') as f:
            f.write(b'this is a scene package in name only\n')
        return [path]
    return [scenes.DEMO_PACKAGE]


# The window managers a session can run under: a small one from Debian, as every desktop user has one.
WINDOW_MANAGERS = {'openbox': ['openbox', '--sm-disable']}


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--program', required=True)
    parser.add_argument('--shots')
    parser.add_argument('--window-manager', choices=sorted(WINDOW_MANAGERS),
                        help='run the session on a desktop with this window manager')
    parser.add_argument('session', choices=sorted(SESSIONS))
    parser.add_argument('--skip', action='append', default=[], metavar='CHECK',
                        help='leave a check out (repeatable)')
    parser.add_argument('checks', nargs='*')
    args = parser.parse_args(argv[1:])
    known = {c.__name__ for cs in SESSIONS.values() for c in cs}
    unknown = [n for n in args.checks + args.skip if n not in known]
    if unknown:
        parser.error('no such check: %s' % ', '.join(unknown))
    checks = [c for c in SESSIONS[args.session]
              if (not args.checks or c.__name__ in args.checks) and c.__name__ not in args.skip]
    failures = []
    with tempfile.TemporaryDirectory(prefix='kavro-e2e-scenes-') as work:
        program_args = session_program(args.session, args, work)
        started = time.monotonic()
        name = args.session + ('-' + args.window_manager if args.window_manager else '')
        with Program(args.program, program_args, shots=args.shots, name=name,
                     window_manager=WINDOW_MANAGERS.get(args.window_manager)) as app:
            if args.session not in ('failures', 'refusals'):
                app.wait_for_scene()
            print('%s: the program is up after %.1f s' % (args.session, time.monotonic() - started), flush=True)
            for function in checks:
                t0 = time.monotonic()
                try:
                    function(app)
                    app.require_alive('after the check')
                    print('PASS %s (%.1f s)' % (function.__name__, time.monotonic() - t0), flush=True)
                except Exception as e:  # every check reports, whatever failed
                    detail = str(e) if isinstance(e, CheckFailed) else traceback.format_exc()
                    print('FAIL %s: %s' % (function.__name__, detail), flush=True)
                    failures.append(function.__name__)
                    app.save_shot('fail-%s' % function.__name__) if app.alive() else None
                    if not app.alive():
                        print('the program ended; its output:\n%s' % app.log()[-3000:], flush=True)
                        break
    if failures:
        print('%d of %d checks failed: %s' % (len(failures), len(checks), ', '.join(failures)))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
