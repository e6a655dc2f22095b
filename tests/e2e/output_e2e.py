#!/usr/bin/env python3
"""The real quellon binary told nothing about sound, heard through a PulseAudio server of the
test's own (pulse_harness.py) whose output goes away while the user goes on clicking: the server
restarts while a clip plays, the only sink is unplugged and plugged back, the board starts before
the server. The first click after the output's return is to be heard within a second of it.

Also a board that starts with no output at all, until a headset is plugged in.

Usage: output_e2e.py <build dir> [--wine <zip>]   (needs what e2e_test.py needs, and
       pulseaudio, parec); with --wine, the Windows program of the zip under Wine, heard
       through Wine's own PulseAudio driver
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_test as e2e  # noqa: E402  (reads the layout of the build named on the command line)
import pulse_harness as pulse  # noqa: E402

SKIP = 77  # ctest's SKIP_RETURN_CODE for this test
FIRST, FIRST_PITCH = '按钮_播放5', 660
EFFECT, EFFECT_PITCH = '按钮_播放69', 1000
CLICK_EVERY = 0.25  # seconds between the user's clicks

CASES = [
    # what, the server at the start (its sinks; None: no server), how the output goes, how it
    # comes back
    ('the sound server restarts', ('speakers',), lambda s: s.kill(), lambda s: s.start()),
    ('the only output is unplugged and plugged back', ('speakers',), lambda s: s.unload_sinks(),
     lambda s: s.load_sink('speakers')),
    ('the board starts before the sound server', None, lambda s: None, lambda s: s.start()),
    ('the board starts with no output, and a headset is plugged in', (), lambda s: None,
     lambda s: s.load_sink('speakers')),
]
# Wine picks its audio driver once, as a program starts: one started before any PulseAudio
# server stays on ALSA for good. Windows has no such case (its audio service is up before anyone
# logs in); its program meets a missing output instead, the case after.
NOT_UNDER_WINE = {'the board starts before the sound server'}


def tone(path, pitch, seconds):
    subprocess.run(['sox', '-q', '-n', '-r', '44100', '-c', '2', '-t', 'wav', path, 'synth',
                    str(seconds), 'sine', str(pitch), 'vol', '0.6'], check=True)


def clicking(board, until, timeout):
    """Clicks the effect every CLICK_EVERY seconds until `until()` gives something (returned),
    or `timeout` seconds went by (None)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        board.click(EFFECT)
        got = e2e.wait_until(until, timeout=CLICK_EVERY)
        if got:
            return got
    return None


def case(root, desktop, what, at_start, lose, restore):
    if e2e.WINE_ZIP and what in NOT_UNDER_WINE:
        print(f'      {what}: not under Wine, which picks its audio driver once, at the start')
        return
    server = pulse.PulseServer(root)
    if at_start is not None:
        server.start(sinks=at_start)
    monitor = pulse.Monitor(server)
    folder = e2e.make_program_folder(root, what.replace(' ', '-'), clips=False)
    tone(os.path.join(folder, e2e.LAYOUT[FIRST][4]), FIRST_PITCH, 3)
    tone(os.path.join(folder, e2e.LAYOUT[EFFECT][4]), EFFECT_PITCH, 1)
    try:
        # Told nothing about sound but that no client starts a server of its own: the late
        # server is the test's to start.
        board = e2e.Board(desktop, folder, os.path.join(root, 'urls.txt'),
                          {'PULSE_CLIENTCONFIG': server.client_conf})
        e2e.check(board.window is not None, f'{what}: the window opens')
        if board.window is None:
            return
        if at_start:  # something to hear before the output goes
            clicked = time.monotonic()
            board.click(FIRST)
            e2e.check(e2e.wait_until(lambda: monitor.first_heard(FIRST_PITCH, clicked), 10),
                      f'{what}: a clip is heard before')
            lose(server)
        lost = time.monotonic()
        clicking(board, lambda: None, 1.5)
        restore(server)
        # Back once the monitor is recorded again: a null sink that has just come renders its
        # first couple of seconds in one block, through which nothing could be heard sooner.
        restored = time.monotonic()
        clicking(board, lambda: monitor.arrived_after(restored), 10)
        back = time.monotonic()
        heard = clicking(board, lambda: monitor.first_heard(EFFECT_PITCH, back), 3)
        e2e.check(heard is not None and heard - back <= 1.0,
                  f'{what}: the first click after the output returned is heard within 1 s '
                  f'({"not within 3 s" if heard is None else f"{heard - back:.2f} s"}; '
                  f'away {back - lost:.1f} s)')
        status = board.close()
        e2e.check(status == 0, f'{what}: the board closes with status 0 (got {status})')
    finally:
        monitor.close()
        server.kill()


def main():
    if not pulse.installed():
        print('pulseaudio, pactl and parec are needed (scripts/setup.sh installs them)')
        return SKIP
    return e2e.run_on_desktop('quellon-output-', lambda root, desktop: [
        case(root, desktop, *row) for row in CASES])


if __name__ == '__main__':
    sys.exit(main())
