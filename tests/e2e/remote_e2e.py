#!/usr/bin/env python3
"""The board driven from outside, as a desktop's key binding, a script or a stream deck drives
it: `quellon --play NAME`, `--stop`, `--pause` started as separate processes reach the first board
this user started, through a socket of this user's alone; with no board running, `--play`
starts one that plays. Heard through SDL's disk driver, on an X server with a window manager.

Usage: remote_e2e.py <build dir>   (needs what e2e_test.py needs; the second user's case runs
                                    as root only)
"""
import concurrent.futures
import os
import signal
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_test as e2e  # noqa: E402  (reads the layout of the build named on the command line)
import pulse_harness as pulse  # noqa: E402

FIRST = '按钮_播放5'
SECOND = '按钮_播放69'
KISS = next(name for name, row in e2e.LAYOUT.items() if row[4] == '亲嘴声(敷衍).mp3')
DIRECT = e2e.DIRECT_BUTTON
CAPTIONS = {}
for line in e2e.run(os.path.join(e2e.BUILD, 'tools', 'quellon_clips'), '--captions').splitlines():
    name, caption = line.split('\t')
    CAPTIONS[name] = caption


def sender_env(root, desktop, user=None):
    env = dict(desktop.env, XDG_RUNTIME_DIR=os.path.join(root, 'run'), SDL_AUDIODRIVER='dummy')
    env.pop('QT_QPA_PLATFORM', None)
    if user:
        env.update(HOME=user.pw_dir, USER=user.pw_name, LOGNAME=user.pw_name)
    return env


def send(root, desktop, folder, *args, user=None, timeout=20):
    """`quellon <args>` as its own process, as a desktop starts it for a key; its exit status and
    what it said."""
    ids = dict(user=user.pw_uid, group=user.pw_gid, extra_groups=[]) if user else {}
    done = subprocess.run([os.path.join(folder, 'quellon'), *args], env=sender_env(root, desktop, user),
                          capture_output=True, text=True, timeout=timeout, **ids)
    return done.returncode, done.stderr


def windows_of(desktop):
    return len(desktop.x('xdotool', 'search', '--onlyvisible', '--name', 'Quellon').split())


def burst(path, messages, at_once=50):
    """`messages` senders over the socket at `path`, `at_once` at a time, as a script gone wild
    would send them; how many the board answered."""
    def one(i):
        name = CAPTIONS[FIRST if i % 2 else SECOND]
        try:
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                s.settimeout(10)
                s.connect(path)
                s.sendall(f'quellon/1 {name}\n'.encode())
                return s.recv(64) == b'done\n'
        except OSError:
            return False
    with concurrent.futures.ThreadPoolExecutor(at_once) as pool:
        return sum(pool.map(one, range(messages)))


def outputs_on_the_terminal(root, desktop, folder):
    """What the terminal is told of outputs: the names --room-output takes, a name that is not
    among them, and no output at all."""
    if not pulse.installed():
        print('skip  the outputs (PulseAudio is not installed)')
        return
    server = pulse.PulseServer(root)
    server.start(('speakers',))
    env = dict(desktop.env, **server.env)
    env.pop('SDL_AUDIODRIVER', None)
    program = os.path.join(folder, 'quellon')
    try:
        listed = subprocess.run([program, '--list-outputs'], env=env, capture_output=True,
                                text=True, timeout=30)
        e2e.check(listed.returncode == 0 and listed.stdout.strip() != '',
                  f'--list-outputs names the outputs ({listed.returncode}: {listed.stdout!r})')
        log = os.path.join(root, 'quellon.log')
        start = os.path.getsize(log) if os.path.exists(log) else 0
        board = e2e.Board(desktop, folder, os.path.join(root, 'urls.txt'), {},
                          env_more=server.env, args=('--room-output', 'NoSuchCable'))

        def warned():
            with open(log, encoding='utf-8', errors='replace') as f:
                f.seek(start)
                said = f.read()
            return said if 'no output is named "NoSuchCable"' in said else None
        said = e2e.wait_until(warned, timeout=20) or ''
        e2e.check('NoSuchCable' in said and listed.stdout.splitlines()[0] in said,
                  f'an output that is not listed is named on the terminal with those that are: {said!r}')
        board.close()
    finally:
        server.kill()
    none = subprocess.run([program, '--list-outputs'], env=dict(env, SDL_AUDIODRIVER='pulseaudio'),
                          capture_output=True, text=True, timeout=30)
    e2e.check(none.returncode == 1 and 'no output to list' in none.stderr,
              f'--list-outputs with no sound server says so and exits 1 ({none.returncode}: '
              f'{none.stderr.strip()!r})')


def scenario(root, desktop):
    record = os.path.join(root, 'urls.txt')
    folder = e2e.make_program_folder(root, 'board')
    heard_a = os.path.join(root, 'a.raw')
    a = e2e.Board(desktop, folder, record, e2e.disk_driver(heard_a))
    sound_a = e2e.Recording(heard_a)
    e2e.check(a.window is not None, 'the first board shows its window')

    for name, what in ((FIRST, 'by its caption'), (KISS, 'by its clip file')):
        said = CAPTIONS[name] if what == 'by its caption' else e2e.LAYOUT[name][4]
        status, _ = send(root, desktop, folder, '--play', said)
        e2e.check(status == 0, f'--play {said}: exit 0 ({status})')
        # The first sound of a board opens its output device: that may take a while.
        e2e.sounds(sound_a, e2e.pitch_of(name), f'--play a button {what} plays it on the board',
                   timeout=10)
    send(root, desktop, folder, '--stop')
    e2e.silent(sound_a, '--stop silences the player')
    # The direct clip, and with it what the player holds, played again as the click does.
    send(root, desktop, folder, '--play', CAPTIONS[DIRECT])
    peak = e2e.wait_until(lambda: (lambda p: p if p > e2e.LOUD else None)(sound_a.latest()[0]), 3)
    e2e.check(peak is not None, f'--play the direct clip sounds ({peak})')
    status, _ = send(root, desktop, folder, '--stop')
    e2e.check(status == 0, '--stop reaches the board')
    e2e.silent(sound_a, '--stop silences the direct clip too')
    send(root, desktop, folder, '--play', CAPTIONS[FIRST])
    e2e.sounds(sound_a, e2e.pitch_of(FIRST), 'a button played again')
    send(root, desktop, folder, '--pause')
    e2e.silent(sound_a, '--pause does what the pause buttons do')

    # What is wrong ends at once with the usage and exit status 2, and starts nothing.
    windows = windows_of(desktop)
    for args in (('--play', '掌声'), ('--play',), ('--stop=now',), ('--play', '砸玻璃.mp3'),
                 ('--stop', '--pause')):
        began = time.monotonic()
        status, said = send(root, desktop, folder, *args)
        e2e.check(status == 2 and 'Usage:' in said and time.monotonic() - began < 10,
                  f'{" ".join(args)}: exit 2 with the usage ({status}: {said.splitlines()[:1]})')
    time.sleep(1)
    e2e.check(windows_of(desktop) == windows, 'a wrong command line starts no board')

    # Two boards side by side: the commands go to the first one started.
    heard_b = os.path.join(root, 'b.raw')
    b = e2e.Board(desktop, folder, record, e2e.disk_driver(heard_b))
    sound_b = e2e.Recording(heard_b)
    send(root, desktop, folder, '--play', CAPTIONS[SECOND])
    e2e.sounds(sound_a, e2e.pitch_of(SECOND), 'with two boards, the first one started plays')
    e2e.silent(sound_b, 'with two boards, the second one stays silent')
    b.close()

    # A burst: 1,000 senders over the socket and 30 programs started at once; the board still
    # answers a click within its usual time afterwards.
    before = e2e.click_to_sound(a, sound_a, FIRST, clicks=10)
    answered = burst(os.path.join(root, 'run', 'quellon', 'remote'), 1000)
    e2e.check(answered == 1000, f'1,000 senders in a burst are all answered ({answered})')
    with concurrent.futures.ThreadPoolExecutor(30) as pool:
        statuses = list(pool.map(lambda _: send(root, desktop, folder, '--play', CAPTIONS[FIRST],
                                                timeout=60)[0], range(30)))
    e2e.check(statuses.count(0) == 30, f'30 --play started at once all reach the board ({statuses})')
    after = e2e.click_to_sound(a, sound_a, FIRST, clicks=10)
    # How fast is the benchmark's to say (bench/run.sh); here, that every click still sounds.
    e2e.check(before is not None and after is not None,
              f'after the burst a click still sounds (disk driver position: median {before} ms '
              f'before, {after} ms after)')

    # A board killed leaves its socket: the next --play starts a board of its own that plays,
    # and takes the commands from then on.
    a.process.send_signal(signal.SIGKILL)
    a.process.wait()
    e2e.check(os.path.exists(os.path.join(root, 'run', 'quellon', 'remote')),
              'a killed board leaves its socket behind')
    heard_c = os.path.join(root, 'c.raw')
    c = e2e.Board(desktop, folder, record, e2e.disk_driver(heard_c), args=('--play', CAPTIONS[FIRST]))
    sound_c = e2e.Recording(heard_c)
    e2e.check(c.window is not None, 'with no board running, --play starts one')
    e2e.sounds(sound_c, e2e.pitch_of(FIRST), '... which plays the button once its window is up')
    status, _ = send(root, desktop, folder, '--play', CAPTIONS[SECOND])
    e2e.check(status == 0, 'the board started by --play takes the next command')
    e2e.sounds(sound_c, e2e.pitch_of(SECOND), '... and plays it')

    # Another user on the same machine cannot reach this user's board, even told its socket.
    if os.geteuid() == 0:
        other = e2e.ordinary_user()
        send(root, desktop, folder, '--play', CAPTIONS[FIRST])
        status, said = send(root, desktop, folder, '--stop', user=other)
        e2e.check(status == 1, f'another user\'s --stop finds no board of theirs ({status}: {said.strip()})')
        e2e.sounds(sound_c, e2e.pitch_of(FIRST), '... and the board plays on')
        probe = subprocess.run(
            ['/usr/bin/python3', '-c', 'import socket,sys\ns=socket.socket(socket.AF_UNIX)\n'
             'try:\n s.connect(sys.argv[1]); print("connected")\nexcept OSError as e: print(e)',
             os.path.join(root, 'run', 'quellon', 'remote')],
            capture_output=True, text=True, user=other.pw_uid, group=other.pw_gid, extra_groups=[])
        e2e.check('connected' not in probe.stdout,
                  f'another user cannot connect to the socket ({probe.stdout.strip()})')
    else:
        print('skip  the second user (needs root to make one)')
    c.close()
    status, said = send(root, desktop, folder, '--stop')
    e2e.check(status == 1 and 'no board' in said, f'--stop with no board running says so ({status})')
    outputs_on_the_terminal(root, desktop, folder)


def main():
    return e2e.run_on_desktop('quellon-remote-', scenario)


if __name__ == '__main__':
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
