#!/usr/bin/env python3
"""The real quellon binary with a clip whose reads hang, as on a network share that stopped
answering: the reads of that file are held by a preloaded library (libquellon_stall_read.so).
For a song of the music list that hangs at open or midway, and for the direct clip: the next
effect click is heard within half a second (SDL's disk driver records what plays), and closing
the window ends the process within half a second, whatever is stuck. And a program folder that
stops answering as a whole while the board runs: the window answers a pin click within 0.3 s,
clips in the data folder and the default set still sound, and closing ends it within a second.

Usage: hung_read_e2e.py <build dir>   (needs what e2e_test.py needs)
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_test as e2e  # noqa: E402  (reads the layout of the build named on the command line)

SHIM = os.path.join(e2e.BUILD, 'tests', 'libquellon_stall_read.so')
EFFECT = '按钮_播放69'
EFFECT_PITCH = 1000
SONG_PITCH = 660
OTHER_PITCH = 1400
WINDOW = 0.05  # seconds: tones 20 Hz apart told apart by their crossings


def tone(path, pitch, seconds, rate=44100, channels=2):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(['sox', '-q', '-n', '-r', str(rate), '-c', str(channels), '-t', 'wav', path,
                    'synth', str(seconds), 'sine', str(pitch), 'vol', '0.6'], check=True)


def first_heard(sound, begin, pitch, timeout):
    """Seconds from frame `begin` to the first loud 50 ms of `pitch` in the recording, looked for
    until `timeout` seconds of it were written; None if it never came."""
    step = int(WINDOW * e2e.RATE / 4)
    size = int(WINDOW * e2e.RATE)
    end = sound.after(begin, timeout)
    for at in range(begin, end - size, step):
        peak, heard = sound.measure(at, at + size)
        if peak > e2e.LOUD and abs(heard - pitch) < 25:
            return (at + size - begin) / e2e.RATE
    return None


def closes_within(board, limit):
    """Closes the window as a user does (alt+F4); seconds until the process ended, or None when
    it had not ended `limit` seconds later (it is then killed)."""
    board.desktop.x('xdotool', 'windowactivate', '--sync', board.window)
    board.desktop.x('xdotool', 'key', 'alt+F4')
    start = time.monotonic()
    try:
        board.process.wait(timeout=limit)
        return time.monotonic() - start
    except subprocess.TimeoutExpired:
        board.process.kill()
        board.process.wait()
        return None


def check_closes(board, what, limit):
    took = closes_within(board, 5.0)
    e2e.check(took is not None and took <= limit,
              f'{what}: closing the window ends the process within {limit:g} s '
              f'({"still running after 5 s" if took is None else f"{took:.3f} s"})')


CASES = [
    # what, the stalled file, bytes read before the hang, how it is started
    ('a song that hangs at open', 'share/song.wav', 0, 'song'),
    ('a song that hangs midway', 'share/song.wav', 400000, 'song'),  # about 2.3 s in
    ('a direct clip that hangs at open', None, 0, 'direct'),
]


def case(root, desktop, what, stalled, after, start):
    folder = e2e.make_program_folder(root, what.replace(' ', '-'), clips=False)
    tone(os.path.join(folder, e2e.LAYOUT[EFFECT][4]), EFFECT_PITCH, 1.0)
    direct = os.path.join(folder, e2e.LAYOUT[e2e.DIRECT_BUTTON][4])
    tone(direct, SONG_PITCH, 10)
    song = os.path.join(root, 'share', 'song.wav')
    tone(song, SONG_PITCH, 10)
    with open(os.path.join(folder, 'music.ini'), 'wb') as f:
        f.write(e2e.MUSIC_SECTION + b'song.wav=' + song.encode() + b'\r\n')
    report = os.path.join(root, what.replace(' ', '-') + '.stalled')
    audio = os.path.join(root, what.replace(' ', '-') + '.raw')
    sound = dict(e2e.disk_driver(audio), LD_PRELOAD=SHIM,
                 QUELLON_STALL_PATH=os.path.join(root, stalled) if stalled else direct,
                 QUELLON_STALL_AFTER=str(after), QUELLON_STALL_REPORT=report,
                 ASAN_OPTIONS='verify_asan_link_order=0')
    board = e2e.Board(desktop, folder, os.path.join(root, 'urls.txt'), sound)
    e2e.check(board.window is not None, f'{what}: the window opens')
    if board.window is None:
        return
    recording = e2e.Recording(audio)
    if start == 'song':
        e2e.double_click_row(board, 0)
    else:
        board.click(e2e.DIRECT_BUTTON)
    e2e.check(e2e.wait_until(lambda: os.path.exists(report), timeout=15) is not None,
              f'{what}: the read hangs')
    mark = recording.mark()
    board.click(EFFECT)
    heard = first_heard(recording, mark, EFFECT_PITCH, 2.0)
    e2e.check(heard is not None and heard <= 0.5,
              f'{what}: the next effect click is heard within 0.5 s (heard after {heard} s)')
    check_closes(board, what, 0.5)


def dead_folder(root, desktop):
    """The program folder stops answering while the board runs (a share gone away): once one
    clip's read there has hung, every look-up and open under the folder hangs too. The window
    answers a pin click at once, a clip in the user's data folder and one of the default set
    (in the prefix's share/quellon/clips, outside the dead folder) still sound, and closing
    ends the process within a second."""
    what = 'a program folder that stops answering'
    folder = e2e.make_program_folder(root, 'dead-share', clips=False)
    direct = os.path.join(folder, e2e.LAYOUT[e2e.DIRECT_BUTTON][4])
    tone(direct, SONG_PITCH, 10)  # 1.7 MB: its read hangs 400 kB in, and the folder with it
    data_home = os.path.join(root, 'data-home')
    tone(os.path.join(data_home, 'quellon', e2e.LAYOUT[EFFECT][4]), EFFECT_PITCH, 1.0)
    other = next(name for name, row in e2e.LAYOUT.items()
                 if row[4] and name not in (EFFECT, e2e.DIRECT_BUTTON))
    tone(os.path.join(root, 'share', 'quellon', 'clips', e2e.LAYOUT[other][4]), OTHER_PITCH, 1.0)
    report = os.path.join(root, 'dead-share.stalled')
    audio = os.path.join(root, 'dead-share.raw')
    sound = dict(e2e.disk_driver(audio), LD_PRELOAD=SHIM, QUELLON_STALL_PATH=folder + '/',
                 QUELLON_STALL_AFTER='400000', QUELLON_STALL_CALLS='1',
                 QUELLON_STALL_REPORT=report, ASAN_OPTIONS='verify_asan_link_order=0')
    board = e2e.Board(desktop, folder, os.path.join(root, 'urls.txt'), sound,
                      env_more={'XDG_DATA_HOME': data_home})
    e2e.check(board.window is not None, f'{what}: the window opens')
    if board.window is None:
        return
    recording = e2e.Recording(audio)
    board.click(e2e.DIRECT_BUTTON)
    e2e.check(e2e.wait_until(lambda: os.path.exists(report), timeout=15) is not None,
              f'{what}: a read there hangs')
    for name, pitch, where in ((EFFECT, EFFECT_PITCH, 'the data folder'),
                               (other, OTHER_PITCH, 'the default set')):
        mark = recording.mark()
        board.click(name)
        heard = first_heard(recording, mark, pitch, 3.0)
        e2e.check(heard is not None and heard <= 1.5,
                  f'{what}: a clip in {where} is heard (after {heard} s)')
    board.click('按钮_播放85')
    start = time.monotonic()
    def above():
        # The native window is made anew when the flag changes: looked up again each time.
        board.window = board.find_window() or board.window
        return '_NET_WM_STATE_ABOVE' in board.net_state()
    pinned = e2e.wait_until(above, timeout=5)
    took = time.monotonic() - start
    e2e.check(pinned is not None and took <= 0.3,
              f'{what}: a pin click shows within 0.3 s ({took:.3f} s)')
    check_closes(board, what, 1.0)


def main():
    if not os.path.exists(SHIM):
        print(f'{SHIM} was not built')
        return 1
    return e2e.run_on_desktop('quellon-hung-', lambda root, desktop: [
        case(root, desktop, *row) for row in CASES] + [dead_folder(root, desktop)])


if __name__ == '__main__':
    sys.exit(main())
