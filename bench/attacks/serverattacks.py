"""Attacks on varnock-recordd. Each starts its own server on 127.0.0.1 and
prints the server's peak resident memory (VmHWM) and what it held after:

  bodies        320 clients at once sending a 1 MiB body of 100,000 JSON
                members with the client key, then 64 with the admin key;
  slow-readers  4,000 connections asking for 1,000-row pages and reading
                them a few hundred bytes a second (reconnecting when the
                server closes them), while four other clients ask small
                queries: their p99 latency, quiet and under attack;
  read-flood    one address asking as fast as 64 connections allow, beside
                other addresses (all behind a trusted proxy on loopback):
                the others' p99 and how many of the flood got 429.

Used by attacks.py; `python3 bench/attacks/serverattacks.py [varnock-recordd]`
runs them alone.
"""
import http.client
import multiprocessing
import os
import random
import resource
import selectors
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

RECORDD = os.path.join(os.path.dirname(__file__), '..', '..', 'build', 'bin', 'varnock-recordd')
CLIENT_KEY = 'attack-client-key-0123456789abcdef'
ADMIN_KEY = 'attack-admin-key-0123456789abcdef'
GAMES = 5000


def games_csv(path, count):
    with open(path, 'w') as f:
        f.write('code,name,version,region,key,platform,icon,dateUpdate,orbispatches\n')
        for i in range(count):
            f.write('CUSA%05d,A Game Of Some Length Number %d,01.%02d,EU,%040x,%s,'
                    'https://img.example/np/CUSA%05d_00/icon0.png,2024-08-31 10:35:09,true\n'
                    % (i, i, i % 100, i * 7919, 'PS5' if i % 5 == 0 else 'PS4', i))


def tcp_kernel_mib():
    """The kernel's memory for TCP buffers, machine-wide (loopback answers sit there too)."""
    with open('/proc/net/sockstat') as f:
        for line in f:
            if line.startswith('TCP:'):
                parts = line.split()
                return int(parts[parts.index('mem') + 1]) * os.sysconf('SC_PAGE_SIZE') / 1048576.0
    return 0.0


def memory_kib(pid, field):
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            if line.startswith(field + ':'):
                return int(line.split()[1])
    return 0


class Server:
    """varnock-recordd serve on a free loopback port with its own data folder."""

    def __init__(self, binary, *args):
        self.dir = tempfile.mkdtemp(prefix='varnock-attack-server-')
        games_csv(os.path.join(self.dir, 'games.csv'), GAMES)
        for name, key in (('client.key', CLIENT_KEY), ('admin.key', ADMIN_KEY)):
            with open(os.path.join(self.dir, name), 'w') as f:
                f.write(key)
        subprocess.run([binary, 'import-games', os.path.join(self.dir, 'games.csv'),
                        '--data', self.dir], check=True, capture_output=True)
        supported = subprocess.run([binary, 'serve', '--help'], capture_output=True,
                                   text=True).stdout
        wanted = list(args)
        # Older servers lack some options; measure them without.
        for i in range(len(wanted) - 1, -1, -1):
            if wanted[i].startswith('--') and wanted[i] not in supported:
                del wanted[i:i + 2]
        self.proc = subprocess.Popen(
            [binary, 'serve', '--listen', '127.0.0.1:0', '--data', self.dir,
             '--api-key-file', os.path.join(self.dir, 'client.key'),
             '--admin-key-file', os.path.join(self.dir, 'admin.key'),
             '--access-log', 'off'] + wanted,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith('listening on 127.0.0.1:'):
            raise RuntimeError('varnock-recordd did not start: %r' % line)
        self.port = int(line.rsplit(':', 1)[1])
        self.samples = []
        self.tcp_peak = 0.0
        self._sampling = True
        self._sampler = threading.Thread(target=self._sample, daemon=True)
        self._sampler.start()

    def _sample(self):
        while self._sampling and self.proc.poll() is None:
            self.samples.append((time.monotonic(), memory_kib(self.proc.pid, 'VmRSS')))
            self.tcp_peak = max(self.tcp_peak, tcp_kernel_mib())
            time.sleep(0.1)

    def peak_mib(self):
        return memory_kib(self.proc.pid, 'VmHWM') / 1024.0

    def rss_mib(self):
        return memory_kib(self.proc.pid, 'VmRSS') / 1024.0

    def metric(self, name):
        """A counter or gauge of the server's /metrics (loopback may read them)."""
        conn = http.client.HTTPConnection('127.0.0.1', self.port, timeout=10)
        conn.request('GET', '/metrics')
        text = conn.getresponse().read().decode()
        conn.close()
        return sum(float(line.split()[-1]) for line in text.splitlines()
                   if line.startswith(name) and not line.startswith('#'))

    def stop(self):
        self._sampling = False
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def raise_file_limit(need):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < need:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(need, hard), hard))


def read_status(sock):
    """The status code of the answer on `sock`, or 0 when the connection broke first."""
    sock.settimeout(30)
    data = b''
    try:
        while b'\r\n' not in data:
            chunk = sock.recv(4096)
            if not chunk:
                break
            data += chunk
    except OSError:
        pass
    parts = data.split(b' ', 2)
    return int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else 0


def base36(n):
    digits = '0123456789abcdefghijklmnopqrstuvwxyz'
    out = ''
    while True:
        n, r = divmod(n, 36)
        out = digits[r] + out
        if n == 0:
            return out


def member_body(size=1 << 20, members=100000):
    text = ','.join('"%s":1' % base36(i) for i in range(members))
    pad = size - len(text) - len(',"pad":""') - 2
    return ('{' + text + ',"pad":"' + 'x' * max(0, pad) + '"}').encode()


def send_bodies(port, key, count, body):
    """`count` clients at once each POST `body`; returns {status: clients}."""
    barrier = threading.Barrier(count)
    statuses = {}
    lock = threading.Lock()

    def one():
        status = 0
        try:
            sock = socket.create_connection(('127.0.0.1', port), timeout=30)
            barrier.wait(timeout=60)
            head = ('POST /api/v1/CGame HTTP/1.1\r\nHost: 127.0.0.1\r\nx-api-key: %s\r\n'
                    'Content-Type: application/json\r\nContent-Length: %d\r\n\r\n'
                    % (key, len(body))).encode()
            try:
                sock.sendall(head + body)
            except OSError:
                pass  # refused before the body was read: the status may still be there
            status = read_status(sock)
            sock.close()
        except (OSError, threading.BrokenBarrierError):
            pass
        with lock:
            statuses[status] = statuses.get(status, 0) + 1

    threads = [threading.Thread(target=one) for _ in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=120)
    return statuses


def bodies(binary):
    raise_file_limit(4096)
    body = member_body()
    for label, key, count in (('client key', CLIENT_KEY, 320), ('admin key', ADMIN_KEY, 64)):
        server = Server(binary, '--connections-per-address', '1000')
        start = server.rss_mib()
        t0 = time.monotonic()
        statuses = send_bodies(server.port, key, count, body)
        took = time.monotonic() - t0
        time.sleep(2)
        print('bodies (%s): %d x %.1f MiB of 100,000 members in %.1f s: answers %s; '
              'server RSS %.0f MiB before, peak %.0f MiB, %.0f MiB 2 s after'
              % (label, count, len(body) / 1048576.0, took,
                 ', '.join('%s x%d' % (s or 'broken', n) for s, n in sorted(statuses.items())),
                 start, server.peak_mib(), server.rss_mib()))
        server.stop()


def slow_reader_process(port, count, seconds, report):
    """Holds `count` connections that each ask for a 1,000-row page and then
    read 512 bytes a second; a connection the server closes is opened again."""
    raise_file_limit(count + 512)
    sel = selectors.DefaultSelector()
    rng = random.Random(7)
    opened = closed = 0
    received = 0

    def open_one():
        nonlocal opened
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        # A small window, so the server cannot hand the page to the kernel at once.
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        try:
            s.connect(('127.0.0.1', port))
            offset = rng.randrange(0, GAMES - 1000)
            s.sendall(('GET /api/v1/CGame?maxSize=1000&offset=%d HTTP/1.1\r\nHost: x\r\n'
                       'x-api-key: %s\r\n\r\n' % (offset, CLIENT_KEY)).encode())
            s.setblocking(False)
            opened += 1
            return s
        except OSError:
            s.close()
            return None

    socks = [open_one() for _ in range(count)]
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        tick = time.monotonic()
        for i, s in enumerate(socks):
            if s is None:
                socks[i] = open_one()
                continue
            try:
                data = s.recv(512)
                if not data:
                    raise ConnectionResetError()
                received += len(data)
            except BlockingIOError:
                pass
            except OSError:
                closed += 1
                s.close()
                socks[i] = open_one() if time.monotonic() < end else None
        time.sleep(max(0.0, 1.0 - (time.monotonic() - tick)))
    for s in socks:
        if s is not None:
            s.close()
    report.put((opened, closed, received))


def latencies(port, seconds, clients=4, pause=0.05, forwarded=False):
    """Small code queries from `clients` keep-alive connections (each naming an
    address of its own to a trusted proxy when `forwarded`); returns the
    latencies in ms and the number of failed requests."""
    results = []
    failures = [0]
    lock = threading.Lock()
    end = time.monotonic() + seconds

    def one(n):
        rng = random.Random(n)
        headers = {'x-api-key': CLIENT_KEY}
        if forwarded:
            headers['X-Forwarded-For'] = '198.51.100.%d' % (n + 1)
        conn = http.client.HTTPConnection('127.0.0.1', port, timeout=10)
        while time.monotonic() < end:
            code = 'CUSA%05d' % rng.randrange(GAMES)
            t0 = time.monotonic()
            try:
                conn.request('GET', '/api/v1/CGame?where[0][attribute]=code&where[0][type]=equals'
                             '&where[0][value]=' + code, headers=headers)
                r = conn.getresponse()
                r.read()
                ok = r.status == 200
            except (OSError, http.client.HTTPException):
                ok = False
                conn.close()
                conn = http.client.HTTPConnection('127.0.0.1', port, timeout=10)
            ms = (time.monotonic() - t0) * 1000.0
            with lock:
                if ok:
                    results.append(ms)
                else:
                    failures[0] += 1
            time.sleep(pause)
        conn.close()

    threads = [threading.Thread(target=one, args=(n,)) for n in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results, failures[0]


def p99(values):
    if not values:
        return float('nan')
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * 0.99))]


def slow_readers(binary, count=4000, seconds=30, *extra):
    raise_file_limit(count + 1024)
    server = Server(binary, '--connections-per-address', str(count + 256), '--read-rate', '0',
                    *extra)
    quiet, quiet_failed = latencies(server.port, 5)
    report = multiprocessing.Queue()
    readers = multiprocessing.Process(target=slow_reader_process,
                                      args=(server.port, count, seconds, report))
    readers.start()
    time.sleep(3)
    loaded, loaded_failed = latencies(server.port, seconds - 8)
    budget_closed = server.metric('varnock_recordd_slow_clients_refused_total')
    opened, closed, received = report.get(timeout=seconds + 120)
    readers.join()
    during = server.peak_mib()
    time.sleep(3)
    print('slow-readers: %d connections reading 1,000-row pages at 512 B/s for %d s: '
          'server peak RSS %.0f MiB, %.0f MiB 3 s after (kernel TCP buffers peak %.0f MiB); '
          '%d requests sent, %d readers closed by the output budget (%d seen closed by the '
          'readers, who drain what the kernels hold first), %.1f MiB read'
          % (count, seconds, during, server.rss_mib(), server.tcp_peak, opened, budget_closed,
             closed, received / 1048576.0))
    print('slow-readers: machine load average %s' % open('/proc/loadavg').read().split()[0])
    print('slow-readers: other clients p99 %.1f ms quiet (%d requests, %d failed), '
          '%.1f ms under attack (%d requests, %d failed; max %.1f ms)'
          % (p99(quiet), len(quiet), quiet_failed, p99(loaded), len(loaded), loaded_failed,
             max(loaded) if loaded else float('nan')))
    server.stop()


def flood_process(port, connections, seconds, report):
    """One forwarded address asking small queries on `connections` connections
    as fast as they are answered."""
    counts = {}
    lock = threading.Lock()
    end = time.monotonic() + seconds

    def one():
        conn = http.client.HTTPConnection('127.0.0.1', port, timeout=10)
        while time.monotonic() < end:
            try:
                conn.request('GET', '/api/v1/CGame?maxSize=50',
                             headers={'x-api-key': CLIENT_KEY, 'X-Forwarded-For': '203.0.113.7'})
                r = conn.getresponse()
                r.read()
                status = r.status
            except (OSError, http.client.HTTPException):
                status = 0
                conn.close()
                conn = http.client.HTTPConnection('127.0.0.1', port, timeout=10)
            with lock:
                counts[status] = counts.get(status, 0) + 1

    threads = [threading.Thread(target=one) for _ in range(connections)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    report.put(counts)


def read_flood(binary, seconds=15):
    # Loopback is the balancer here: every request names its client.
    server = Server(binary, '--trusted-proxy', '127.0.0.1')
    quiet, _ = latencies(server.port, 5, forwarded=True)
    report = multiprocessing.Queue()
    flood = multiprocessing.Process(target=flood_process, args=(server.port, 64, seconds, report))
    flood.start()
    time.sleep(2)
    loaded, failed = latencies(server.port, seconds - 4, forwarded=True)
    counts = report.get(timeout=seconds + 60)
    flood.join()
    print('read-flood: one address on 64 connections: %s; other clients p99 %.1f ms quiet, '
          '%.1f ms beside it (%d failed); server peak RSS %.0f MiB'
          % (', '.join('%s x%d' % (s or 'broken', n) for s, n in sorted(counts.items())),
             p99(quiet), p99(loaded), failed, server.peak_mib()))
    server.stop()


def run_all(binary=RECORDD):
    print('varnock-recordd: %s' % os.path.abspath(binary))
    bodies(binary)
    slow_readers(binary)
    # As over a real network, where the kernel takes little of an answer: the
    # output budget holds the rest.
    print('slow-readers, 64 KiB kernel send buffers:')
    slow_readers(binary, 4000, 30, '--send-buffer', '65536')
    read_flood(binary)


if __name__ == '__main__':
    run_all(sys.argv[1] if len(sys.argv) > 1 else RECORDD)
