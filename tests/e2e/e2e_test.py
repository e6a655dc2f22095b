#!/usr/bin/env python3
"""The real quellon binary as a user meets it: a fresh program folder with clips (each a tone of
its own pitch), an X server with a window manager, SDL's disk driver writing what is played to a
file, and a stub xdg-open that records what it is asked to open. Clicks go where the layout puts
the controls; the recorded sound is searched for each clip's tone.

Usage: e2e_test.py <build dir>   (needs Xvfb, openbox, xdotool, xprop, ImageMagick, sox, lame)
       e2e_test.py <build dir> --wine <zip>
         the Windows program from its portable zip, under Wine: the checks that need no native
         file dialog and no URL handler; <build dir> gives the layout tool (a Linux build).
"""
import array
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else 'build')
WINE_ZIP = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[2] == '--wine' else None
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SHOTS = os.path.join(BUILD, 'e2e-shots-wine' if WINE_ZIP else 'e2e-shots')
RATE = 44100
FRAME = 4  # bytes: 16-bit stereo
SILENT = 40
CLIP_SECONDS = 2.5  # the demo clips' length here
LOUD = 2000

POLL = 0.05  # seconds between two looks at what the program did
failures = []


passed = []


def check(ok, what):
    print(('ok    ' if ok else 'FAIL  ') + what, flush=True)
    (passed if ok else failures).append(what)


def wait_until(look, timeout=10.0):
    """Looks every POLL seconds until `look` gives something true; that, or None at the deadline."""
    deadline = time.monotonic() + timeout
    while True:
        got = look()
        if got or time.monotonic() > deadline:
            return got or None
        time.sleep(POLL)


def run(*args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw).stdout


# ---- the layout, from the program's own tables --------------------------------------------

LAYOUT = {}
CLIPS = []
for line in run(os.path.join(BUILD, 'tools', 'quellon_clips'), '--layout').splitlines():
    name, kind, left, top, width, height, clip = line.split('\t')
    LAYOUT[name] = (int(left), int(top), int(width), int(height), clip)
    if clip:
        CLIPS.append(clip)


EXTRAS = dict(line.split('\t') for line in
              run(os.path.join(BUILD, 'tools', 'quellon_clips'), '--extras').splitlines())


def pitch_of(name):
    """The tone the demo clip script gives the control's clip."""
    return 300 + 20 * CLIPS.index(LAYOUT[name][4])


def centre(name):
    left, top, width, height, _ = LAYOUT[name]
    return left + width // 2, top + height // 2


# ---- sound --------------------------------------------------------------------------------

class Recording:
    def __init__(self, path):
        self.path = path

    def mark(self):
        try:
            return os.path.getsize(self.path) // FRAME
        except FileNotFoundError:
            return 0

    def after(self, begin, seconds):
        """Waits until the driver has written `seconds` past frame `begin`; that frame."""
        end = begin + int(seconds * RATE)
        wait_until(lambda: self.mark() >= end, timeout=seconds + 10)
        return end

    def measure(self, begin, end):
        """Peak and pitch of the left channel between two frames."""
        with open(self.path, 'rb') as f:
            f.seek(begin * FRAME)
            samples = array.array('h')
            samples.frombytes(f.read((end - begin) * FRAME))
        left = samples[0::2]
        if not left:
            return 0, 0.0
        peak = max(abs(x) for x in left)
        crossings = sum(1 for a, b in zip(left, left[1:]) if (a >= 0) != (b >= 0))
        return peak, crossings / 2 / (len(left) / RATE)

    def latest(self, seconds=0.25):
        """Peak and pitch of the last stretch the driver wrote."""
        begin = self.mark()
        return self.measure(begin, self.after(begin, seconds))


def sounds(sound, pitch, what, timeout=3.0):
    """The tone is heard: looks at each newly written stretch until it holds the pitch."""
    result = wait_until(lambda: (lambda r: r if r[0] > LOUD and abs(r[1] - pitch) < 12 else None)(
        sound.latest()), timeout) or sound.latest()
    peak, heard = result
    check(peak > LOUD and abs(heard - pitch) < 12,
          f'{what}: expected {pitch} Hz, heard {heard:.0f} Hz at peak {peak}')


def silent(sound, what, timeout=1.5):
    """Silence comes within `timeout` and then holds over a stretch of 0.4 s."""
    wait_until(lambda: sound.latest(0.1)[0] <= SILENT, timeout)
    peak, heard = sound.latest(0.4)
    check(peak <= SILENT, f'{what}: expected silence, heard peak {peak} ({heard:.0f} Hz)')


# ---- the desktop --------------------------------------------------------------------------

class Desktop:
    def __init__(self, work):
        # Xvfb picks a free display itself and says which: two runs side by side never meet.
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-screen', '0',
                                      '1024x768x24', '-nolisten', 'tcp'], pass_fds=(write_end,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as said:
            display = said.readline().strip()
        self.display = f':{display}'
        self.env = dict(os.environ, DISPLAY=self.display)
        wait_until(lambda: os.path.exists(f'/tmp/.X11-unix/X{display}'))
        # The window manager must be up before any window maps, or the board is never framed
        # and alt+F4 means nothing; on a loaded machine it may take a while, or die and need
        # starting again.
        for _ in range(3):
            self.wm = subprocess.Popen(['openbox', '--sm-disable'], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if wait_until(lambda: self.wm.poll() is not None or
                          '_NET_SUPPORTING_WM_CHECK(WINDOW)' in
                          self.x('xprop', '-root', '_NET_SUPPORTING_WM_CHECK'), timeout=60):
                if self.wm.poll() is None:
                    return
            self.wm.kill()
            self.wm.wait()
        self.xvfb.terminate()
        raise RuntimeError('the window manager did not start')

    def x(self, *args):
        return subprocess.run(args, env=self.env, capture_output=True, text=True).stdout

    def close(self):
        for p in (self.wm, self.xvfb):
            p.terminate()
            p.wait()


class Board:
    """One running quellon."""

    def __init__(self, desktop, folder, audio_file, record):
        self.desktop = desktop
        self.folder = folder
        stub_bin = os.path.join(folder, '..', 'stub-bin')
        env = dict(desktop.env, SDL_AUDIODRIVER='disk', SDL_DISKAUDIOFILE=audio_file,
                   PATH=os.path.abspath(stub_bin) + os.pathsep + os.environ['PATH'],
                   QUELLON_URL_RECORD=record, XDG_RUNTIME_DIR=os.path.join(folder, '..', 'run'))
        env.pop('QT_QPA_PLATFORM', None)
        os.makedirs(env['XDG_RUNTIME_DIR'], mode=0o700, exist_ok=True)
        if WINE_ZIP:
            env.update(SDL_DISKAUDIOFILE=windows_path(audio_file), WINEDEBUG='-all',
                       WINEDLLOVERRIDES='mscoree,mshtml=')
            command = ['wine', os.path.join(folder, 'quellon.exe')]
        else:
            command = [os.path.join(folder, 'quellon')]
        self.process = subprocess.Popen(command, cwd='/', env=env, stdout=subprocess.DEVNULL,
                                        stderr=open(os.path.join(folder, '..', 'quellon.log'), 'a'))
        self.window = wait_until(self.find_window, timeout=60 if WINE_ZIP else 20)
        if self.window:
            # The set-up has run (it writes the kit file, then applies the skin) and the window
            # has painted and settled: two looks in a row see the same picture.
            wait_until(lambda: os.path.exists(os.path.join(folder, 'SkinH_EL.dll')))
            self.settled()

    def find_window(self):
        ids = self.desktop.x('xdotool', 'search', '--onlyvisible', '--name', 'Quellon').split()
        return ids[0] if ids else None

    def settled(self):
        last = [None]

        def same_picture():
            now = subprocess.run(['import', '-window', self.window, '-depth', '8', 'rgb:-'],
                                 env=self.desktop.env, capture_output=True).stdout
            same, last[0] = now == last[0], now
            return same
        wait_until(same_picture)

    def at(self, x, y):
        self.desktop.x('xdotool', 'mousemove', '--window', self.window, str(x), str(y))
        time.sleep(POLL)

    def click(self, name, button=1, repeat=1):
        self.at(*centre(name))
        self.desktop.x('xdotool', 'click', '--repeat', str(repeat), '--delay', '90', str(button))

    def key(self, *keys):
        self.desktop.x('xdotool', 'key', '--delay', '40', *keys)
        time.sleep(POLL)

    def shot(self, name, whole_screen=False):
        path = os.path.join(SHOTS, name)
        self.desktop.x('import', '-window', 'root' if whole_screen else self.window, path)
        return path

    def net_state(self):
        return self.desktop.x('xprop', '-id', self.window, '_NET_WM_STATE')

    def close(self):
        self.desktop.x('xdotool', 'windowactivate', '--sync', self.window)
        self.key('alt+F4')
        try:
            return self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return None


def windows_path(path):
    """A Linux path as a Windows program under Wine names it (drive Z: is the root)."""
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


def make_program_folder(root, name, clips=True):
    folder = os.path.join(root, name)
    if WINE_ZIP:
        # The zip unpacked as a user would: one folder with the program and what it needs.
        unpacked = os.path.join(root, name + '-zip')
        shutil.unpack_archive(WINE_ZIP, unpacked)
        (top,) = os.listdir(unpacked)
        shutil.move(os.path.join(unpacked, top), folder)
    else:
        os.makedirs(folder)
        shutil.copy(os.path.join(BUILD, 'bin', 'quellon'), folder)
    if clips:
        subprocess.run(['bash', os.path.join(SOURCE, 'scripts', 'make_demo_clips.sh'), folder,
                        os.path.join(BUILD, 'tools', 'quellon_clips')],
                       env=dict(os.environ, CLIP_SECONDS=str(CLIP_SECONDS)), check=True,
                       stdout=subprocess.DEVNULL)
    return folder


def records(path):
    try:
        with open(path) as f:
            return [line.rstrip('\n') for line in f]
    except FileNotFoundError:
        return []


def main():
    os.makedirs(SHOTS, exist_ok=True)
    root = tempfile.mkdtemp(prefix='quellon-e2e-')
    desktop = Desktop(root)
    try:
        (wine_scenario if WINE_ZIP else scenario)(root, desktop)
    finally:
        desktop.close()
        shutil.rmtree(root, ignore_errors=True)
    print(f'\nscreenshots in {SHOTS}')
    print(f'{len(passed)} passed, {len(failures)} failed')
    return 1 if failures else 0


def scenario(root, desktop):
    # A stub xdg-open first on PATH: it records what it is asked to open.
    stub_bin = os.path.join(root, 'stub-bin')
    os.makedirs(stub_bin)
    with open(os.path.join(stub_bin, 'xdg-open'), 'w') as f:
        f.write('#!/bin/sh\nprintf "%s\\n" "$*" >> "$QUELLON_URL_RECORD"\n')
    os.chmod(os.path.join(stub_bin, 'xdg-open'), 0o755)
    urls = os.path.join(root, 'urls.txt')

    # An unskinned start first: an empty kit file counts as present and loads nothing.
    plain = make_program_folder(root, 'plain', clips=False)
    open(os.path.join(plain, 'SkinH_EL.dll'), 'wb').close()
    board = Board(desktop, plain, os.path.join(root, 'plain.raw'), urls)
    if not board.window:
        check(False, 'the unskinned window opens')
        return
    plain_shot = board.shot('unskinned.png')
    check(board.close() == 0, 'the unskinned board closes with status 0')

    folder = make_program_folder(root, 'board')
    audio = os.path.join(root, 'out.raw')
    board = Board(desktop, folder, audio, urls)
    sound = Recording(audio)
    check(board.window is not None, 'the window opens')
    if not board.window:
        return
    outer_size_and_kit(board, folder)
    skinned_shot = board.shot('skinned.png')
    differing = subprocess.run(['compare', '-metric', 'AE', skinned_shot, plain_shot, 'null:'],
                               capture_output=True, text=True).stderr.strip()
    check(differing.isdigit() and int(differing) > 20000,
          f'the skinned window looks different from an unskinned one ({differing} pixels differ)')

    effects_pause_and_slider(board, sound)

    # The music list through the real file dialog.
    music = os.path.join(root, 'my music')
    os.makedirs(music)
    song = os.path.join(music, 'song one.wav')
    subprocess.run(['sox', '-q', '-n', '-r', '44100', '-c', '2', song, 'synth', '3', 'sine', '2200',
                    'vol', '0.6'], check=True)
    ini = os.path.join(folder, 'music.ini')
    check(not os.path.exists(ini), 'no music.ini before the first Add')
    windows_before = set(desktop.x('xdotool', 'search', '--onlyvisible', '--name', '.').split())
    board.click('按钮14')
    dialog = wait_until(lambda: set(desktop.x('xdotool', 'search', '--onlyvisible', '--name',
                                              '.').split()) - windows_before)
    check(dialog is not None, 'the file dialog opens')
    board.shot('file-dialog.png', whole_screen=True)
    # The path goes in through the clipboard: typing can drop characters of some scripts.
    subprocess.run(['xclip', '-selection', 'clipboard', '-loops', '1'], input=song.encode(),
                   env=desktop.env, check=True)
    board.key('ctrl+a', 'ctrl+v', 'Return')
    expected = b'[\xd2\xf4\xc0\xd6]\r\nsong one.wav=' + song.encode() + b'\r\n'
    content = wait_until(lambda: read_or_empty(ini) == expected and expected) or read_or_empty(ini)
    check(content == expected, f'music.ini holds the entry: {content!r}')
    left, top, _, _, _ = LAYOUT['列表框1']
    board.at(left + 40, top + 10)
    desktop.x('xdotool', 'click', '--repeat', '2', '--delay', '80', '1')
    sounds(sound, 2200, 'a double-click plays the music file')
    board.shot('music-list.png')
    board.at(left + 40, top + 10)
    desktop.x('xdotool', 'click', '1')
    board.click('按钮16')
    check(wait_until(lambda: read_or_empty(ini) == b'[\xd2\xf4\xc0\xd6]\r\n'), 'Delete removes the entry')
    board.click('按钮4')

    pin_and_unpin(board)

    # Banners and chat buttons, through the stub.
    shop, chat_a, chat_b = EXTRAS['shop'], EXTRAS['chatA'], EXTRAS['chatB']
    board.at(*centre('图片框2'))
    desktop.x('xdotool', 'mousedown', '1')
    check(wait_until(lambda: records(urls) == [shop]), 'the lower banner opens the shop on the press')
    desktop.x('xdotool', 'mouseup', '1')
    board.at(*centre('图片框1'))
    desktop.x('xdotool', 'mousedown', '1')
    # Nothing may come while the button is down: watched over ten looks.
    opened_early = any(time.sleep(POLL) or len(records(urls)) > 1 for _ in range(10))
    check(not opened_early, 'the top banner waits for the release')
    desktop.x('xdotool', 'mouseup', '1')
    check(wait_until(lambda: records(urls) == [shop, shop]), 'the top banner opens the shop on the release')
    board.click('图片框1', button=3)
    board.click('图片框2', button=3)
    for name in ['按钮1', '按钮13', '按钮2']:
        board.click(name)
    want = [shop, shop, chat_a, chat_a, chat_b]
    got = wait_until(lambda: records(urls) == want and want) or records(urls)
    check(got == want, f'right clicks open nothing; the chat buttons open their links: {got}')

    measure_and_close(board, sound, ini, 'click to sound')



def read_or_empty(path):
    try:
        with open(path, 'rb') as f:
            return f.read()
    except FileNotFoundError:
        return b''


def pin_and_unpin(board):
    # The native window is made anew when the flag changes: look it up again each time.
    def above(wanted):
        def look():
            board.window = board.find_window() or board.window
            return ('_NET_WM_STATE_ABOVE' in board.net_state()) == wanted
        return wait_until(look)
    board.click('按钮_播放85')
    check(above(True), '"置顶" pins the window above others')
    board.click('按钮_播放51')
    check(above(False), '"取消置顶" releases it')


def outer_size_and_kit(board, folder):
    geometry = board.desktop.x('xdotool', 'getwindowgeometry', board.window)
    extents = board.desktop.x('xprop', '-id', board.window, '_NET_FRAME_EXTENTS')
    try:
        l, r, t, b = (int(v) for v in extents.split('=')[1].split(','))
        w, h = (int(v) for v in geometry.split('Geometry: ')[1].split()[0].split('x'))
        if WINE_ZIP:
            # Qt sizes the window against the frame Windows reports, which under Wine is not
            # the frame the X window manager draws: the client area is what can be checked.
            check(w == 764 and 640 < h < 688,
                  f'the client area is 764 wide and 688 high less the Windows caption '
                  f'(is {w}x{h}; the X frame around it {l},{r},{t},{b})')
        else:
            check((w + l + r, h + t + b) == (764, 688),
                  f'the window with its frame measures 764 by 688 (is {w}x{h} inside {l},{r},{t},{b})')
    except (IndexError, ValueError):
        check(False, f'window geometry readable: {geometry!r} {extents!r}')
    kit = os.path.join(folder, 'SkinH_EL.dll')
    size = int(EXTRAS['kitBytes'])
    check(os.path.exists(kit) and os.path.getsize(kit) == size, f'the kit file is written, {size} bytes')
    return kit


def measure_and_close(board, sound, ini, what):
    median = click_to_sound(board, sound, '按钮_播放69')
    print(f'      {what}, disk driver position: median {median} ms')
    before = open(ini, 'rb').read()
    status = board.close()
    check(status == 0, f'closing the window ends the program with status 0 (got {status})')
    check(open(ini, 'rb').read() == before, 'closing leaves music.ini as it was')


def effects_pause_and_slider(board, sound):
    # Effects from several groups, captions that differ from their clips among them.
    for name in ['按钮_播放69', '按钮_播放72', '按钮_播放30', '按钮_播放16', '按钮_播放87',
                 '按钮_播放29', '按钮_播放56', '按钮3']:
        board.click(name)
        sounds(sound, pitch_of(name), f'{name} sounds its own clip')

    board.click('按钮_播放5')
    board.click('按钮4')
    silent(sound, 'the pause button silences the player')
    board.click('按钮_播放6')
    board.click('按钮_播放7')
    sounds(sound, pitch_of('按钮_播放7'), 'a new effect cuts off the one before')
    sound.after(sound.mark(), CLIP_SECONDS)  # the length of the cut-off clip goes by
    silent(sound, 'the cut-off clip does not come back')

    board.click('按钮_播放84')
    board.click('按钮15')
    sounds(sound, pitch_of('按钮_播放84'), '"恐怖笛声" keeps sounding through a pause')
    silent(sound, '"恐怖笛声" ends by itself', timeout=CLIP_SECONDS + 1)

    board.click('滑块条1')
    board.key('Home')
    board.click('按钮_播放9')
    silent(sound, 'the slider at 0 silences')
    board.click('滑块条1')
    board.key('End')
    board.click('按钮_播放9')
    sounds(sound, pitch_of('按钮_播放9'), 'the slider back at 100 sounds again')
    board.click('按钮4')


def click_to_sound(board, sound, name, clicks=20):
    """Median time from a click to the first loud frame the disk driver wrote, in ms: the
    driver writes in real time, so a frame's position in the file is its time."""
    got = []
    for _ in range(clicks):
        board.click('按钮4')
        wait_until(lambda: sound.latest(0.1)[0] <= SILENT, 2)
        mark = sound.mark()
        board.at(*centre(name))
        board.desktop.x('xdotool', 'click', '1')
        sound.after(mark, 0.4)
        with open(sound.path, 'rb') as f:
            f.seek(mark * FRAME)
            samples = array.array('h')
            data = f.read()
            samples.frombytes(data[:len(data) // FRAME * FRAME])
        loud = next((i for i, x in enumerate(samples[0::2]) if abs(x) > LOUD), None)
        if loud is not None:
            got.append(1000.0 * loud / RATE)
    board.click('按钮4')
    got.sort()
    return got[len(got) // 2] if got else None


def wine_scenario(root, desktop):
    """The Windows program under Wine: what the Linux run checks, but for the native file
    dialog (the list is written beforehand, in code page 936) and the URL handlers."""
    folder = make_program_folder(root, 'board')
    music = os.path.join(root, 'my music')
    os.makedirs(music)
    songs = [('song one.wav', 2200), ('歌曲二.wav', 1900), ('第三首.wav', 2500)]
    lines = [b'[\xd2\xf4\xc0\xd6]']
    for file_name, pitch in songs:
        path = os.path.join(music, file_name)
        subprocess.run(['sox', '-q', '-n', '-r', '44100', '-c', '2', path, 'synth', '3', 'sine',
                        str(pitch), 'vol', '0.6'], check=True)
        lines.append(file_name.encode('gbk') + b'=' + windows_path(path).encode('gbk'))
    ini = os.path.join(folder, 'music.ini')
    with open(ini, 'wb') as f:
        f.write(b'\r\n'.join(lines) + b'\r\n')
    before_delete = open(ini, 'rb').read()

    audio = os.path.join(root, 'out.raw')
    board = Board(desktop, folder, audio, os.path.join(root, 'urls.txt'))
    sound = Recording(audio)
    check(board.window is not None, 'the window opens under Wine')
    if board.window is None:
        return
    name = desktop.x('xdotool', 'getwindowname', board.window).strip()
    check(name == 'Lumaren MC Quellon软件', f'the caption reads "Lumaren MC Quellon软件" ({name!r})')
    kit = outer_size_and_kit(board, folder)
    attrib = subprocess.run(['wine', 'cmd', '/c', 'attrib', windows_path(kit)], env=board.desktop.env |
                            {'WINEDEBUG': '-all'}, capture_output=True, text=True).stdout
    flags = attrib.upper().split('Z:')[0]  # "A    H    Z:\\...": the attributes, then the path
    check('H' in flags, f'the kit file is hidden: {attrib.strip()!r}')
    board.shot('wine-board.png')

    effects_pause_and_slider(board, sound)

    # The list written in code page 936: every name shown, each plays its own file.
    left, top, _, _, _ = LAYOUT['列表框1']
    row = 16  # the list's line height (宋体 12 px)
    for index, (file_name, pitch) in enumerate(songs):
        board.at(left + 40, top + 8 + index * row)
        desktop.x('xdotool', 'click', '--repeat', '2', '--delay', '80', '1')
        sounds(sound, pitch, f'a double-click plays "{file_name}"')
    board.shot('wine-music-list.png')
    board.click('按钮4')
    board.at(left + 40, top + 8 + row)
    desktop.x('xdotool', 'click', '1')
    board.click('按钮16')
    expected = before_delete.replace(lines[2] + b'\r\n', b'')
    check(wait_until(lambda: read_or_empty(ini) == expected),
          'Delete removes "歌曲二.wav" and keeps every other byte')

    pin_and_unpin(board)

    measure_and_close(board, sound, ini, 'click to sound under Wine')


if __name__ == '__main__':
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
