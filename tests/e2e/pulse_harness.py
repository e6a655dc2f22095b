"""A PulseAudio server of a test's own, as tests/support/pulse_server.h makes it for the C++
tests: listening where a desktop session's server does (XDG_RUNTIME_DIR/pulse/native), so that
a program told nothing about sound finds it; null sinks whose monitors parec records, started
again whenever it ends; killed, started again, a sink unloaded and loaded. Each block recorded
carries the moment it arrived, and tones are found by a Goertzel filter over 50 ms.
Works as root (CI) too: a per-user server (--system=false) that never exits on its own."""
import math
import os
import shutil
import signal
import subprocess
import threading
import time

RATE = 44100
WINDOW = 2205  # 50 ms: tones 20 Hz apart told apart
LOUD = 1500


def installed():
    """Whether PulseAudio, pactl and parec are."""
    return all(subprocess.run(['sh', '-c', f'command -v {p}'], capture_output=True).returncode == 0
               for p in ('pulseaudio', 'pactl', 'parec'))


def tone_share(samples, frequency):
    """The share of the stretch's energy at `frequency`: near 1 for a pure tone of it."""
    coefficient = 2 * math.cos(2 * math.pi * frequency / RATE)
    s1 = s2 = energy = 0.0
    for x in samples:
        s1, s2 = x + coefficient * s1 - s2, s1
        energy += x * x
    if energy <= 0:
        return 0.0
    return 2 * (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / (len(samples) * energy)


class PulseServer:
    installed = staticmethod(installed)

    def __init__(self, root):
        self.run_dir = os.path.join(root, 'run')
        self.home = os.path.join(root, 'pulse-home')
        os.makedirs(self.run_dir, mode=0o700, exist_ok=True)
        os.makedirs(self.home, exist_ok=True)
        self.log = os.path.join(root, 'pulseaudio.log')
        self.client_conf = os.path.join(root, 'client.conf')
        with open(self.client_conf, 'w') as f:
            f.write('autospawn = no\n')  # a late server is the test's to start
        self.env = {k: v for k, v in os.environ.items() if not k.startswith('PULSE_')}
        self.env.update(XDG_RUNTIME_DIR=self.run_dir, HOME=self.home,
                        PULSE_CLIENTCONFIG=self.client_conf)
        self.server = None

    def start(self, sinks=('speakers',)):
        """Starts the server with these null sinks; the moment it answers, or None."""
        self.kill()
        args = ['pulseaudio', '--daemonize=no', '--system=false', '-n', '--exit-idle-time=-1',
                '--disallow-exit', '--disable-shm=yes',
                '--load=module-native-protocol-unix auth-anonymous=1']
        args += [f'--load=module-null-sink sink_name={s} rate={RATE}' for s in sinks]
        self.server = subprocess.Popen(args, env=self.env, stdout=subprocess.DEVNULL,
                                       stderr=open(self.log, 'a'))
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.server.poll() is not None:
                return None
            if self.pactl('info'):
                return time.monotonic()
            time.sleep(0.02)
        return None

    def kill(self):
        """As a crash does."""
        if self.server is not None:
            self.server.send_signal(signal.SIGKILL)
            self.server.wait()
            self.server = None

    def pulse_process(self):
        """The process that answers PulseAudio's clients."""
        return self.server

    def pause(self):
        """Accepts and does not answer, until resumed: a hung or overloaded server."""
        self.pulse_process().send_signal(signal.SIGSTOP)

    def resume(self):
        self.pulse_process().send_signal(signal.SIGCONT)

    def pactl(self, *args):
        return subprocess.run(['pactl', *args], env=self.env, capture_output=True).returncode == 0

    def load_sink(self, name, description=None):
        """A null sink; the system lists it by `description`, where one is given."""
        return self.pactl('load-module', 'module-null-sink', f'sink_name={name}', f'rate={RATE}',
                          *([f'sink_properties=device.description={description}']
                            if description else []))

    def lines(self, *args):
        """What pactl prints, a line each."""
        return subprocess.run(['pactl', *args], env=self.env, capture_output=True,
                              text=True).stdout.splitlines()

    def unload_sinks(self):
        return self.pactl('unload-module', 'module-null-sink')


class PipeWireServer(PulseServer):
    """PipeWire of the test's own, reached as on a desktop: through pipewire-pulse, listening
    where a desktop session's does (XDG_RUNTIME_DIR/pulse/native), and natively through
    XDG_RUNTIME_DIR/pipewire-0 (SDL's own PipeWire driver). The session manager wireplumber is
    needed (without it nothing links a stream to a sink); it is told to leave devices alone and
    to do without D-Bus, with its settings and state in the server's home."""

    @staticmethod
    def installed():
        return installed() and all(
            subprocess.run(['sh', '-c', f'command -v {p}'], capture_output=True).returncode == 0
            for p in ('pipewire', 'wireplumber', 'pipewire-pulse'))

    def __init__(self, root):
        super().__init__(root)
        self.daemons = []
        home = self.home
        self.daemon_env = {k: v for k, v in self.env.items()
                           if k not in ('DBUS_SESSION_BUS_ADDRESS', 'DISPLAY', 'WAYLAND_DISPLAY')
                           and not k.startswith(('PIPEWIRE_', 'WIREPLUMBER_'))}
        self.daemon_env.update(XDG_CONFIG_HOME=os.path.join(home, '.config'),
                               XDG_STATE_HOME=os.path.join(home, '.local', 'state'),
                               XDG_DATA_HOME=os.path.join(home, '.local', 'share'),
                               XDG_CACHE_HOME=os.path.join(home, '.cache'))
        # Named to run after the packaged 50-*.lua and before 90-enable-all.lua.
        for folder, text in (('main.lua.d', 'alsa_monitor.enabled = false\n'
                                            'v4l2_monitor.enabled = false\n'
                                            'libcamera_monitor.enabled = false\n'
                                            'default_access.properties["enable-flatpak-portal"]'
                                            ' = false\n'),
                             ('bluetooth.lua.d', 'bluez_monitor.enabled = false\n')):
            config = os.path.join(home, '.config', 'wireplumber', folder)
            os.makedirs(config, exist_ok=True)
            with open(os.path.join(config, '60-private-server.lua'), 'w') as f:
                f.write(text)

    def pulse_process(self):
        return self.daemons[-1]  # pipewire-pulse

    def start(self, sinks=('speakers',)):
        self.kill()
        # What a killed server left (sockets, locks) and what wireplumber remembered goes: each
        # start is a first start.
        shutil.rmtree(os.path.join(self.home, '.local', 'state'), ignore_errors=True)
        shutil.rmtree(self.run_dir, ignore_errors=True)
        os.makedirs(self.run_dir, mode=0o700)
        log = open(self.log, 'a')
        deadline = time.monotonic() + 20

        def launch(program):
            self.daemons.append(subprocess.Popen([program], env=self.daemon_env,
                                                 stdout=subprocess.DEVNULL, stderr=log))
        launch('pipewire')
        # The other two give up at once while the core's socket is not there.
        while not os.path.exists(os.path.join(self.run_dir, 'pipewire-0')):
            if time.monotonic() > deadline or self.daemons[0].poll() is not None:
                self.kill()
                return None
            time.sleep(0.01)
        launch('wireplumber')
        launch('pipewire-pulse')
        while not self.pactl('info'):
            if time.monotonic() > deadline:
                self.kill()
                return None
            time.sleep(0.02)
        for sink in sinks:
            self.load_sink(sink)
        if sinks:
            self.pactl('set-default-sink', sinks[0])
        # Until wireplumber runs, the default is a placeholder.
        while time.monotonic() < deadline:
            current = self.lines('get-default-sink')
            if current and current[0] not in ('', '@DEFAULT_SINK@') and (
                    not sinks or current[0] == sinks[0]):
                return time.monotonic()
            time.sleep(0.02)
        self.kill()
        return None

    def kill(self):
        for daemon in self.daemons:
            daemon.send_signal(signal.SIGKILL)
        for daemon in self.daemons:
            daemon.wait()
        self.daemons = []


class Monitor:
    """parec on a sink's monitor (or on a source) for as long as it lives, left channel kept."""

    def __init__(self, server, sink='speakers', source=None):
        self.server, self.device = server, source or f'{sink}.monitor'
        self.left = []
        self.blocks = []  # (arrival, samples so far)
        self.lock = threading.Lock()
        self.stop = False
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def close(self):
        self.stop = True
        self.thread.join()

    def _run(self):
        import array
        while not self.stop:
            parec = subprocess.Popen(['parec', f'--device={self.device}', '--raw',
                                      '--format=s16le', f'--rate={RATE}', '--channels=2',
                                      '--latency-msec=10'], env=self.server.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            carried = b''
            while not self.stop:
                data = parec.stdout.read1(8192) if hasattr(parec.stdout, 'read1') else parec.stdout.read(8192)
                if not data:
                    break
                now = time.monotonic()
                data = carried + data
                whole = len(data) // 4 * 4
                samples = array.array('h')
                samples.frombytes(data[:whole])
                carried = data[whole:]
                with self.lock:
                    self.left.extend(samples[0::2])
                    self.blocks.append((now, len(self.left)))
            parec.kill()
            parec.wait()
            time.sleep(0.02)  # the server or the sink is away: looked for again soon

    def arrived_after(self, moment):
        with self.lock:
            return bool(self.blocks) and self.blocks[-1][0] > moment

    def first_heard(self, frequency, after):
        """When a loud 50 ms of mostly `frequency` was first heard after `after`, or None."""
        with self.lock:
            blocks = list(self.blocks)
            left = self.left[:]
        start = next((blocks[i - 1][1] if i else 0 for i, (t, _) in enumerate(blocks) if t > after),
                     None)
        if start is None:
            return None
        for at in range(max(0, start - WINDOW // 2), len(left) - WINDOW, WINDOW // 4):
            window = left[at:at + WINDOW]
            if max(abs(x) for x in window) > LOUD and tone_share(window, frequency) > 0.5:
                end = at + WINDOW
                arrival, upto = next(b for b in blocks if b[1] >= end)
                return arrival - (upto - end) / RATE
        return None
