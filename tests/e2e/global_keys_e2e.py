#!/usr/bin/env python3
"""Shortcuts heard while another program has the focus: the X11 listener in a program of its own
(global_keys_probe, which says on its output what it took, refused and heard), a text editor of
the same kind holding the focus, keys pressed by xdotool on an X server with a window manager.

- The bound shortcuts fire; typed text, and combinations that are no shortcut, reach the editor
  whole; the shortcuts' own keys do not.
- With NumLock and CapsLock on, the shortcuts still fire.
- A shortcut another program holds is refused with the reason, the rest work, and that program
  still gets its key; so is one the X server keeps for itself (Ctrl+Alt+F2 switches consoles).
- A shortcut held down fires once, while the same key held in the editor repeats.
- Bound anew, the listener lets go of what it no longer holds.
- The real board, its shortcuts in its file: a button's key plays its clip, heard, while the
  editor has the focus and takes typed text whole; with NumLock on too; the stop-all key
  silences it; the key another program holds stays that program's, and the others still play.

Under Wine (--wine): the system's hot keys (hot_key_probe.exe of a Windows build) on a Wine
desktop where a text field of another program has the focus: typed text reaches it whole, the
registered combinations fire, one that another program registered first is refused and fires
there, a held one fires once.

Usage: global_keys_e2e.py <build dir>   (needs Xvfb, openbox, xdotool, xprop)
       global_keys_e2e.py <build dir> --wine <Windows build dir>   (needs wine; the prefix
         WINEPREFIX names, else one of its own)
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_test as e2e  # noqa: E402  (reads the layout of the build named on the command line)

PROBE = os.path.join(e2e.BUILD, 'tests', 'global_keys_probe')
WINE_BUILD = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[2] == '--wine' else None
HELD_ELSEWHERE = '另一个程序已占用此快捷键'
CTRL, MOD1, LOCK, MOD2 = 0x4, 0x8, 0x2, 0x10  # X's modifier bits, as the editor reports them
HOLD = 1.5  # seconds a key is held down: past the X server's repeat delay (660 ms) and more


class Probe:
    """One global_keys_probe: its output's lines, read as they come."""

    def __init__(self, desktop, root, name, *args):
        self.path = os.path.join(root, name + '.out')
        self.process = subprocess.Popen([PROBE, *args], env=desktop.env, stdin=subprocess.PIPE,
                                        stdout=open(self.path, 'w'),
                                        stderr=open(os.path.join(root, name + '.err'), 'w'),
                                        text=True)

    def lines(self):
        with open(self.path, encoding='utf-8') as f:
            return f.read().splitlines()

    def said(self, line, timeout=10.0):
        return e2e.wait_until(lambda: line in self.lines(), timeout) is not None

    def count(self, line):
        return self.lines().count(line)

    def send(self, line):
        self.process.stdin.write(line + '\n')
        self.process.stdin.flush()

    def close(self):
        self.process.terminate()
        self.process.wait()


class Editor(Probe):
    def __init__(self, desktop, root):
        super().__init__(desktop, root, 'editor', '--editor')
        self.desktop = desktop
        self.window = e2e.wait_until(
            lambda: desktop.x('xdotool', 'search', '--pid', str(self.process.pid),
                              '--onlyvisible', '--name', 'editor').split(), timeout=20)
        self.window = self.window[0] if self.window else None

    def focus(self):
        self.desktop.x('xdotool', 'windowactivate', '--sync', self.window)
        return e2e.wait_until(
            lambda: self.desktop.x('xdotool', 'getactivewindow').strip() == self.window)

    def text(self):
        texts = [line[len('text '):] for line in self.lines() if line.startswith('text ')]
        return texts[-1] if texts else ''

    def states(self):
        """The X state of each key press that reached the editor, in order."""
        return [int(line.split()[3], 16) for line in self.lines()
                if line.startswith('key ') and len(line.split()) == 4]


def key(desktop, *keys):
    desktop.x('xdotool', 'key', '--delay', '40', *keys)


def hold(desktop, keys):
    desktop.x('xdotool', 'keydown', keys)
    time.sleep(HOLD)  # the stimulus: a key held down this long, not a wait for an outcome
    desktop.x('xdotool', 'keyup', keys)


def fires(desktop, probe, keys, id, what):
    """`keys` pressed, and `id` heard once more."""
    before = probe.count('activated ' + id)
    key(desktop, keys)
    heard = e2e.wait_until(lambda: probe.count('activated ' + id) > before, timeout=5)
    e2e.check(heard is not None, f'{what}: {keys} fires {id}')


def scenario(root, desktop):
    holder = Probe(desktop, root, 'holder', 'held=Ctrl+Alt+3')
    e2e.check(holder.said('taken held', timeout=30) and holder.said('ready'),
              'another program takes Ctrl+Alt+3 first')
    probe = Probe(desktop, root, 'probe', 'play=Ctrl+Alt+1', 'stop=Ctrl+Alt+0',
                  'held=Ctrl+Alt+3', 'keypad=Ctrl+Num+7', 'function=Ctrl+Shift+F5',
                  'punctuation=Ctrl+Alt+!', 'console=Ctrl+Alt+F2')
    editor = Editor(desktop, root)
    try:
        e2e.check(probe.said('ready', timeout=30), 'the listener starts')
        lines = probe.lines()
        for id in ('play', 'stop', 'keypad', 'function', 'punctuation'):
            e2e.check(f'taken {id}' in lines, f'{id} is taken')
        e2e.check(f'refused held: {HELD_ELSEWHERE}' in lines,
                  f'the combination another program holds is refused: {lines}')
        e2e.check(any(line.startswith('refused console: ') for line in lines),
                  'Ctrl+Alt+F2, which switches consoles, is refused')
        e2e.check(editor.window is not None and editor.focus(), 'the editor has the focus')

        typed = 'Hello, world 1 3 0 7!'
        desktop.x('xdotool', 'type', '--delay', '30', typed)
        e2e.check(e2e.wait_until(lambda: editor.text() == typed) is not None,
                  f'typed text reaches the editor whole: {editor.text()!r}')
        fires(desktop, probe, 'ctrl+alt+1', 'play', 'another window has the focus')
        fires(desktop, probe, 'ctrl+alt+0', 'stop', 'another window has the focus')
        fires(desktop, probe, 'ctrl+KP_Home', 'keypad', 'NumLock off')
        fires(desktop, probe, 'ctrl+shift+F5', 'function', 'a function key')
        fires(desktop, probe, 'ctrl+alt+exclam', 'punctuation', 'a shifted character')
        fires(desktop, holder, 'ctrl+alt+3', 'held', 'the program that holds it')
        e2e.check('activated held' not in probe.lines(), 'the refused shortcut never fires here')
        e2e.check(editor.text() == typed, f'the shortcuts never reach the editor: {editor.text()!r}')
        # A combination that is no shortcut reaches the focused window.
        presses = len(editor.states())
        key(desktop, 'ctrl+alt+2')
        e2e.check(e2e.wait_until(lambda: any(state & (CTRL | MOD1) == CTRL | MOD1 for state in
                                             editor.states()[presses:])) is not None,
                  'Ctrl+Alt+2, no shortcut, reaches the editor')

        for lock, mask in (('Num_Lock', MOD2), ('Caps_Lock', LOCK)):
            key(desktop, lock)
            presses = len(editor.states())
            desktop.x('xdotool', 'type', 'x')
            e2e.check(e2e.wait_until(lambda: any(state & mask for state in
                                                 editor.states()[presses:])) is not None,
                      f'{lock} is on')
            fires(desktop, probe, 'ctrl+alt+1', 'play', f'{lock} on')
            fires(desktop, probe, 'ctrl+KP_7', 'keypad', f'{lock} on')
        for lock in ('Num_Lock', 'Caps_Lock'):
            key(desktop, lock)

        # The server repeats a held key: the editor gets it many times, the shortcut fires once.
        before = len(editor.text())
        hold(desktop, 'a')
        e2e.check(e2e.wait_until(lambda: len(editor.text()) - before > 2) is not None,
                  f'a key held in the editor repeats ({len(editor.text()) - before} times)')
        before = probe.count('activated play')
        hold(desktop, 'ctrl+alt+1')
        fires(desktop, probe, 'ctrl+alt+0', 'stop', 'after a held shortcut')
        e2e.check(probe.count('activated play') == before + 1,
                  f'a held shortcut fires once ({probe.count("activated play") - before} times)')

        # Bound anew without Ctrl+Alt+1: its key goes to the editor again.
        probe.send('stop=Ctrl+Alt+0 other=Ctrl+Alt+2')
        e2e.check(probe.said('bound') and probe.said('taken other'), 'the listener binds anew')
        presses, before = len(editor.states()), probe.count('activated play')
        key(desktop, 'ctrl+alt+1')
        e2e.check(e2e.wait_until(lambda: any(state & (CTRL | MOD1) == CTRL | MOD1 for state in
                                             editor.states()[presses:])) is not None,
                  'a shortcut let go of reaches the editor')
        fires(desktop, probe, 'ctrl+alt+2', 'other', 'bound anew')
        e2e.check(probe.count('activated play') == before, 'a shortcut let go of fires no more')
    finally:
        for program in (editor, probe, holder):
            program.close()


def board_scenario(root, desktop):
    """The board as a user meets it: shortcuts in its file, another program with the focus."""
    first, second, held = '按钮_播放5', '按钮_播放69', '按钮_播放7'
    captions = dict(line.split('\t') for line in e2e.run(
        os.path.join(e2e.BUILD, 'tools', 'quellon_clips'), '--captions').splitlines())
    data = os.path.join(root, 'board-data')
    os.makedirs(os.path.join(data, 'quellon'))
    with open(os.path.join(data, 'quellon', 'shortcuts.ini'), 'w', encoding='utf-8') as f:
        f.write(f'{captions[first]}=Ctrl+Alt+1\n{captions[second]}=Ctrl+Shift+F5\n'
                f'{captions[held]}=Ctrl+Alt+3\n全部停止=Ctrl+Alt+0\n')
    holder = Probe(desktop, root, 'board-holder', 'held=Ctrl+Alt+3')
    editor = Editor(desktop, root)
    folder = e2e.make_program_folder(root, 'board')
    heard = os.path.join(root, 'board.raw')
    board = e2e.Board(desktop, folder, os.path.join(root, 'urls.txt'), e2e.disk_driver(heard),
                      env_more={'XDG_DATA_HOME': data})
    sound = e2e.Recording(heard)
    try:
        e2e.check(holder.said('taken held', timeout=30), 'another program holds Ctrl+Alt+3')
        e2e.check(board.window is not None and editor.focus(), 'the editor has the focus')
        typed = 'Cheers 1 0!'
        desktop.x('xdotool', 'type', '--delay', '30', typed)
        key(desktop, 'ctrl+alt+1')
        # The first sound opens the board's output device: that may take a while.
        e2e.sounds(sound, e2e.pitch_of(first), 'the board plays a shortcut from another window',
                   timeout=10)
        key(desktop, 'ctrl+alt+0')
        e2e.silent(sound, 'the stop-all key silences it')
        key(desktop, 'ctrl+shift+F5')
        e2e.sounds(sound, e2e.pitch_of(second), 'a function key with Ctrl+Shift plays')
        key(desktop, 'Num_Lock')
        key(desktop, 'ctrl+alt+1')
        e2e.sounds(sound, e2e.pitch_of(first), 'with NumLock on the shortcut still plays')
        key(desktop, 'Num_Lock')
        before = holder.count('activated held')
        key(desktop, 'ctrl+alt+3')
        e2e.check(e2e.wait_until(lambda: holder.count('activated held') > before) is not None,
                  'the key another program holds stays that program\'s')
        e2e.sounds(sound, e2e.pitch_of(first), '... and the board plays on what it played')
        e2e.check(editor.text() == typed, f'typed text reached the editor whole: {editor.text()!r}')
        key(desktop, 'ctrl+alt+0')
        e2e.silent(sound, 'the stop-all key again')
    finally:
        board.close()
        editor.close()
        holder.close()


class WineProbe:
    """One hot_key_probe.exe on the Wine desktop: Ctrl+Alt+each of `keys`."""

    def __init__(self, wine, root, name, keys):
        self.path = os.path.join(root, name + '.out')
        self.process = wine.start(os.path.join(WINE_BUILD, 'tests', 'hot_key_probe.exe'),
                                  e2e.windows_path(self.path), keys)

    def lines(self):
        try:
            with open(self.path, encoding='utf-8') as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    said = Probe.said
    count = Probe.count
    text = Editor.text


class Wine:
    """Programs on one Wine desktop (a single X window, as Windows' own screen)."""
    DESKTOP = 'keys'

    def __init__(self, desktop, root):
        self.env = dict(desktop.env, WINEDEBUG='-all', WINEDLLOVERRIDES='mscoree,mshtml=')
        self.env.setdefault('WINEPREFIX', os.path.join(root, 'wine'))
        subprocess.run(['wineboot', '--init'], env=self.env, capture_output=True)

    def start(self, *command):
        return subprocess.Popen(['wine', 'explorer', f'/desktop={self.DESKTOP},800x600',
                                 *command], env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def close(self):
        subprocess.run(['wineserver', '-k'], env=self.env, capture_output=True)


def wine_scenario(root, desktop):
    wine = Wine(desktop, root)
    try:
        holder = WineProbe(wine, root, 'holder', '3')
        e2e.check(holder.said('taken 3', timeout=60), 'another program registers Ctrl+Alt+3')
        probe = WineProbe(wine, root, 'probe', '103')
        e2e.check(probe.said('ready', timeout=60), 'the probe starts')
        lines = probe.lines()
        e2e.check('taken 1' in lines and 'taken 0' in lines and 'held-elsewhere 3' in lines,
                  f'Ctrl+Alt+1 and 0 are taken, Ctrl+Alt+3 is held elsewhere: {lines}')
        editor = WineProbe(wine, root, 'editor', '--editor')
        e2e.check(editor.said('ready', timeout=60), 'the editor starts')
        screen = e2e.wait_until(lambda: desktop.x('xdotool', 'search', '--onlyvisible', '--name',
                                                  'Wine desktop').split(), timeout=30)
        e2e.check(screen is not None, 'the Wine desktop shows')
        if screen is None:
            return
        desktop.x('xdotool', 'windowactivate', '--sync', screen[0])
        typed = 'Hello 1 3 0!'
        desktop.x('xdotool', 'type', '--delay', '30', typed)
        e2e.check(e2e.wait_until(lambda: editor.text() == typed, timeout=10) is not None,
                  f'typed text reaches the focused editor whole: {editor.text()!r}')
        fires(desktop, probe, 'ctrl+alt+1', '1', 'another window has the focus')
        fires(desktop, probe, 'ctrl+alt+0', '0', 'another window has the focus')
        fires(desktop, holder, 'ctrl+alt+3', '3', 'the program that registered it first')
        e2e.check('activated 3' not in probe.lines(), 'the refused hot key never fires here')
        e2e.check(editor.text() == typed, f'the hot keys never reach the editor: {editor.text()!r}')
        before = probe.count('activated 1')
        hold(desktop, 'ctrl+alt+1')
        fires(desktop, probe, 'ctrl+alt+0', '0', 'after a held hot key')
        e2e.check(probe.count('activated 1') == before + 1,
                  f'a held hot key fires once ({probe.count("activated 1") - before} times)')
    finally:
        wine.close()


def main():
    if WINE_BUILD:
        return e2e.run_on_desktop('quellon-keys-wine-', wine_scenario)
    return e2e.run_on_desktop('quellon-keys-', lambda root, desktop: (
        scenario(root, desktop), board_scenario(root, desktop)))


if __name__ == '__main__':
    sys.exit(main())
