#!/usr/bin/env python3
"""The real quellon binary as a user meets it: a fresh program folder with clips (each a tone of
its own pitch), an X server with a window manager, SDL's disk driver writing what is played to a
file, and a stub xdg-open that records what it is asked to open. Clicks go where the layout puts
the controls; the recorded sound is searched for each clip's tone.

Usage: e2e_test.py <build dir>   (needs Xvfb, openbox, xdotool, xprop, xclip, ImageMagick, sox,
                                  lame)
       e2e_test.py <build dir> --installed [program]
         installed use, as root: the program (by default the build's, copied into a folder
         that root owns; or an installed one, /usr/bin/quellon) run by an ordinary user
         (QUELLON_E2E_USER, made when missing), with the clips in that user's data folder and
         Chinese as the system's language; then an admin's list that everyone may write
         beside the program. Exits 77 (skipped) when not run as root.
       e2e_test.py <build dir> --wine <zip>
         the Windows program from its portable zip, under Wine (the prefix WINEPREFIX names), in
         three runs: SDL's disk driver; no audio setting at all, heard through Wine's own output
         into a PulseAudio null sink (needs pulseaudio, parec), with the system's Open dialog and
         the links through Wine's URL handling; and the display at 150 %. <build dir> gives the
         layout tool (a Linux build).
"""
import array
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else 'build')
WINE_ZIP = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[2] == '--wine' else None
# Beside the zip (cpack -G NSIS): the same program as an installer.
WINE_INSTALLER = WINE_ZIP[:-len('.zip')] + '.exe' if WINE_ZIP else None
INSTALLED = len(sys.argv) > 2 and sys.argv[2] == '--installed'
INSTALLED_PROGRAM = sys.argv[3] if INSTALLED and len(sys.argv) > 3 else None
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SHOTS = os.path.join(BUILD, 'e2e-shots-wine' if WINE_ZIP else
                     'e2e-shots-installed' if INSTALLED else 'e2e-shots')
# SWITCH: the music list follows the location rule (the list in the user's data folder when the
# program folder is not theirs, an admin's shared list written in place). Set to False to check
# only the skin, the clips and the Open dialog of installed use, the list's checks reported as
# skipped.
INSTALLED_LIST_CHECKS = True  # <- the switch
INSTALLED_LIST_CHECKS |= os.environ.get('QUELLON_E2E_INSTALLED_LIST') == '1'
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
CLIP_BUTTONS = []
BUTTON_KIND = '0'
BUTTONS = []
for line in run(os.path.join(BUILD, 'tools', 'quellon_clips'), '--layout').splitlines():
    name, kind, left, top, width, height, clip = line.split('\t')
    LAYOUT[name] = (int(left), int(top), int(width), int(height), clip)
    if kind == BUTTON_KIND:
        BUTTONS.append(name)
    if clip:
        CLIPS.append(clip)
        CLIP_BUTTONS.append(name)
DIRECT_BUTTON = '按钮_播放84'  # "恐怖笛声": its clip is played apart from the player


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
        # Room for the board at 150 %.
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-screen', '0',
                                      '1600x1200x24', '-nolisten', 'tcp'], pass_fds=(write_end,),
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


def disk_driver(audio_file):
    """What the board is told so that SDL writes what it plays to a file."""
    return {'SDL_AUDIODRIVER': 'disk',
            'SDL_DISKAUDIOFILE': windows_path(audio_file) if WINE_ZIP else audio_file}


class Board:
    """One running quellon. `sound` is what it is told about sound ({}: nothing, the system's
    own output); `scale` is the display scaling the program is expected to apply."""

    def __init__(self, desktop, folder, record, sound, scale=1.0, user=None, program=None,
                 kit_dir=None, env_more=None, args=()):
        """`user`: run as this user (pwd entry), with its home; `program`: the executable, when
        it is not in `folder`; `kit_dir`: where the kit is written, when not in `folder`;
        `args`: its command line."""
        self.desktop = desktop
        self.folder = folder
        self.scale = scale
        root = os.path.dirname(os.path.abspath(folder))
        # The measurements of the run's clips stay with the run.
        env = dict(desktop.env, PATH=os.path.join(root, 'stub-bin') + os.pathsep + os.environ['PATH'],
                   QUELLON_URL_RECORD=record, XDG_RUNTIME_DIR=os.path.join(root, 'run'),
                   XDG_CACHE_HOME=os.path.join(root, 'cache'), **sound)
        if user:
            env.update(HOME=user.pw_dir, USER=user.pw_name, LOGNAME=user.pw_name,
                       XDG_RUNTIME_DIR=os.path.join(root, 'run-' + user.pw_name))
            env.pop('XDG_DATA_HOME', None)
            env.pop('XDG_CACHE_HOME', None)
        env.update(env_more or {})
        for setting in ('QT_QPA_PLATFORM', 'PULSE_SERVER', 'PULSE_RUNTIME_PATH') + (
                () if 'SDL_AUDIODRIVER' in sound else ('SDL_AUDIODRIVER',)):
            env.pop(setting, None)
        os.makedirs(env['XDG_RUNTIME_DIR'], mode=0o700, exist_ok=True)
        ids = {}
        if user:
            os.chown(env['XDG_RUNTIME_DIR'], user.pw_uid, user.pw_gid)
            ids = dict(user=user.pw_uid, group=user.pw_gid, extra_groups=[])
        if program:
            command = [program]
        elif WINE_ZIP:
            env.update(WINEDEBUG='-all', WINEDLLOVERRIDES='mscoree,mshtml=')
            command = ['wine', os.path.join(folder, 'quellon.exe')]
        else:
            command = [os.path.join(folder, 'quellon')]
        command += list(args)
        self.env = env  # for more of the program's processes beside this one
        self.process = subprocess.Popen(command, cwd='/', env=env, stdout=subprocess.DEVNULL,
                                        stderr=open(os.path.join(root, 'quellon.log'), 'a'), **ids)
        self.window = wait_until(self.find_window, timeout=60 if WINE_ZIP else 20)
        if self.window:
            # The set-up has run (it writes the kit file, then applies the skin) and the window
            # has painted and settled: two looks in a row see the same picture.
            wait_until(lambda: os.path.exists(os.path.join(kit_dir or folder, 'SkinH_EL.dll')))
            self.settled()

    def own_windows(self):
        """The visible windows of this process (Wine's and Qt's windows carry the pid), each
        with the window it belongs to, if any: the board's own, then its dialogs."""
        found = []
        for window in self.desktop.x('xdotool', 'search', '--onlyvisible', '--pid',
                                     str(self.process.pid)).split():
            owner = self.desktop.x('xprop', '-id', window, 'WM_TRANSIENT_FOR').split('#')
            found.append((window, int(owner[1], 16) if len(owner) == 2 else None))
        return found

    def find_window(self):
        return next((window for window, owner in self.own_windows() if owner is None), None)

    def find_dialog(self):
        """A window that the board's window owns: under Wine the Open dialog has no title."""
        return next((window for window, owner in self.own_windows()
                     if owner is not None and owner == int(self.window)), None)

    def settled(self):
        last = [None]

        def same_picture():
            if self.process.poll() is not None:
                return True  # ended (crashed, say): no picture to wait for, and import would hang
            try:
                now = subprocess.run(['import', '-window', self.window, '-depth', '8', 'rgb:-'],
                                     env=self.desktop.env, capture_output=True, timeout=30).stdout
            except subprocess.TimeoutExpired:
                return False
            same, last[0] = now == last[0], now
            return same
        wait_until(same_picture)

    def at(self, x, y):
        """Moves to a point given in the layout's pixels, scaled as the program scales them."""
        self.desktop.x('xdotool', 'mousemove', '--window', self.window,
                       str(round(x * self.scale)), str(round(y * self.scale)))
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
        for attempt in range(2):
            self.desktop.x('xdotool', 'windowactivate', '--sync', self.window)
            self.key('alt+F4')
            try:
                return self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                # A window still shown by a program waiting for events never had the key (a
                # window manager slow to give it the focus): pressed once more. Anything else
                # is the program's fault.
                lost_key = self.find_window() and self.waits_for_events()
                self.tell_why_still_running()
                if attempt or not lost_key:
                    break
                print('      its window is shown and its thread waits for events: alt+F4 again')
        self.process.kill()
        self.process.wait()
        return None

    def waits_for_events(self):
        """Whether the window's thread sleeps in its event loop's poll (Linux's word for it)."""
        try:
            with open(f'/proc/{self.process.pid}/wchan') as wchan:
                return wchan.read().startswith('poll_schedule_timeout')
        except OSError:
            return False

    def tell_why_still_running(self):
        """What a board that did not end was doing: whether its window was still shown (the
        close never reached it, or its window's thread was held) and where each thread was."""
        pid = self.process.pid
        print(f'      still running 10 s after alt+F4, windows shown: {self.own_windows()}')
        stacks = ''
        if shutil.which('gdb'):
            try:
                stacks = subprocess.run(['gdb', '-p', str(pid), '-batch', '-nx', '-ex',
                                         'thread apply all bt 12'], capture_output=True,
                                        text=True, timeout=60).stdout
            except subprocess.TimeoutExpired:
                pass
        if not stacks:
            for task in sorted(os.listdir(f'/proc/{pid}/task')):
                with open(f'/proc/{pid}/task/{task}/comm') as comm, \
                        open(f'/proc/{pid}/task/{task}/wchan') as wchan:
                    stacks += f'{task} {comm.read().strip()} in {wchan.read().strip()}\n'
        print('\n'.join('      | ' + line for line in stacks.splitlines()
                        if line.startswith(('Thread', '#', '[')) or ' in ' in line))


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
        copy_demo_clips(root, folder)
    return folder


def demo_clips(root):
    """The tone clips of a run, made once for all its folders: encoding 77 clips takes a while."""
    made = os.path.join(root, 'clips')
    if not os.path.isdir(made):
        subprocess.run(['bash', os.path.join(SOURCE, 'scripts', 'make_demo_clips.sh'), made,
                        os.path.join(BUILD, 'tools', 'quellon_clips')],
                       env=dict(os.environ, CLIP_SECONDS=str(CLIP_SECONDS)), check=True,
                       stdout=subprocess.DEVNULL)
    return made


def copy_demo_clips(root, folder):
    made = demo_clips(root)
    os.makedirs(folder, exist_ok=True)
    for clip in os.listdir(made):
        shutil.copy(os.path.join(made, clip), folder)


def records(path):
    """The addresses the stand-in handlers were asked to open, one a line (the Windows one
    writes its line quoted, with CR LF)."""
    try:
        with open(path, encoding='utf-8') as f:
            return [line.rstrip('\r\n').strip('"') for line in f]
    except FileNotFoundError:
        return []


def make_stub_xdg_open(root):
    """A stand-in xdg-open first on PATH: it records what it is asked to open (under Wine,
    winebrowser hands web addresses to it)."""
    stub_bin = os.path.join(root, 'stub-bin')
    os.makedirs(stub_bin, exist_ok=True)
    with open(os.path.join(stub_bin, 'xdg-open'), 'w') as f:
        f.write('#!/bin/sh\nprintf "%s\\n" "$*" >> "$QUELLON_URL_RECORD"\n')
    os.chmod(os.path.join(stub_bin, 'xdg-open'), 0o755)
    return os.path.join(root, 'urls.txt')


def run_on_desktop(prefix, body):
    """`body(root, desktop)` in a fresh folder on a desktop of its own, with the stand-in
    xdg-open; prints the summary and gives the exit status."""
    root = tempfile.mkdtemp(prefix=prefix)
    os.chmod(root, 0o755)  # an ordinary user reaches what lies below
    desktop = Desktop(root)
    make_stub_xdg_open(root)
    try:
        body(root, desktop)
    finally:
        desktop.close()
        shutil.rmtree(root, ignore_errors=True)
    print(f'{len(passed)} passed, {len(failures)} failed')
    return 1 if failures else 0


def main():
    if INSTALLED and os.geteuid() != 0:
        print('installed use is tried as root, which makes the folder and the user: skipped')
        return 77
    os.makedirs(SHOTS, exist_ok=True)

    def scenarios(root, desktop):
        try:
            if WINE_ZIP:
                wine_scenario(root, desktop)
                wine_system_output_scenario(root, desktop)
                wine_scaled_scenario(root, desktop)
                wine_installed_scenario(root, desktop)
                if os.path.exists(WINE_INSTALLER):
                    wine_installed_scenario(root, desktop, WINE_INSTALLER)
                else:
                    check(False, f'the installer {WINE_INSTALLER} is there')
            elif INSTALLED:
                installed_scenario(root, desktop)
            else:
                scenario(root, desktop)
        finally:
            print(f'\nscreenshots in {SHOTS}')

    return run_on_desktop('quellon-e2e-', scenarios)


def scenario(root, desktop):
    urls = make_stub_xdg_open(root)

    # An unskinned start first: an empty kit file counts as present and loads nothing.
    plain = make_program_folder(root, 'plain', clips=False)
    open(os.path.join(plain, 'SkinH_EL.dll'), 'wb').close()
    board = Board(desktop, plain, urls, disk_driver(os.path.join(root, 'plain.raw')))
    if not board.window:
        check(False, 'the unskinned window opens')
        return
    plain_shot = board.shot('unskinned.png')
    status = board.close()
    check(status == 0, f'the unskinned board closes with status 0 (got {status})')

    folder = make_program_folder(root, 'board')
    audio = os.path.join(root, 'out.raw')
    board = Board(desktop, folder, urls, disk_driver(audio))
    sound = Recording(audio)
    check(board.window is not None, 'the window opens')
    if not board.window:
        return
    outer_size_and_kit(board, folder)
    window_icon_is_own(board)
    skinned_shot = board.shot('skinned.png')
    captions_inside_buttons(board, skinned_shot)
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
    add_through_dialog(board, song)
    expected = MUSIC_SECTION + b'song one.wav=' + song.encode() + b'\r\n'
    content = wait_until(lambda: read_or_empty(ini) == expected and expected) or read_or_empty(ini)
    check(content == expected, f'music.ini holds the entry: {content!r}')
    double_click_row(board, 0)
    sounds(sound, 2200, 'a double-click plays the music file')
    board.shot('music-list.png')
    select_row(board, 0)
    board.click('按钮16')
    check(wait_until(lambda: read_or_empty(ini) == MUSIC_SECTION), 'Delete removes the entry')
    board.click('按钮4')

    pin_and_unpin(board)
    links_left_button_only(board, urls)
    measure_and_close(board, sound, ini, 'click to sound')

    one_loudness(root, desktop, urls)


def tone_at(path, lufs, seconds=CLIP_SECONDS):
    """A WAV of 1 kHz in both channels, whatever the file's name: its loudness in LUFS is its
    amplitude's level in dBFS."""
    subprocess.run(['sox', '-q', '-n', '-r', '44100', '-c', '2', '-t', 'wav', path, 'synth',
                    str(seconds), 'sine', '1000', 'vol', f'{10 ** (lufs / 20):.5f}'], check=True)


def level_of(board, sound, start):
    """The level (RMS, dB) of 0.8 s of what `start` sets sounding, from 0.3 s after it is first
    heard: the same tone throughout, so that levels compare as loudness does."""
    board.click('按钮4')
    wait_until(lambda: sound.latest(0.1)[0] <= SILENT, 2)
    mark = sound.mark()
    start()

    def first_heard():
        with open(sound.path, 'rb') as f:
            f.seek(mark * FRAME)
            data = f.read()
        samples = array.array('h')
        samples.frombytes(data[:len(data) // FRAME * FRAME])
        return next((i for i, x in enumerate(samples[0::2]) if abs(x) > 200), None)

    heard = wait_until(first_heard, 5)
    if heard is None:
        return -200.0
    begin = mark + heard + int(0.3 * RATE)
    end = sound.after(begin, 0.8)
    with open(sound.path, 'rb') as f:
        f.seek(begin * FRAME)
        samples = array.array('h')
        samples.frombytes(f.read((end - begin) * FRAME))
    left = samples[0::2]
    mean_square = sum(x * x for x in left) / max(len(left), 1)
    board.click('按钮4')
    return 10 * math.log10(mean_square) if mean_square > 0 else -200.0


def one_loudness(root, desktop, urls):
    """Clips of -6 and -30 LUFS beside the program and a song of the music list are heard at the
    loudness of a board's own clip once measured; with levelling off, each at its own level."""
    folder = make_program_folder(root, 'levelled', clips=False)
    own, loud, quiet = '按钮_播放69', '按钮_播放72', '按钮_播放30'
    os.makedirs(os.path.join(folder, 'clips'), exist_ok=True)  # the zip has the board's own
    tone_at(os.path.join(folder, 'clips', LAYOUT[own][4]), -18)  # the default set's
    tone_at(os.path.join(folder, LAYOUT[loud][4]), -6)
    tone_at(os.path.join(folder, LAYOUT[quiet][4]), -30)
    song = os.path.join(root, 'levelled music', 'quiet song.wav')
    os.makedirs(os.path.dirname(song))
    tone_at(song, -30, 3)
    if WINE_ZIP:
        # The user's folders of the prefix: %LOCALAPPDATA%\Quellon\cache, %APPDATA%\Quellon.
        import pwd
        home = os.path.join(desktop.env['WINEPREFIX'], 'drive_c', 'users',
                            pwd.getpwuid(os.getuid()).pw_name, 'AppData')
        cache = os.path.join(home, 'Local', 'Quellon', 'cache', 'loudness.txt')
        settings = os.path.join(home, 'Roaming', 'Quellon', 'settings.ini')
        for old in (cache, settings):
            if os.path.exists(old):
                os.remove(old)
        song_key, env_more = windows_path(song), {}
    else:
        cache = os.path.join(root, 'levelled-cache', 'quellon', 'loudness.txt')
        settings = os.path.join(root, 'levelled-data', 'quellon', 'settings.ini')
        song_key = song
        env_more = {'XDG_CACHE_HOME': os.path.join(root, 'levelled-cache'),
                    'XDG_DATA_HOME': os.path.join(root, 'levelled-data')}
    with open(os.path.join(folder, 'music.ini'), 'wb') as f:
        f.write(MUSIC_SECTION + b'quiet song.wav=' + song_key.encode() + b'\r\n')
    audio = os.path.join(root, 'levelled.raw')
    board = Board(desktop, folder, urls, disk_driver(audio), env_more=env_more)
    sound = Recording(audio)
    if not board.window:
        check(False, 'the window opens for the loudness checks')
        return
    reference = level_of(board, sound, lambda: board.click(own))

    def measured(path):
        return wait_until(lambda: path in read_or_empty(cache).decode('utf-8', 'replace'), 20)

    for name, lufs in ((loud, -6), (quiet, -30)):
        first = level_of(board, sound, lambda: board.click(name))
        check(abs(first - reference - (lufs + 18)) < 1,
              f'{name} ({lufs} LUFS) is heard as it is before it is measured: '
              f'{first - reference:+.1f} dB against the board\'s own clip')
        check(measured(LAYOUT[name][4]), f'{name} is measured and remembered')
        levelled = level_of(board, sound, lambda: board.click(name))
        check(abs(levelled - reference) < 1,
              f'{name} ({lufs} LUFS) is heard at the board\'s loudness: '
              f'{levelled - reference:+.1f} dB against its own clip')

    check(measured(song_key), 'a song of the music list is measured once the list shows it')
    levelled = level_of(board, sound, lambda: double_click_row(board, 0))
    check(abs(levelled - reference) < 1,
          f'a -30 LUFS song is heard at the board\'s loudness: {levelled - reference:+.1f} dB')

    # 统一响度, the volume slider's one right-click entry, switched off.
    board.click('滑块条1', button=3)
    time.sleep(0.5)
    board.desktop.x('xdotool', 'mousemove_relative', '30', '10', 'click', '1')
    check(wait_until(lambda: b'levelling=off' in read_or_empty(settings), 10),
          'the slider\'s menu switches levelling off, and it is kept')
    for name, lufs in ((loud, -6), (quiet, -30)):
        heard = level_of(board, sound, lambda: board.click(name))
        check(abs(heard - reference - (lufs + 18)) < 1,
              f'with levelling off, {name} is heard at its own {lufs} LUFS: '
              f'{heard - reference:+.1f} dB against the board\'s own clip')
    status = board.close()
    check(status == 0, f'the levelled board closes with status 0 (got {status})')


MUSIC_SECTION = b'[\xd2\xf4\xc0\xd6]\r\n'  # "[音乐]" in code page 936
LIST_ROW = 16  # the list's line height, in the layout's pixels (宋体 12 px)


def select_row(board, index):
    left, top, _, _, _ = LAYOUT['列表框1']
    board.at(left + 40, top + 8 + index * LIST_ROW)
    board.desktop.x('xdotool', 'click', '1')


def double_click_row(board, index):
    left, top, _, _, _ = LAYOUT['列表框1']
    board.at(left + 40, top + 8 + index * LIST_ROW)
    board.desktop.x('xdotool', 'click', '--repeat', '2', '--delay', '80', '1')


def add_through_dialog(board, path, shot='file-dialog.png'):
    """Add (按钮14) through the system's file dialog."""
    board.click('按钮14')
    choose_in_dialog(board, path, shot)


def choose_in_dialog(board, path, shot):
    """The dialog the board's window owns opens, the file's path goes in through the clipboard
    (typing can drop characters of some scripts) and Enter; the dialog closes."""
    dialog = wait_until(board.find_dialog, timeout=30 if WINE_ZIP else 10)
    check(dialog is not None, f'the file dialog opens, owned by the board ({os.path.basename(path)})')
    if dialog is None:
        return
    if shot:
        board.shot(shot, whole_screen=True)
    typed = windows_path(path) if WINE_ZIP else path
    clipboard = subprocess.Popen(['xclip', '-quiet', '-selection', 'clipboard'], env=board.desktop.env,
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
    clipboard.stdin.write(typed.encode())
    clipboard.stdin.close()
    try:
        # The clipboard is owned once xclip has read what it serves.
        wait_until(lambda: typed in board.desktop.x('xclip', '-o', '-selection', 'clipboard'))
        board.desktop.x('xdotool', 'windowactivate', '--sync', dialog)
        board.key('ctrl+a', 'ctrl+v', 'Return')
        check(wait_until(lambda: board.find_dialog() is None, timeout=20) is not None,
              'the file dialog closes on Enter')
    finally:
        clipboard.kill()
        clipboard.wait()


def links_left_button_only(board, urls):
    """The banners and the chat buttons, through the system's handlers for their schemes: the
    lower banner on the press, the top one on the release, nothing for a right click."""
    desktop = board.desktop
    shop, chat_a, chat_b = EXTRAS['shop'], EXTRAS['chatA'], EXTRAS['chatB']
    board.at(*centre('图片框2'))
    desktop.x('xdotool', 'mousedown', '1')
    check(wait_until(lambda: records(urls) == [shop], timeout=20),
          f'the lower banner opens the shop on the press: {records(urls)}')
    desktop.x('xdotool', 'mouseup', '1')
    board.at(*centre('图片框1'))
    desktop.x('xdotool', 'mousedown', '1')
    # Nothing may come while the button is down: watched for longer than an opening takes to
    # be recorded (under Wine, a process or two are started for it).
    opened_early = any(time.sleep(POLL) or len(records(urls)) > 1
                       for _ in range(60 if WINE_ZIP else 10))
    check(not opened_early, 'the top banner waits for the release')
    desktop.x('xdotool', 'mouseup', '1')
    check(wait_until(lambda: records(urls) == [shop, shop], timeout=20),
          'the top banner opens the shop on the release')
    board.click('图片框1', button=3)
    board.click('图片框2', button=3)
    want = [shop, shop]
    # One at a time: each opening is a process of its own under Wine, and may overtake another.
    for name, link in [('按钮1', chat_a), ('按钮13', chat_a), ('按钮2', chat_b)]:
        board.click(name)
        want.append(link)
        wait_until(lambda: len(records(urls)) >= len(want), timeout=20)
    got = records(urls)
    check(got == want, f'right clicks open nothing; the chat buttons open their links: {got}')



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
            # Scaled, it grows by the factor.
            width, height = round(764 * board.scale), round(688 * board.scale)
            check(w == width and height * 0.93 < h < height,
                  f'the client area is {width} wide and {height} high less the Windows caption '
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

    board.click(DIRECT_BUTTON)
    board.click('按钮15')
    sounds(sound, pitch_of(DIRECT_BUTTON), '"恐怖笛声" keeps sounding through a pause')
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


def ordinary_user():
    """The user who runs the installed program: made when missing, with a fresh home."""
    import pwd
    name = os.environ.get('QUELLON_E2E_USER', 'quellon-e2e')
    try:
        user = pwd.getpwnam(name)
    except KeyError:
        subprocess.run(['useradd', '--create-home', '--shell', '/bin/sh', name], check=True)
        user = pwd.getpwnam(name)
    for leftover in ('.local', '.config', '.cache'):
        shutil.rmtree(os.path.join(user.pw_dir, leftover), ignore_errors=True)
    return user


def give(user, *paths):
    for path in paths:
        for top, dirs, files in os.walk(path):
            for name in [top] + [os.path.join(top, n) for n in dirs + files]:
                os.chown(name, user.pw_uid, user.pw_gid)


CHEER = '欢呼掌声.mp3'
DEFAULT_SET = os.path.join(BUILD, 'bin', 'clips')  # the clips the build made


def default_set_then_own(root, board, sound, own_folder, user, what):
    """With no clip of its name in the user's folders, 欢呼掌声 sounds from the default set
    that comes with the program; the user's own file of that name, once there, wins."""
    (name,) = [n for n, row in LAYOUT.items() if row[4] == CHEER]
    board.click(name)
    heard = wait_until(lambda: (lambda r: r if r[0] > LOUD else None)(sound.latest()), 3.0) or (0, 0.0)
    check(heard[0] > LOUD and abs(heard[1] - pitch_of(name)) >= 12,
          f'{what}: {CHEER} sounds from the default set (peak {heard[0]}, {heard[1]:.0f} Hz)')
    board.click('按钮4')
    os.makedirs(own_folder, exist_ok=True)
    shutil.copy(os.path.join(demo_clips(root), CHEER), own_folder)
    if user:
        give(user, own_folder)
    board.click(name)
    sounds(sound, pitch_of(name), f'{what}: the user\'s own {CHEER} in their data folder wins')
    board.click('按钮4')


def installed_scenario(root, desktop):
    """An ordinary user runs a program that root installed: the program folder is not theirs,
    so the kit and the list live in their data folder, where their clips lie too."""
    urls = make_stub_xdg_open(root)
    user = ordinary_user()
    data = os.path.join(user.pw_dir, '.local', 'share', 'quellon')
    if INSTALLED_PROGRAM:
        program, folder = INSTALLED_PROGRAM, os.path.dirname(INSTALLED_PROGRAM)
    else:
        folder = os.path.join(root, 'opt', 'quellon')
        os.makedirs(folder)
        shutil.copy(os.path.join(BUILD, 'bin', 'quellon'), folder)
        if os.path.isdir(DEFAULT_SET):
            shutil.copytree(DEFAULT_SET, os.path.join(folder, 'clips'))
        program = os.path.join(folder, 'quellon')
        os.chmod(os.path.dirname(folder), 0o755)
        for top, dirs, files in os.walk(folder):
            os.chmod(top, 0o755)
    check(os.stat(folder).st_uid == 0 and not os.stat(folder).st_mode & 0o022,
          f'the program folder {folder} is root\'s alone to write')
    listen = os.path.join(root, 'listen')
    os.makedirs(listen)
    give(user, listen)
    music = os.path.join(root, 'music')
    song = os.path.join(music, '歌曲 one.wav')
    make_song(song, 2200)
    chinese = {'LANG': 'zh_CN.UTF-8', 'LANGUAGE': 'zh_CN', 'LC_ALL': 'zh_CN.UTF-8'}

    def start(name):
        audio = os.path.join(listen, name + '.raw')
        board = Board(desktop, folder, urls, disk_driver(audio), user=user, program=program,
                      kit_dir=data, env_more=chinese)
        return board, Recording(audio)

    # A new user, nothing of theirs yet: the board plays the clips that came with it.
    board, sound = start('first-use')
    check(board.window is not None, 'the installed program opens its window for an ordinary user')
    if not board.window:
        return
    if INSTALLED_PROGRAM or os.path.isdir(DEFAULT_SET):
        default_set_then_own(root, board, sound, data, user, 'installed, first use')
    else:
        print('      the default clips are not made in this build (QUELLON_CLIPS=OFF): not tried')
    board.close()
    # The user's clips, in their data folder.
    os.makedirs(data, exist_ok=True)
    copy_demo_clips(root, data)
    give(user, os.path.join(user.pw_dir, '.local'))

    board, sound = start('installed')
    check(board.window is not None, 'the installed program opens again')
    if not board.window:
        return
    kit = os.path.join(data, 'SkinH_EL.dll')
    check(os.path.exists(kit) and os.path.getsize(kit) == int(EXTRAS['kitBytes']),
          f'the kit is written into the user\'s data folder {data}')
    check(not os.path.exists(os.path.join(folder, 'SkinH_EL.dll')), 'nothing is written beside the program')
    board.shot('installed-skinned.png')
    for name in ['按钮_播放69', DIRECT_BUTTON]:
        board.click(name)
        sounds(sound, pitch_of(name), f'{name} sounds its clip from the data folder')
    board.click('按钮4')

    # A sound of the user's own on a button, through its menu: copied into the data folder,
    # never beside the program, and heard at the next click.
    (cheer,) = [n for n, row in LAYOUT.items() if row[4] == CHEER]
    board.click(cheer, button=3)
    time.sleep(0.5)
    board.key('Down', 'Return')  # "选择我的声音…", the menu's first entry
    choose_in_dialog(board, song, shot=None)
    with open(song, 'rb') as f:
        wanted = f.read()
    check(wait_until(lambda: read_or_empty(os.path.join(data, CHEER)) == wanted, timeout=20),
          f'the chosen sound is copied into the data folder as {CHEER}')
    check(not os.path.exists(os.path.join(folder, CHEER)), 'nothing is copied beside the program')
    board.click(cheer)
    sounds(sound, 2200, f'{cheer} plays the user\'s sound at the next click')
    board.click('按钮4')

    # The Open dialog in the system's language (Qt's own texts).
    add_through_dialog(board, song, shot='installed-open-dialog-zh_CN.png')
    ini = os.path.join(data, 'music.ini')
    expected = MUSIC_SECTION + '歌曲 one.wav='.encode('gb18030') + song.encode('gb18030') + b'\r\n'
    if INSTALLED_LIST_CHECKS:
        content = wait_until(lambda: read_or_empty(ini) == expected and expected) or read_or_empty(ini)
        check(content == expected, f'the Add goes into the data folder\'s music.ini: {content!r}')
    check(board.close() == 0, 'the installed board closes with status 0')
    if INSTALLED_LIST_CHECKS:
        board, sound = start('installed-again')
        double_click_row(board, 0)
        sounds(sound, 2200, 'after a restart the added song is in the list and plays')
        board.close()

    # An admin's list that every user may write, in the folder only root may change.
    if INSTALLED_PROGRAM:
        print('      (an admin\'s shared list is tried with the copied program only)')
        return
    shared = os.path.join(folder, 'music.ini')
    with open(shared, 'wb') as f:
        f.write(MUSIC_SECTION)
    os.chmod(shared, 0o666)
    board, sound = start('shared')
    if board.window:
        add_through_dialog(board, song, shot=None)
        if INSTALLED_LIST_CHECKS:
            content = wait_until(lambda: read_or_empty(shared) == expected and expected) or read_or_empty(shared)
            check(content == expected, f'the Add lands in the admin\'s shared list: {content!r}')
            check(os.stat(shared).st_uid == 0, 'the shared list stays root\'s')
        board.close()
    if not INSTALLED_LIST_CHECKS:
        print('      list checks of installed use skipped (INSTALLED_LIST_CHECKS is off)')


def make_song(path, pitch):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(['sox', '-q', '-n', '-r', '44100', '-c', '2', path, 'synth', '3', 'sine',
                    str(pitch), 'vol', '0.6'], check=True)


def wine_scenario(root, desktop):
    """The Windows program under Wine, heard through SDL's disk driver: what the Linux run
    checks but for the file dialog (the list is written beforehand, in code page 936)."""
    folder = make_program_folder(root, 'board')
    songs = [('song one.wav', 2200), ('歌曲二.wav', 1900), ('第三首.wav', 2500)]
    lines = [MUSIC_SECTION.rstrip(b'\r\n')]
    for file_name, pitch in songs:
        path = os.path.join(root, 'my music', file_name)
        make_song(path, pitch)
        lines.append(file_name.encode('gbk') + b'=' + windows_path(path).encode('gbk'))
    ini = os.path.join(folder, 'music.ini')
    with open(ini, 'wb') as f:
        f.write(b'\r\n'.join(lines) + b'\r\n')
    before_delete = open(ini, 'rb').read()

    audio = os.path.join(root, 'out.raw')
    board = Board(desktop, folder, os.path.join(root, 'urls.txt'), disk_driver(audio))
    sound = Recording(audio)
    check(board.window is not None, 'the window opens under Wine')
    if board.window is None:
        return
    name = desktop.x('xdotool', 'getwindowname', board.window).strip()
    check(name == CAPTION, f'the caption reads "{CAPTION}" ({name!r})')
    window_icon_is_own(board)
    program_file_is_own(folder)
    kit = outer_size_and_kit(board, folder)
    attrib = wine_run(desktop, 'cmd', '/c', 'attrib', windows_path(kit))
    flags = attrib.upper().split('Z:')[0]  # "A    H    Z:\\...": the attributes, then the path
    check('H' in flags, f'the kit file is hidden: {attrib.strip()!r}')
    captions_inside_buttons(board, board.shot('wine-board.png'))

    effects_pause_and_slider(board, sound)
    command_line_reaches_the_board(board, sound, folder)

    # The list written in code page 936: every name shown, each plays its own file.
    for index, (file_name, pitch) in enumerate(songs):
        double_click_row(board, index)
        sounds(sound, pitch, f'a double-click plays "{file_name}"')
    board.shot('wine-music-list.png')
    board.click('按钮4')
    select_row(board, 1)
    board.click('按钮16')
    expected = before_delete.replace(lines[2] + b'\r\n', b'')
    check(wait_until(lambda: read_or_empty(ini) == expected),
          'Delete removes "歌曲二.wav" and keeps every other byte')

    pin_and_unpin(board)

    measure_and_close(board, sound, ini, 'click to sound under Wine')

    one_loudness(root, desktop, os.path.join(root, 'urls.txt'))


def command_line_reaches_the_board(board, sound, folder):
    """quellon.exe --play reaches the running board through the user's own pipe; a name that no
    button has is refused with the usage."""
    name = '按钮_播放16'
    clip = LAYOUT[name][4]

    def remote(*args):
        try:
            return subprocess.run(['wine', os.path.join(folder, 'quellon.exe'), *args],
                                  env=board.env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, timeout=60).returncode
        except subprocess.TimeoutExpired:
            return 'no answer within 60 s'

    status = remote('--play', clip)
    check(status == 0, f'quellon.exe --play {clip} exits 0 (got {status})')
    sounds(sound, pitch_of(name), 'and the running board plays it')
    status = remote('--stop')
    check(status == 0, f'quellon.exe --stop exits 0 (got {status})')
    silent(sound, 'and the board falls silent')
    status = remote('--play', '没有这个按钮')
    check(status == 2, f'a name no button has exits 2 (got {status})')


CAPTION = 'Lumaren MC Quellon软件'


def program_file_is_own(folder):
    """What Explorer and Task Manager show of quellon.exe: every picture of the program's icon
    is carried in it, and its version information names the program and the zip's version."""
    exe = open(os.path.join(folder, 'quellon.exe'), 'rb').read()
    ico = open(os.path.join(SOURCE, 'assets', 'icon.ico'), 'rb').read()
    entries = [ico[6 + 16 * i:22 + 16 * i] for i in range(int.from_bytes(ico[4:6], 'little'))]
    pictures = [ico[int.from_bytes(e[12:16], 'little'):][:int.from_bytes(e[8:12], 'little')]
                for e in entries]
    check(pictures and all(p in exe for p in pictures),
          f'quellon.exe carries the program\'s icon ({len(pictures)} pictures)')
    version = os.path.basename(WINE_ZIP).split('-')[1]
    wanted = {'FileDescription': CAPTION, 'ProductName': 'Lumaren MC Quellon',
              'CompanyName': 'Lumaren', 'OriginalFilename': 'quellon.exe',
              'FileVersion': version, 'ProductVersion': version}
    got = {key: version_string(exe, key) for key in wanted}
    check(got == wanted, f'the version information of quellon.exe: {got}')


def version_string(exe, key):
    """A value of the version information: its key in UTF-16, padding to 32 bits, the value."""
    at = exe.find((key + '\0').encode('utf-16le'))
    if at < 0:
        return None
    at += 2 * (len(key) + 1)
    while exe[at:at + 2] == b'\0\0':
        at += 2
    end = at
    while exe[end:end + 2] != b'\0\0':
        end += 2
    return exe[at:end].decode('utf-16le', errors='replace')


def window_icon_is_own(board):
    """The icon the window shows (what Wine hands the window manager) is the program's own:
    each size it offers looks like the program's icon scaled to that size."""
    words = board.desktop.x('xprop', '-id', board.window, '-notype', '-len', '100000000', '-f',
                            '_NET_WM_ICON', '32c', '_NET_WM_ICON').partition('=')[2]
    words = words.replace(',', ' ').split()
    values = [int(word, 0) for word in words]
    sizes, unlike = [], []
    while len(values) > 2 and len(values) >= 2 + values[0] * values[1]:
        w, h = values[0], values[1]
        shown = values[2:2 + w * h]
        values = values[2 + w * h:]
        own = subprocess.run(['convert', os.path.join(SOURCE, 'assets', 'icon.png'), '-resize',
                              f'{w}x{h}!', '-depth', '8', 'rgba:-'], capture_output=True,
                             check=True).stdout
        # Pixels opaque in both, channel by channel (the property holds ARGB words).
        differences = [abs(((argb >> shift) & 255) - own[4 * i + channel])
                       for i, argb in enumerate(shown) if argb >> 24 > 200 and own[4 * i + 3] > 200
                       for channel, shift in ((0, 16), (1, 8), (2, 0))]
        sizes.append(f'{w}x{h}')
        if not differences or sum(differences) / len(differences) > 24:
            unlike.append(f'{w}x{h}')
    check(sizes and not unlike, f'the window shows the program\'s icon (sizes {sizes}, unlike it: {unlike})')


def wine_run(desktop, *command):
    return subprocess.run(['wine', *command], env=desktop.env | {'WINEDEBUG': '-all'},
                          capture_output=True, text=True).stdout


class SystemOutput:
    """The system's own output device: a PulseAudio server of this run with a null sink, where
    a desktop session's server listens (XDG_RUNTIME_DIR/pulse/native), so that the program is
    told nothing about sound. The sink's monitor is recorded to a file as it plays, silence
    included: a frame's position in the file is its time."""

    def __init__(self, root):
        run_dir = os.path.join(root, 'run')
        home = os.path.join(root, 'pulse-home')
        os.makedirs(run_dir, mode=0o700, exist_ok=True)
        os.makedirs(home, exist_ok=True)
        env = dict(os.environ, XDG_RUNTIME_DIR=run_dir, HOME=home)
        for setting in ('PULSE_SERVER', 'PULSE_RUNTIME_PATH'):
            env.pop(setting, None)
        self.server = subprocess.Popen(
            ['pulseaudio', '--daemonize=no', '--system=false', '-n', '--exit-idle-time=-1',
             '--load=module-native-protocol-unix auth-anonymous=1',
             '--load=module-null-sink sink_name=speakers rate=44100', '--load=module-always-sink'],
            env=env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(root, 'pulseaudio.log'), 'w'))
        self.recorder = None
        up = wait_until(lambda: self.server.poll() is not None or subprocess.run(
            ['pactl', 'info'], env=env, capture_output=True).returncode == 0, timeout=30)
        if not up or self.server.poll() is not None:
            self.close()
            raise RuntimeError('the PulseAudio server did not start (see pulseaudio.log)')
        self.path = os.path.join(root, 'speakers.raw')
        self.recorder = subprocess.Popen(
            ['parec', '--device=speakers.monitor', '--raw', '--format=s16le', '--rate=44100',
             '--channels=2', '--latency-msec=20'], env=env, stdout=open(self.path, 'wb'))
        self.recording = Recording(self.path)
        wait_until(lambda: self.recording.mark() > 0)

    def close(self):
        for p in (self.recorder, self.server):
            if p is not None:
                p.terminate()
                p.wait()


def register_chat_handler(desktop, urls):
    """A stand-in handler for tencent: addresses in the Wine prefix, as a chat program
    registers itself: it appends the address it is given to the record."""
    key = r'HKCR\tencent'
    wine_run(desktop, 'reg', 'add', key, '/ve', '/d', 'URL:tencent', '/f')
    wine_run(desktop, 'reg', 'add', key, '/v', 'URL Protocol', '/d', '', '/f')
    wine_run(desktop, 'reg', 'add', key + r'\shell\open\command', '/ve', '/d',
             f'C:\\windows\\system32\\cmd.exe /c echo "%1">>{windows_path(urls)}', '/f')


def wine_system_output_scenario(root, desktop):
    """No audio setting at all: the program finds the system's output as a Windows user's
    does, through Wine's own driver. Adds through the system's Open dialog, and opens its
    links through Wine's URL handling."""
    urls = make_stub_xdg_open(root)
    register_chat_handler(desktop, urls)
    output = SystemOutput(root)
    folder = make_program_folder(root, 'system-output')
    try:
        board = Board(desktop, folder, urls, {})
        check(board.window is not None, 'the window opens with no audio setting')
        if board.window is None:
            return
        sound = output.recording
        effects_pause_and_slider(board, sound)

        # An ASCII and a Chinese name through the Open dialog, written in code page 936 with the
        # paths Windows gives them; each heard through a double-click.
        ini = os.path.join(folder, 'music.ini')
        expected = MUSIC_SECTION
        for index, (file_name, pitch) in enumerate([('song one.wav', 2200), ('歌曲二.wav', 1900)]):
            path = os.path.join(root, 'my music', file_name)
            make_song(path, pitch)
            add_through_dialog(board, path)
            expected += file_name.encode('gbk') + b'=' + windows_path(path).encode('gbk') + b'\r\n'
            content = wait_until(lambda: read_or_empty(ini) == expected and expected) or read_or_empty(ini)
            check(content == expected, f'after adding "{file_name}" music.ini reads {content!r}')
            double_click_row(board, index)
            sounds(sound, pitch, f'a double-click plays "{file_name}" through the system\'s output')
        board.shot('wine-open-dialog-list.png')
        board.click('按钮4')
        for _ in range(2):
            select_row(board, 0)
            board.click('按钮16')
            expected = MUSIC_SECTION + expected[len(MUSIC_SECTION):].split(b'\r\n', 1)[1]
            check(wait_until(lambda: read_or_empty(ini) == expected),
                  f'Delete removes the first entry and keeps every other byte: {read_or_empty(ini)!r}')

        links_left_button_only(board, urls)
        status = board.close()
        check(status == 0, f'the board closes with status 0 (got {status})')
    finally:
        output.close()


def wine_prefix_of(user, desktop):
    """The user's own Wine prefix (Wine runs a prefix for its owner only), made at the first
    run and kept for the next."""
    prefix = os.path.join(user.pw_dir, '.wine-quellon')
    if not os.path.exists(os.path.join(prefix, 'system.reg')):
        env = dict(desktop.env, HOME=user.pw_dir, USER=user.pw_name, LOGNAME=user.pw_name,
                   WINEPREFIX=prefix, WINEDEBUG='-all', WINEDLLOVERRIDES='mscoree,mshtml=')
        subprocess.run(['wineboot', '--init'], env=env, user=user.pw_uid, group=user.pw_gid,
                       extra_groups=[], cwd=user.pw_dir, capture_output=True, timeout=600)
        subprocess.run(['wineserver', '--wait'], env=env, user=user.pw_uid, group=user.pw_gid,
                       extra_groups=[], cwd=user.pw_dir, capture_output=True, timeout=120)
    return prefix


def wine_installed_scenario(root, desktop, installer=None):
    """The program where its users may not write, as under C:\\Program Files, run by an
    ordinary user: the kit and the list go into the user's %APPDATA%\\Quellon. Put there by
    an admin from the zip, clips beside it; or by the installer, the clips in the user's
    %APPDATA%\\Quellon (and uninstalled at the end)."""
    if os.geteuid() != 0:
        print('      installed use under Wine is tried as root, which makes the folder and the user: skipped')
        return
    how = 'the installer' if installer else 'the zip'
    urls = make_stub_xdg_open(root)
    user = ordinary_user()
    prefix = wine_prefix_of(user, desktop)
    check(os.path.exists(os.path.join(prefix, 'system.reg')), f'the user has a Wine prefix of their own')
    data = os.path.join(prefix, 'drive_c', 'users', user.pw_name, 'AppData', 'Roaming', 'Quellon')
    shutil.rmtree(data, ignore_errors=True)
    if installer:
        # Where it installs by itself, in the admin's (root's) prefix, which the user reaches as
        # a folder of root's. (Wine would quote a /D= with spaces, which NSIS then ignores.)
        drive_c = os.path.join(desktop.env['WINEPREFIX'], 'drive_c')
        programs = os.path.join(drive_c, 'Program Files', 'Quellon')
        folder = programs
        subprocess.run(['wine', installer, '/S'], env=desktop.env | {'WINEDEBUG': '-all'},
                       capture_output=True, timeout=300)
        check(wait_until(lambda: os.path.exists(os.path.join(folder, 'quellon.exe')), timeout=30),
              'the installer puts the program into C:\\Program Files\\Quellon')
        menu = os.path.join(drive_c, 'ProgramData', 'Microsoft', 'Windows', 'Start Menu',
                            'Programs', 'Quellon', 'Quellon.lnk')
        check(os.path.exists(menu), 'the installer makes a Start menu entry')
        copy_demo_clips(root, data)
        os.remove(os.path.join(data, CHEER))  # heard from the default set at first
        give(user, os.path.join(prefix, 'drive_c', 'users', user.pw_name, 'AppData'))
    else:
        programs = os.path.join(root, 'Program Files')
        os.makedirs(programs)
        folder = make_program_folder(root, os.path.join('Program Files', 'Quellon'))
        os.remove(os.path.join(folder, CHEER))  # heard from the default set at first
    for top, dirs, files in os.walk(programs):
        os.chmod(top, 0o755)
        for name in files:
            os.chmod(os.path.join(top, name), 0o644)
    listen = os.path.join(root, 'listen-' + user.pw_name + ('-installed' if installer else ''))
    os.makedirs(listen)
    give(user, listen)
    song = os.path.join(root, 'music', '歌曲 one.wav')
    make_song(song, 2200)

    def start(name):
        audio = os.path.join(listen, name + '.raw')
        board = Board(desktop, folder, urls, disk_driver(audio), user=user, kit_dir=data,
                      env_more={'WINEPREFIX': prefix})
        return board, Recording(audio)

    board, sound = start('installer' if installer else 'read-only')
    check(board.window is not None, f'the board from {how} opens for a user who may not write its folder')
    if board.window is None:
        return
    kit = os.path.join(data, 'SkinH_EL.dll')
    check(os.path.exists(kit) and os.path.getsize(kit) == int(EXTRAS['kitBytes']),
          'the kit is written into %APPDATA%\\Quellon')
    check(not os.path.exists(os.path.join(folder, 'SkinH_EL.dll')), 'nothing is written beside the program')
    board.shot('wine-installer.png' if installer else 'wine-installed.png')
    default_set_then_own(root, board, sound, data, user, f'from {how}')
    board.click('按钮_播放69')
    sounds(sound, pitch_of('按钮_播放69'),
           'a clip in %APPDATA%\\Quellon sounds' if installer else 'a clip beside the program sounds')
    board.click('按钮4')
    add_through_dialog(board, song, shot=None)
    ini = os.path.join(data, 'music.ini')
    expected = MUSIC_SECTION + '歌曲 one.wav='.encode('gbk') + windows_path(song).encode('gbk') + b'\r\n'
    content = wait_until(lambda: read_or_empty(ini) == expected and expected) or read_or_empty(ini)
    check(content == expected, f'the Add goes into %APPDATA%\\Quellon\\music.ini: {content!r}')
    check(not os.path.exists(os.path.join(folder, 'music.ini')), 'no music.ini beside the program')
    check(board.close() == 0, 'the board closes with status 0')
    board, sound = start('again')
    if board.window:
        double_click_row(board, 0)
        sounds(sound, 2200, 'after a restart the added song is in the list and plays')
        board.close()
    if installer:
        subprocess.run(['wine', os.path.join(folder, 'Uninstall.exe'), '/S'],
                       env=desktop.env | {'WINEDEBUG': '-all'}, capture_output=True, timeout=300)
        check(wait_until(lambda: not os.path.exists(os.path.join(folder, 'quellon.exe')), timeout=30),
              'the uninstaller takes the program away')
        check(read_or_empty(ini) == expected, 'and leaves the user\'s list in %APPDATA%\\Quellon')
        # What the runs here left beside the folder (Board keeps its log and run folder there).
        beside = os.path.dirname(folder)
        shutil.rmtree(os.path.join(beside, 'run-' + user.pw_name), ignore_errors=True)
        if os.path.exists(os.path.join(beside, 'quellon.log')):
            os.remove(os.path.join(beside, 'quellon.log'))


def set_log_pixels(desktop, dpi):
    """Windows' display scaling, as Wine keeps it: 96 is 100 %; a program started after reads it."""
    wine_run(desktop, 'reg', 'add', r'HKCU\Control Panel\Desktop', '/v', 'LogPixels', '/t',
             'REG_DWORD', '/d', str(dpi), '/f')


def captions_inside_buttons(board, shot):
    """No caption is cut by its button: in the screenshot, along every row of the caption the
    columns at the left and right edges of the button's face (inside its border) are plain
    face, one colour, where a cut caption would run on into the border; and some pixel of the
    face stands out from it, the caption."""
    pixels, width = rgb_pixels(shot)
    cut = []
    for name in BUTTONS:
        left, top, w, h, _ = LAYOUT[name]
        left, top, w, h = (round(v * board.scale) for v in (left, top, w, h))
        border = round(3 * board.scale)
        # The caption's rows, clear of the rounded corners, each from border to border.
        rows = [pixels[y * width + left + border:y * width + left + w - border]
                for y in range(top + h // 4, top + h - h // 4)]
        run_on = any(distance(p, row[0]) > 60 for row in rows for p in row[:2] + row[-2:])
        shown = any(distance(p, row[0]) > 150 for row in rows for p in row)
        if run_on or not shown:
            cut.append(name)
    check(not cut, f'every caption shows whole inside its button (cut or missing: {cut})')


def distance(a, b):
    return sum(abs(x - y) for x, y in zip(a, b))


def rgb_pixels(png):
    """The picture's pixels as (r, g, b) tuples, row after row, and its width."""
    width = int(run('identify', '-format', '%w', png))
    data = subprocess.run(['convert', png, '-depth', '8', 'rgb:-'], capture_output=True,
                          check=True).stdout
    return [tuple(data[i:i + 3]) for i in range(0, len(data), 3)], width


def wine_scaled_scenario(root, desktop):
    """At 150 %: the window grows by the factor, every effect button sounds its own clip where
    the scaled layout puts it, and no caption is cut."""
    set_log_pixels(desktop, 144)
    try:
        folder = make_program_folder(root, 'scaled')
        audio = os.path.join(root, 'scaled.raw')
        board = Board(desktop, folder, os.path.join(root, 'urls.txt'), disk_driver(audio), scale=1.5)
        check(board.window is not None, 'the window opens at 150 %')
        if board.window is None:
            return
        outer_size_and_kit(board, folder)
        captions_inside_buttons(board, board.shot('wine-150.png'))
        sound = Recording(audio)
        for name in CLIP_BUTTONS:
            board.click(name)
            if name == DIRECT_BUTTON:
                board.click('按钮15')  # the player resumes what it held: silenced, to hear the clip
            sounds(sound, pitch_of(name), f'at 150 % {name} sounds its own clip')
            if name == DIRECT_BUTTON:  # it plays on beside the player: let it end
                wait_until(lambda: sound.latest(0.1)[0] <= SILENT, CLIP_SECONDS + 1)
        board.click('按钮4')
        status = board.close()
        check(status == 0, f'the board at 150 % closes with status 0 (got {status})')
    finally:
        set_log_pixels(desktop, 96)


if __name__ == '__main__':
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
