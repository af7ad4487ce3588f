#!/usr/bin/env python3
"""Runs varnock-check against the attacks the client must withstand and
prints the peak resident memory of each run:

  gzip-bomb   a catalogue answering every search with 0.5 MB of gzip that
              unpacks to 512 MB of spaces;
  empty-rows  a 20 MB cashGame.dat of rows without a value, loaded while the
              record server is unreachable;
  redirect    a record server answering 307 to another address: prints how
              many requests (and API keys) reached that address;
  deep-json   a catalogue (search and patch list), then a record server,
              answering JSON nested 100,000 deep: the run must end, exit 0;
  webp-bomb   four titles whose covers are 34-byte WebP files claiming
              16383 x 16383 pixels: peak memory must stay under 300 MB;
  drip        a catalogue sending its answer a byte every 2 s, with a 5 s
              transfer deadline: prints how long the run took.

and then the attacks on varnock-recordd of serverattacks.py (the
varnock-recordd beside varnock-check).

  python3 bench/attacks/attacks.py [path/to/varnock-check]

Everything listens on 127.0.0.1 only.
"""
import gzip
import hashlib
import http.server
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

import serverattacks

CHECK = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), '..', '..', 'build', 'bin', 'varnock-check')


def serve(handler_class):
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler_class)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, 'http://127.0.0.1:%d' % server.server_address[1]


def closed_port():
    s = socket.socket()
    s.bind(('127.0.0.1', 0))
    port = s.getsockname()[1]
    s.close()
    return port


def run_check(env_extra, folder):
    home = tempfile.mkdtemp(prefix='varnock-attack-')
    env = dict(os.environ, VARNOCK_HOME=home, VARNOCK_API_KEY='attack-test-key',
               VARNOCK_RECORD_SERVER='http://127.0.0.1:%d/api/v1/' % closed_port(),
               VARNOCK_PS4_CATALOGUE='http://127.0.0.1:%d' % closed_port(),
               VARNOCK_PS5_CATALOGUE='http://127.0.0.1:%d' % closed_port(),
               VARNOCK_FALLBACK_SITE='http://127.0.0.1:%d' % closed_port(),
               VARNOCK_PS4_IMAGE_HOST='http://127.0.0.1:%d' % closed_port())
    env.update(env_extra(home))
    proc = subprocess.run(['/usr/bin/time', '-f', '%M', CHECK, '--no-progress', folder],
                          env=env, capture_output=True, text=True, timeout=900)
    peak_kib = int(proc.stderr.strip().splitlines()[-1])
    return peak_kib / 1024.0, proc.returncode


def package_folder():
    folder = tempfile.mkdtemp(prefix='varnock-attack-games-')
    open(os.path.join(folder, 'EP9000-CUSA00207_00-BLOODBORNE000000-A0109-V0100.pkg'), 'w').close()
    return folder


def gzip_bomb():
    bomb = gzip.compress(b' ' * (512 << 20), compresslevel=9)

    class Bomb(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header('Content-Type', 'application/json')
            self.send_header('Content-Encoding', 'gzip')
            self.send_header('Content-Length', str(len(bomb)))
            self.end_headers()
            self.wfile.write(bomb)

        def log_message(self, *args):
            pass

    server, url = serve(Bomb)
    peak, rc = run_check(lambda home: {'VARNOCK_PS4_CATALOGUE': url,
                                       'VARNOCK_FALLBACK_SITE': url}, package_folder())
    server.shutdown()
    print('gzip-bomb: %.0f KiB of gzip (512 MiB unpacked): peak RSS %.1f MiB, exit %d'
          % (len(bomb) / 1024.0, peak, rc))


def qstring(text):
    data = text.encode('utf-16-be')
    return struct.pack('>I', len(data)) + data


def empty_rows_file(size):
    # The cdsCashGameSite fields; every row is ten absent values, a byte each.
    fields = [('id', 0, 20), ('title', 0, 512), ('region', 0, 20), ('code', 0, 10),
              ('urlImage', 0, 1024), ('platform', 0, 20), ('key', 0, 512), ('found', 2, 0),
              ('version', 0, 10), ('dateUpdate', 4, 0)]
    head = qstring('cdsCashGameSite') + struct.pack('>I', len(fields))
    for name, kind, length in fields:
        head += qstring(name) + struct.pack('>Bi', kind, length)
    rows = (size - len(head) - 8) // len(fields)
    payload = head + struct.pack('>Q', rows) + b'\0' * (rows * len(fields))
    return (b'VNKT' + struct.pack('>IQ', 1, len(payload)) + payload
            + hashlib.sha256(payload).digest()), rows


def empty_rows():
    data, rows = empty_rows_file(20 << 20)

    def place(home):
        os.makedirs(os.path.join(home, 'data', 'game'), exist_ok=True)
        with open(os.path.join(home, 'data', 'game', 'cashGame.dat'), 'wb') as f:
            f.write(data)
        return {}

    peak, rc = run_check(place, package_folder())
    print('empty-rows: %.1f MiB cashGame.dat of %d empty rows: peak RSS %.1f MiB, exit %d'
          % (len(data) / 1048576.0, rows, peak, rc))


def redirect():
    seen = []

    class Elsewhere(http.server.BaseHTTPRequestHandler):
        def do_any(self):
            length = int(self.headers.get('Content-Length') or 0)
            seen.append((self.command, self.headers.get('x-api-key'), self.rfile.read(length)))
            self.send_response(200)
            self.send_header('Content-Type', 'application/json')
            self.end_headers()
            self.wfile.write(b'{"list":[],"total":0}')

        do_GET = do_POST = do_PUT = do_any

        def log_message(self, *args):
            pass

    other, other_url = serve(Elsewhere)

    class Moved(http.server.BaseHTTPRequestHandler):
        def do_any(self):
            self.send_response(307)
            self.send_header('Location', other_url + self.path)
            self.send_header('Content-Length', '0')
            self.end_headers()

        do_GET = do_POST = do_PUT = do_any

        def log_message(self, *args):
            pass

    record, record_url = serve(Moved)
    peak, rc = run_check(lambda home: {'VARNOCK_RECORD_SERVER': record_url + '/api/v1/'},
                         package_folder())
    keys = sum(1 for _, key, _ in seen if key)
    bodies = sum(1 for _, _, body in seen if body)
    print('redirect: record server answers 307: %d requests reached the other address '
          '(%d with the API key, %d with a body), exit %d' % (len(seen), keys, bodies, rc))
    record.shutdown()
    other.shutdown()


def quiet_handler(answer):
    """A handler class answering every GET and POST with answer(handler)."""
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = 'HTTP/1.1'

        def do_any(self):
            length = int(self.headers.get('Content-Length') or 0)
            self.rfile.read(length)
            status, body = answer(self)
            self.send_response(status)
            self.send_header('Content-Type', 'application/json')
            self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        do_GET = do_POST = do_any

        def log_message(self, *args):
            pass

    return Handler


def titles_folder(count):
    folder = tempfile.mkdtemp(prefix='varnock-attack-games-')
    for n in range(count):
        name = 'EP9000-CUSA%05d_00-ATTACK0000000000-A0100-V0100.pkg' % (301 + n)
        open(os.path.join(folder, name), 'w').close()
    return folder


def deep_json():
    depth = 100000
    deep = b'[' * depth + b']' * depth

    def catalogue(handler):
        if handler.path.startswith('/api/internal/search'):
            return 200, b'{"success":true,"results":' + deep + b'}'
        if handler.path.startswith('/api/internal/loadpatches'):
            return 200, b'{"patches":' + deep + b'}'
        return 404, b'{}'

    server, url = serve(quiet_handler(catalogue))
    peak, rc = run_check(lambda home: {'VARNOCK_PS4_CATALOGUE': url}, titles_folder(4))
    server.shutdown()
    print('deep-json: catalogue answering %d KB nested %d deep: peak RSS %.1f MiB, exit %d'
          % (len(deep) // 1024, depth, peak, rc))

    record, record_url = serve(quiet_handler(
        lambda handler: (200, b'{"total":1,"list":' + deep + b'}')))
    peak, rc = run_check(lambda home: {'VARNOCK_RECORD_SERVER': record_url + '/api/v1/'},
                         titles_folder(4))
    record.shutdown()
    print('deep-json: record server answering %d KB nested %d deep: peak RSS %.1f MiB, exit %d'
          % (len(deep) // 1024, depth, peak, rc))


def webp_bomb():
    fixture = os.path.join(os.path.dirname(__file__), '..', '..', 'tests', 'fixtures',
                           'cover-bomb-16383.webp')
    with open(fixture, 'rb') as f:
        bomb = f.read()
    urls = {}

    def catalogue(handler):
        if handler.path.startswith('/api/internal/search'):
            code = handler.path.rsplit('=', 1)[-1]
            result = ('{"success":true,"results":[{"titleid":"%s","name":"Bomb %s",'
                      '"region":"EUR","icon":"%s/images/%s.webp"}]}'
                      % (code, code, urls['image'], code))
            return 200, result.encode()
        if handler.path.startswith('/api/internal/loadpatches'):
            return 200, b'{"patches":[{"version":"01.00","is_latest":true}]}'
        return 200, b"<div data-loadparams=\"{'key':'k'}\"></div>"

    fetched = []

    def cover(handler):
        fetched.append(handler.path)
        return 200, bomb

    image, urls['image'] = serve(quiet_handler(cover))
    server, url = serve(quiet_handler(catalogue))
    homes = []

    def env(home):
        homes.append(home)
        return {'VARNOCK_PS4_CATALOGUE': url, 'VARNOCK_PS4_IMAGE_HOST': urls['image']}

    peak, rc = run_check(env, titles_folder(4))
    covers = os.listdir(os.path.join(homes[0], 'data', 'game'))
    kept = [c for c in covers if c.endswith('.png')]
    server.shutdown()
    image.shutdown()
    print('webp-bomb: %d covers of %d bytes claiming 16383 x 16383 fetched: peak RSS %.1f MiB '
          '(target < 300), %d covers kept, exit %d' % (len(fetched), len(bomb), peak, len(kept), rc))


def drip():
    class Drip(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            body = b'{"success":true,"results":[]}'
            self.send_response(200)
            self.send_header('Content-Type', 'application/json')
            self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            try:
                for byte in body:  # bounded: 29 bytes, 2 s apart
                    time.sleep(2)
                    self.wfile.write(bytes([byte]))
                    self.wfile.flush()
            except OSError:
                pass

        def log_message(self, *args):
            pass

    server, url = serve(Drip)
    started = time.monotonic()
    peak, rc = run_check(lambda home: {'VARNOCK_PS4_CATALOGUE': url,
                                       'VARNOCK_TRANSFER_DEADLINE': '5'}, titles_folder(1))
    took = time.monotonic() - started
    server.shutdown()
    print('drip: catalogue sending a byte every 2 s, 5 s deadline: run took %.1f s '
          '(the answer takes 58 s), peak RSS %.1f MiB, exit %d' % (took, peak, rc))


if __name__ == '__main__':
    print('varnock-check: %s' % os.path.abspath(CHECK))
    gzip_bomb()
    empty_rows()
    redirect()
    deep_json()
    webp_bomb()
    drip()
    serverattacks.run_all(os.path.join(os.path.dirname(CHECK), 'varnock-recordd'))
