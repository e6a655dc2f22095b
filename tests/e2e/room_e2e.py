#!/usr/bin/env python3
"""The board heard by the room of a voice chat: the real quellon binary on a sound server of the
test's own, PulseAudio and PipeWire (pipewire-pulse) in turn, each with a stand-in microphone
that carries a tone of its own.

- `--room-mic`: a click is heard in a recording of the board's microphone "Quellon 麦克风",
  and so is the microphone's tone; the host's output has the click and not the microphone; the
  room's sink runs at the server's own rate (nothing is resampled twice). Closed, the board leaves no module or node of its own behind; killed, it leaves its set, and
  the next start clears it first: one set, never two. A second copy started meanwhile makes a
  set of its own ("Quellon 麦克风 2") and the first one's room keeps hearing the first; a second
  stand-in microphone made the default while the board runs is what the room hears from then
  on; a server that does not answer while the board starts (stopped for a moment) leaves the
  board playing to its output, and nothing of the board's on the server once it closes.
- `--room-output NAME` with two outputs: a click is heard on both; an output of no such name
  leaves the board playing to the default output alone; `--list-outputs` names them.

Usage: room_e2e.py <build dir> [--wine <zip>]   (needs what e2e_test.py needs, pulseaudio and
       parec; pipewire, wireplumber and pipewire-pulse for the PipeWire runs, skipped without);
       with --wine, `--room-output` of the Windows program under Wine's PulseAudio driver
"""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_test as e2e  # noqa: E402  (reads the layout of the build named on the command line)
import pulse_harness as pulse  # noqa: E402

SKIP = 77  # ctest's SKIP_RETURN_CODE for this test
EFFECT, EFFECT_PITCH = '按钮_播放69', 1000
MIC_PITCH = 440
NEW_MIC_PITCH = 660
MIC_DESCRIPTION = 'Quellon 麦克风'
SERVERS = [('PulseAudio', pulse.PulseServer), ('PipeWire', pulse.PipeWireServer)]


def tone(path, pitch, seconds):
    subprocess.run(['sox', '-q', '-n', '-r', '44100', '-c', '2', '-t', 'wav', path, 'synth',
                    str(seconds), 'sine', str(pitch), 'vol', '0.6'], check=True)


def stand_in_microphone(server, name='standin_mic', pitch=MIC_PITCH):
    """A source that is not a monitor, as a headset's microphone is, carrying a tone for as long
    as the test runs; made the default source. The players, to be ended by the caller."""
    feed = f'{name}_feed'
    server.load_sink(feed)
    server.pactl('load-module', 'module-remap-source', f'master={feed}.monitor',
                 f'source_name={name}')
    server.pactl('set-default-source', name)
    server.pactl('set-default-sink', 'speakers')
    sox = subprocess.Popen(['sox', '-q', '-n', '-r', '44100', '-c', '2', '-b', '16', '-e',
                            'signed', '-t', 'raw', '-', 'synth', '600', 'sine', str(pitch),
                            'vol', '0.3'], stdout=subprocess.PIPE)
    pacat = subprocess.Popen(['pacat', '--raw', f'--device={feed}', '--format=s16le',
                              '--rate=44100', '--channels=2'], stdin=sox.stdout, env=server.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    sox.stdout.close()
    return [sox, pacat]


def own_modules(server):
    """The board's modules that the server has loaded, a line each."""
    return [line for line in server.lines('list', 'modules', 'short') if 'quellon_' in line]


def server_rate(server):
    """The rate the server runs at by default ('44100'), or None."""
    for line in server.lines('info'):
        # pactl's line "Default Sample Spec...: s16le 2ch 44100Hz"
        if line.startswith('Default Sample') and line.endswith('Hz'):
            return line.split()[-1].removesuffix('Hz')
    return None


def own_nodes(server):
    return [line for kind in ('sinks', 'sources') for line in server.lines('list', kind, 'short')
            if 'quellon_' in line]


def click_heard(board, monitors, after, timeout=10):
    """Clicks the effect until every monitor heard it after `after`; when each did (None: not
    within `timeout`)."""
    deadline = time.monotonic() + timeout
    heard = [None] * len(monitors)
    while time.monotonic() < deadline and None in heard:
        board.click(EFFECT)
        e2e.wait_until(lambda: all(m.first_heard(EFFECT_PITCH, after) for m in monitors), 1.0)
        heard = [m.first_heard(EFFECT_PITCH, after) for m in monitors]
    return heard


def start_board(desktop, folder, root, server, *args):
    """The board told nothing about sound but where the server's clients find it; what it logs
    of its sound goes to quellon.log in `root`."""
    return e2e.Board(desktop, folder, os.path.join(root, 'urls.txt'),
                     {'PULSE_CLIENTCONFIG': server.client_conf},
                     env_more={'XDG_RUNTIME_DIR': server.run_dir,
                               'QT_LOGGING_RULES': 'quellon.audio=true'}, args=args)


def logged_since(root, offset):
    with open(os.path.join(root, 'quellon.log'), 'rb') as f:
        f.seek(offset)
        return f.read().decode('utf-8', 'replace')


def log_size(root):
    path = os.path.join(root, 'quellon.log')
    return os.path.getsize(path) if os.path.exists(path) else 0


def to_front(board):
    """Clicks land on the board's window, not on another copy's over it."""
    board.desktop.x('xdotool', 'windowactivate', '--sync', board.window)


def second_copy(root, desktop, folder, server, board, room, what):
    """A second copy with --room-mic while the first plays into its room."""
    second = start_board(desktop, folder, root, server, '--room-mic')
    e2e.check(second.window is not None and
              e2e.wait_until(lambda: len(own_modules(server)) == 6, 5),
              f'{what}: a second copy makes a set of its own beside the first\'s '
              f'({own_modules(server)})')
    sources = '\n'.join(server.lines('list', 'sources'))
    e2e.check(f'Description: {MIC_DESCRIPTION} 2' in sources,
              f'{what}: the server lists the second copy\'s microphone "{MIC_DESCRIPTION} 2"')
    to_front(board)
    clicked = time.monotonic()
    e2e.check(click_heard(board, [room], clicked)[0] is not None,
              f'{what}: with a second copy running, the first one\'s room hears its click')
    if second.window is not None:
        status = second.close()
        e2e.check(status == 0, f'{what}: the second copy closes with status 0 (got {status})')
    e2e.check(e2e.wait_until(lambda: len(own_modules(server)) == 3, 5) and
              any('quellon_mic' in n.split() for n in own_nodes(server)),
              f'{what}: the second copy closed, the first one\'s set stays '
              f'({own_modules(server) + own_nodes(server)})')
    to_front(board)
    clicked = time.monotonic()
    e2e.check(click_heard(board, [room], clicked)[0] is not None,
              f'{what}: ... and its room still hears the first one\'s click')


def new_default_microphone(server, room, what):
    """A second stand-in microphone made the default while the board runs. Its players."""
    players = stand_in_microphone(server, 'standin_mic2', NEW_MIC_PITCH)
    changed = time.monotonic()
    heard = e2e.wait_until(lambda: room.first_heard(NEW_MIC_PITCH, changed), 10)
    e2e.check(heard, f'{what}: the room hears the new default microphone')
    if heard:
        print(f'      heard in the room {heard - changed:.3f} s after it was made the default')
        later = heard + 0.5
        e2e.wait_until(lambda: room.arrived_after(later + 1.0), 5)
        e2e.check(room.first_heard(MIC_PITCH, later) is None,
                  f'{what}: ... and no longer the one that was the default before')
    e2e.check(len(own_modules(server)) == 3,
              f'{what}: the loopback is replaced, not added ({own_modules(server)})')
    return players


def server_and_folder(root, name, what, make_server):
    """A server with its output "speakers", and a program folder whose default set's effect is a
    tone of EFFECT_PITCH, both named `name`; no server (a failed check of `what`) when it did not
    start."""
    server = make_server(os.path.join(root, f'{name}-server'))
    if server.start(sinks=('speakers',)) is None:
        e2e.check(False, f'{what}: the sound server starts')
        return None, None
    folder = e2e.make_program_folder(root, name, clips=False)
    # Among the board's own clips, which are never levelled: the room hears the click at the
    # level it was made, beside the microphone's tone.
    os.makedirs(os.path.join(folder, 'clips'), exist_ok=True)
    tone(os.path.join(folder, 'clips', e2e.LAYOUT[EFFECT][4]), EFFECT_PITCH, 1)
    return server, folder


def room_mic(root, desktop, kind, make_server):
    what = f'{kind}, --room-mic'
    server, folder = server_and_folder(root, f'{kind}-mic', what, make_server)
    if server is None:
        return
    players = stand_in_microphone(server)
    host = pulse.Monitor(server, 'speakers')
    # Recorded only while it is there: a recording of a source that is not there yet, or that
    # went, is given the default source instead (the stand-in microphone).
    room = None
    try:
        board = start_board(desktop, folder, root, server, '--room-mic')
        e2e.check(board.window is not None, f'{what}: the window opens')
        if board.window is None:
            return
        e2e.check(e2e.wait_until(lambda: len(own_modules(server)) == 3, 5),
                  f'{what}: the sink, the loopback and the microphone are made '
                  f'({own_modules(server)})')
        rate = server_rate(server)
        sink = next((line for line in server.lines('list', 'sinks', 'short')
                     if line.split('\t')[1:2] == ['quellon_room']), '')
        e2e.check(rate and f' {rate}Hz' in sink,
                  f'{what}: the room\'s sink runs at the server\'s own rate ({rate} Hz: {sink})')
        room = pulse.Monitor(server, source='quellon_mic')
        sources = '\n'.join(server.lines('list', 'sources'))
        e2e.check(f'Description: {MIC_DESCRIPTION}' in sources,
                  f'{what}: the server lists the microphone "{MIC_DESCRIPTION}"')
        clicked = time.monotonic()
        in_room, at_host = click_heard(board, [room, host], clicked)
        e2e.check(in_room is not None, f'{what}: a click is heard in the board\'s microphone')
        e2e.check(at_host is not None, f'{what}: the host hears the click')
        if in_room and at_host:
            print(f'      heard {in_room - clicked:.3f} s after the click in the room, '
                  f'{at_host - clicked:.3f} s at the host')
        e2e.check(e2e.wait_until(lambda: room.first_heard(MIC_PITCH, clicked), 5),
                  f'{what}: the room hears the microphone too')
        e2e.check(host.first_heard(MIC_PITCH, clicked - 2) is None,
                  f'{what}: the host does not hear their own microphone')
        second_copy(root, desktop, folder, server, board, room, what)
        players += new_default_microphone(server, room, what)
        server.pactl('set-default-source', 'standin_mic')
        status = board.close()
        e2e.check(status == 0, f'{what}: the board closes with status 0 (got {status})')
        e2e.check(e2e.wait_until(lambda: not own_modules(server) and not own_nodes(server), 3),
                  f'{what}: closed, it leaves nothing of its own on the server '
                  f'({own_modules(server) + own_nodes(server)})')

        # Killed, it cannot clear up; the next start does, and makes one set.
        board = start_board(desktop, folder, root, server, '--room-mic')
        e2e.wait_until(lambda: len(own_modules(server)) == 3, 5)
        room.close()
        room = None
        board.process.send_signal(signal.SIGKILL)
        board.process.wait()
        left = own_modules(server)
        board = start_board(desktop, folder, root, server, '--room-mic')
        time.sleep(1.0)
        e2e.check(len(own_modules(server)) == 3 and len(own_nodes(server)) == 3,
                  f'{what}: after a kill ({len(left)} modules left) and a new start, one set '
                  f'({own_modules(server) + own_nodes(server)})')
        room = pulse.Monitor(server, source='quellon_mic')
        clicked = time.monotonic()
        e2e.check(click_heard(board, [room], clicked)[0] is not None,
                  f'{what}: after the kill, a click is heard in the room again')
        status = board.close()
        e2e.check(status == 0 and e2e.wait_until(lambda: not own_modules(server), 3),
                  f'{what}: closed again, nothing left (status {status}, '
                  f'{own_modules(server)})')
    finally:
        host.close()
        if room:
            room.close()
        for player in players:
            player.kill()
            player.wait()
        server.kill()


def late_server(root, desktop, kind, make_server):
    """The server stopped while the board starts with --room-mic, and let go on once the board
    gave its microphone up."""
    what = f'{kind}, --room-mic, a server that does not answer'
    server, folder = server_and_folder(root, f'{kind}-late', what, make_server)
    if server is None:
        return
    players = stand_in_microphone(server)
    host = pulse.Monitor(server, 'speakers')
    try:
        logged = log_size(root)
        server.pause()
        try:
            board = start_board(desktop, folder, root, server, '--room-mic')
            e2e.check(board.window is not None, f'{what}: the window opens')
            gave_up = e2e.wait_until(
                lambda: 'no microphone of the board\'s' in logged_since(root, logged) or
                'no sound server for the board\'s microphone' in logged_since(root, logged), 20)
            e2e.check(gave_up, f'{what}: the board gives its microphone up')
        finally:
            server.resume()
        if board.window is None:
            return
        clicked = time.monotonic()
        e2e.check(click_heard(board, [host], clicked, timeout=20)[0] is not None,
                  f'{what}: once it answers, the host hears a click')
        status = board.close()
        e2e.check(status == 0, f'{what}: the board closes with status 0 (got {status})')
        e2e.check(e2e.wait_until(lambda: not own_modules(server) and not own_nodes(server), 5),
                  f'{what}: nothing of the board\'s is left on the server '
                  f'({own_modules(server) + own_nodes(server)})')
    finally:
        host.close()
        for player in players:
            player.kill()
            player.wait()
        server.kill()


def list_outputs(folder, server):
    """What `--list-outputs` prints, a name a line."""
    command = (['wine', os.path.join(folder, 'quellon.exe')] if e2e.WINE_ZIP else
               [os.path.join(folder, 'quellon')])
    env = {k: v for k, v in os.environ.items() if not k.startswith('PULSE_')}
    env.update(PULSE_CLIENTCONFIG=server.client_conf, XDG_RUNTIME_DIR=server.run_dir)
    if e2e.WINE_ZIP:
        env.update(WINEDEBUG='-all', WINEDLLOVERRIDES='mscoree,mshtml=')
    else:
        env.pop('SDL_AUDIODRIVER', None)
    done = subprocess.run(command + ['--list-outputs'], env=env, capture_output=True, text=True,
                          timeout=120)
    return [line.strip() for line in done.stdout.splitlines() if line.strip()]


def room_output(root, desktop, kind, make_server):
    what = f'{kind}{" under Wine" if e2e.WINE_ZIP else ""}, --room-output'
    server, folder = server_and_folder(root, f'{kind}-output', what, make_server)
    if server is None:
        return
    server.load_sink('cable', 'Cable')
    server.pactl('set-default-sink', 'speakers')
    host = pulse.Monitor(server, 'speakers')
    cable = pulse.Monitor(server, 'cable')
    try:
        names = list_outputs(folder, server)
        name = next((n for n in names if 'Cable' in n), None)
        e2e.check(name is not None, f'{what}: --list-outputs names the second output ({names})')
        if name is None:
            return
        board = start_board(desktop, folder, root, server, '--room-output', name)
        e2e.check(board.window is not None, f'{what}: the window opens')
        if board.window is None:
            return
        clicked = time.monotonic()
        on_cable, at_host = click_heard(board, [cable, host], clicked)
        e2e.check(on_cable is not None and at_host is not None,
                  f'{what}: a click is heard on both outputs (room '
                  f'{"-" if on_cable is None else f"{on_cable - clicked:.3f} s"}, host '
                  f'{"-" if at_host is None else f"{at_host - clicked:.3f} s"})')
        status = board.close()
        e2e.check(status == 0, f'{what}: the board closes with status 0 (got {status})')

        board = start_board(desktop, folder, root, server, '--room-output', 'No Such Output')
        clicked = time.monotonic()
        e2e.check(click_heard(board, [host], clicked)[0] is not None,
                  f'{what}: with an output of no such name, the default output still plays')
        status = board.close()
        e2e.check(status == 0, f'{what}: ... and the board closes with status 0 (got {status})')
    finally:
        host.close()
        cable.close()
        server.kill()


def main():
    if not pulse.installed():
        print('pulseaudio, pactl and parec are needed (scripts/setup.sh installs them)')
        return SKIP

    def body(root, desktop):
        for kind, make_server in SERVERS:
            if not make_server.installed():
                print(f'      {kind}: not installed, skipped')
                continue
            if not e2e.WINE_ZIP:
                room_mic(root, desktop, kind, make_server)
                late_server(root, desktop, kind, make_server)
            room_output(root, desktop, kind, make_server)

    return e2e.run_on_desktop('quellon-room-', body)


if __name__ == '__main__':
    sys.exit(main())
