#!/usr/bin/env python3
"""The real quellon on a Wayland desktop: sway, headless, with XWayland, as a GNOME or KDE
session starts programs (XDG_SESSION_TYPE=wayland, WAYLAND_DISPLAY and DISPLAY both set).

- With nothing chosen, the board opens as an X11 window under XWayland, the way its pin works;
  a screenshot (grim) shows it on the desktop, and "置顶" (clicked through XWayland's own input,
  as the headless sway has no pointer) makes its X window anew with the request to stay above
  others, which GNOME and KDE honour and sway does not, and it stays shown.
- With no XWayland (no DISPLAY), or with QT_QPA_PLATFORM=wayland chosen, it is a Wayland program.

Usage: wayland_e2e.py <build dir>   (needs sway, swaymsg, grim, Xwayland, xdotool, ImageMagick and
                                     Qt's Wayland plugin)
Exits 77 (skipped) where one of them is missing. Sway will not run as root: as root, sway and the
board run as an ordinary user (QUELLON_E2E_USER, made when missing).
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_test as e2e  # noqa: E402  (reads the layout of the build named on the command line)

SKIP = 77
TOOLS = ('sway', 'swaymsg', 'grim', 'Xwayland', 'xdotool', 'convert')
QT_WAYLAND_PLUGIN = 'libqwayland-generic.so'
PIN = '按钮_播放85'  # "置顶"
SHOTS = os.path.join(e2e.BUILD, 'e2e-shots-wayland')


def qt_has_wayland():
    found = subprocess.run(['find', '/usr/lib', '-name', QT_WAYLAND_PLUGIN, '-path', '*qt6*'],
                           capture_output=True, text=True).stdout
    return bool(found.strip())


class Sway:
    """A headless sway of the test's own, run by `user` (None: this process's user)."""

    def __init__(self, root, user):
        self.user = user
        self.run_dir = os.path.join(root, 'run')
        os.makedirs(self.run_dir, mode=0o700)
        env_file = os.path.join(root, 'session-env')
        config = os.path.join(root, 'sway.conf')
        with open(config, 'w') as f:
            f.write('xwayland enable\n'
                    'output HEADLESS-1 resolution 1280x800 bg #203040 solid_color\n'
                    # The session's environment, as the programs it starts see it.
                    'exec env > %s\n' % env_file)
        if user:
            e2e.give(user, root)
        # wlroots makes the X11 socket folder when it is missing, as its own: made here first,
        # as the system makes it, so that every user keeps the right to use it.
        if not os.path.isdir('/tmp/.X11-unix') and os.geteuid() == 0:
            os.mkdir('/tmp/.X11-unix')
            os.chmod('/tmp/.X11-unix', 0o1777)
        self.base_env = {'PATH': os.environ['PATH'], 'HOME': user.pw_dir if user else root,
                         'XDG_RUNTIME_DIR': self.run_dir, 'LANG': 'C.UTF-8'}
        env = dict(self.base_env, WLR_BACKENDS='headless', WLR_LIBINPUT_NO_DEVICES='1',
                   WLR_RENDERER='pixman')
        self.process = subprocess.Popen(['sway', '-c', config], env=env, cwd='/',
                                        stdout=subprocess.DEVNULL,
                                        stderr=open(os.path.join(root, 'sway.log'), 'w'),
                                        **self.ids())
        session = e2e.wait_until(lambda: self.read_env(env_file), timeout=20)
        self.env = None
        if session and 'SWAYSOCK' in session and 'DISPLAY' in session:
            self.env = dict(self.base_env, SWAYSOCK=session['SWAYSOCK'],
                            WAYLAND_DISPLAY=session['WAYLAND_DISPLAY'], DISPLAY=session['DISPLAY'],
                            XDG_SESSION_TYPE='wayland', SDL_AUDIODRIVER='dummy')

    def ids(self):
        if not self.user:
            return {}
        return dict(user=self.user.pw_uid, group=self.user.pw_gid, extra_groups=[])

    @staticmethod
    def read_env(path):
        try:
            with open(path) as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return None
        found = dict(line.split('=', 1) for line in lines if '=' in line)
        return found if 'DISPLAY' in found else None

    def msg(self, *args):
        return subprocess.run(['swaymsg', *args], env=self.env, capture_output=True, text=True,
                              **self.ids()).stdout

    def views_of(self, pid):
        """The windows of process `pid` in sway's tree."""
        found = []

        def walk(node):
            if node.get('pid') == pid:
                found.append(node)
            for child in node.get('nodes', []) + node.get('floating_nodes', []):
                walk(child)
        try:
            walk(json.loads(self.msg('-t', 'get_tree', '-r')))
        except json.JSONDecodeError:
            pass
        return found

    def start(self, program, env_more=None, drop=()):
        env = dict(self.env, **(env_more or {}))
        for name in drop:
            env.pop(name, None)
        return subprocess.Popen([program], env=env, cwd='/', stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, **self.ids())

    def close(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def stop(board):
    board.terminate()
    try:
        board.wait(timeout=10)
    except subprocess.TimeoutExpired:
        board.kill()
        board.wait()


def colours_in(shot, rect):
    """How many colours the screenshot has inside `rect` (x, y, width, height)."""
    x, y, width, height = rect
    return int(subprocess.run(['convert', shot, '-crop', '%dx%d+%d+%d' % (width, height, x, y),
                               '+repage', '-format', '%k', 'info:'],
                              capture_output=True, text=True, check=True).stdout)


def main():
    missing = [tool for tool in TOOLS if not shutil.which(tool)]
    if not qt_has_wayland():
        missing.append('qt6-wayland')
    if missing:
        print('skipped: missing ' + ' '.join(missing))
        return SKIP
    user = e2e.ordinary_user() if os.geteuid() == 0 else None
    root = tempfile.mkdtemp(prefix='quellon-wayland-')
    program = os.path.join(root, 'board', 'quellon')
    os.makedirs(os.path.dirname(program))
    shutil.copy(os.path.join(e2e.BUILD, 'bin', 'quellon'), program)
    shutil.rmtree(SHOTS, ignore_errors=True)
    os.makedirs(SHOTS)
    if user:
        e2e.give(user, SHOTS)
    sway = Sway(root, user)
    try:
        if not sway.env:
            print('FAIL  sway started with XWayland (see %s)' % os.path.join(root, 'sway.log'))
            return 1
        # Which window system the board lands on, as the environment is set.
        cases = [
            ('Wayland with XWayland, nothing chosen: an XWayland window', {}, (), 'xwayland'),
            ('no XWayland: a Wayland program', {}, ('DISPLAY',), 'xdg_shell'),
            ('QT_QPA_PLATFORM=wayland chosen: a Wayland program', {'QT_QPA_PLATFORM': 'wayland'},
             (), 'xdg_shell'),
        ]
        for what, more, drop, shell in cases:
            board = sway.start(program, more, drop)
            views = e2e.wait_until(lambda: sway.views_of(board.pid), timeout=30)
            e2e.check(bool(views) and views[0].get('shell') == shell,
                      '%s (%s)' % (what, views[0].get('shell') if views else 'no window'))
            if shell == 'xwayland' and views:
                shown_and_pinned(sway, board, root)
            stop(board)
    finally:
        sway.close()
    if e2e.failures:
        print('%d of %d checks failed; files in %s' % (
            len(e2e.failures), len(e2e.failures) + len(e2e.passed), root))
        return 1
    shutil.rmtree(root, ignore_errors=True)
    return 0


def shown_and_pinned(sway, board, root):
    def shows(name):
        """Whether a screenshot, once the desktop has settled, shows the board's window."""
        shot = os.path.join(SHOTS, name)
        last = [None]

        def settled():
            subprocess.run(['grim', shot], env=sway.env, check=True, **sway.ids())
            with open(shot, 'rb') as f:
                now = f.read()
            same, last[0] = now == last[0], now
            return same
        e2e.wait_until(settled, timeout=20)
        views = sway.views_of(board.pid)
        if not views:
            return False
        rect, inner = views[0]['rect'], views[0]['window_rect']
        content = (rect['x'] + inner['x'], rect['y'] + inner['y'], inner['width'], inner['height'])
        # The desktop is one flat colour; the board's banners and buttons are many.
        return colours_in(shot, content) > 100
    e2e.check(shows('desktop.png'), 'a screenshot shows the board on the desktop')

    # Sway keeps no window above the others (its X11 window manager drops the request), so what
    # is seen here is the board's side: the click reaches it through XWayland, and its X window,
    # made anew with the request to stay above (as GNOME and KDE honour it), is shown again.
    window = sway.views_of(board.pid)[0]['window']
    x, y = e2e.centre(PIN)
    subprocess.run(['xdotool', 'mousemove', '--window', str(window), str(x), str(y), 'click', '1'],
                   env=sway.env, check=True, **sway.ids())

    def made_anew():
        views = sway.views_of(board.pid)
        return bool(views) and views[0].get('window') not in (None, window)
    e2e.check(bool(e2e.wait_until(made_anew)) and shows('pinned.png'),
              '"置顶" reaches the board through XWayland, and its window stays shown')


if __name__ == '__main__':
    sys.exit(main())
