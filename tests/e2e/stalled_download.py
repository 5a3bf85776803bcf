#!/usr/bin/python3
"""The shipped program on a package whose server sends its headers and then nothing.

The window keeps answering while it waits (the File menu opens under the mouse), the download's panel
offers a Cancel that ends it, and a SIGTERM (or, on a desktop, the title bar's close button) ends the
program at the first asking; none leaves a partial download or the opening's folder in the work folder.

    stalled_download.py --program build/apps/kavroroad [--shots DIR] [--window-manager openbox]
"""
import argparse
import glob
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from checks import WINDOW_MANAGERS  # noqa: E402
from kavro_e2e import CheckFailed, Program, wait_until  # noqa: E402

SERVER = os.path.join(HERE, '..', 'download', 'misbehaving_server.py')
DECLARED = 90859  # what the stalling server says it will send


class Server:
    """The misbehaving test server, ready once it says where it listens."""

    def __init__(self, folder):
        self.process = subprocess.Popen([sys.executable, '-u', SERVER, folder], stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        words = line.split()
        if 'port' not in words:
            self.stop()
            raise CheckFailed('the test server did not start: %r' % line)
        self.url = 'http://127.0.0.1:%s/' % words[words.index('port') + 1]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(30)


def leftovers(app):
    """What an opening left in the work folder: its own folders, partial files among them."""
    work = os.path.join(app.home, 'tmp', 'KavroWork')
    return sorted(glob.glob(os.path.join(work, 'Package-*')) +
                  glob.glob(os.path.join(work, '**', '*.part'), recursive=True))


def wait_for_headers(app):
    """Until the server's headers are in: the status bar shows the size they declared."""
    wait_until(lambda: app.require_alive('while downloading') or
               app.status_texts()[1].endswith('ProgressMax : %d' % DECLARED), 90, 'the download to start')
    parts = [p for p in leftovers(app) if p.endswith('stall.zip.part')]
    if not parts:
        raise CheckFailed('no partial download while it runs: %r' % leftovers(app))


def file_menu_opens(app, label):
    bar = app.a11y.find('menu bar', within=app.window)
    titles = {n.name: n for n in bar.children() if n.showing}
    if 'File' not in titles:
        raise CheckFailed('no File menu on the menu bar: %r' % sorted(titles))
    app.click(*titles['File'].centre())
    try:
        app.find_in_pop_up('menu item', 'Exit', timeout=30)
    except CheckFailed:
        raise CheckFailed('a click on File opened no menu while the download waits')
    app.save_shot('file-menu-' + label)
    app.key('Escape')


def cancel_ends_the_download(app):
    wait_for_headers(app)
    file_menu_opens(app, 'while-downloading')
    app.save_shot('downloading')
    app.click_button('Cancel')
    wait_until(lambda: app.require_alive('after Cancel') or not leftovers(app), 60,
               'the download to end and leave nothing (%r)' % leftovers(app))
    # Cancelled by the user: the window goes on, with nothing to report (a message box would hold the
    # menu shut).
    file_menu_opens(app, 'after-cancel')
    dialogs = [n for n in app.a11y.application().children()
               if ('dialog' in n.role or 'alert' in n.role) and n.showing]
    if dialogs:
        raise CheckFailed('a message after Cancel: %r' % [n.name for d in dialogs for n in d.walk()])
    app.save_shot('cancelled')


def ends_cleanly(app, how):
    try:
        status = app.process.wait(60)
    except subprocess.TimeoutExpired:
        raise CheckFailed('the program did not end on %s during the download' % how)
    if status != 0:
        raise CheckFailed('the program ended with status %d on %s; its output:\n%s' % (status, how, app.log()[-3000:]))
    if leftovers(app):
        raise CheckFailed('left behind: %r' % leftovers(app))


def sigterm_ends_the_program(app):
    wait_for_headers(app)
    app.process.send_signal(signal.SIGTERM)
    ends_cleanly(app, 'SIGTERM')


def the_title_bar_closes_the_program(app):
    wait_for_headers(app)
    app.click(*app.close_button_of('Halvex KavroRoad'))
    ends_cleanly(app, 'the close button of its title bar')


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--program', required=True)
    parser.add_argument('--shots')
    parser.add_argument('--window-manager', choices=sorted(WINDOW_MANAGERS),
                        help='run on a desktop with this window manager')
    args = parser.parse_args(argv[1:])
    checks = [cancel_ends_the_download, sigterm_ends_the_program]
    if args.window_manager:
        checks.append(the_title_bar_closes_the_program)
    name = 'stalled-download' + ('-' + args.window_manager if args.window_manager else '')
    failures = []
    with tempfile.TemporaryDirectory(prefix='kavro-e2e-served-') as served:
        server = Server(served)
        try:
            for check in checks:
                t0 = time.monotonic()
                try:
                    with Program(args.program, [server.url + 'stall.zip'], shots=args.shots, name=name,
                                 window_manager=WINDOW_MANAGERS.get(args.window_manager)) as app:
                        check(app)
                    print('PASS %s (%.1f s)' % (check.__name__, time.monotonic() - t0), flush=True)
                except CheckFailed as e:
                    print('FAIL %s: %s' % (check.__name__, e), flush=True)
                    failures.append(check.__name__)
        finally:
            server.stop()
    if failures:
        print('%d of %d checks failed: %s' % (len(failures), len(checks), ', '.join(failures)))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
