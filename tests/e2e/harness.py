"""Shared pieces of the end-to-end runs: free loopback ports, processes that are always stopped,
a ready check, nginx with its own prefix, certificates made on the spot, scripted peers.

Every process started here is killed when the test program ends (also when it is killed itself:
the children get SIGKILL from the kernel), and the whole program is stopped by a watchdog.
Only loopback addresses are used.
"""

import contextlib
import ctypes
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SERVE = os.environ.get("ZOR_SERVE", "")
GET = os.environ.get("ZOR_GET", "")
LOOP4 = "127.0.0.1"
LOOP6 = "::1"
SKIPPED = 77  # ctest's SKIP_RETURN_CODE for these programs

_children = []
_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _die_with_parent():
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def have_ipv6():
    try:
        with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as s:
            s.bind((LOOP6, 0))
        return True
    except OSError:
        return False


def family_of(host):
    return socket.AF_INET6 if ":" in host else socket.AF_INET


def free_port(host=LOOP4):
    with socket.socket(family_of(host), socket.SOCK_STREAM) as s:
        s.bind((host, 0))
        return s.getsockname()[1]


def url(host, port, path="/", scheme="http"):
    h = "[%s]" % host if ":" in host else host
    return "%s://%s:%d%s" % (scheme, h, port, path)


def connect(host, port, timeout=3.0):
    return socket.create_connection((host, port), timeout=timeout)


class Proc:
    """A started program: its output goes to a file, read back for failure messages."""

    def __init__(self, argv, env=None, cwd=None):
        self.argv = argv
        self.log = tempfile.TemporaryFile()
        self.p = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=self.log,
                                  stderr=subprocess.STDOUT, env=env, cwd=cwd,
                                  preexec_fn=_die_with_parent)
        _children.append(self)

    @property
    def pid(self):
        return self.p.pid

    def alive(self):
        return self.p.poll() is None

    def output(self):
        self.log.seek(0)
        return self.log.read().decode("utf-8", "replace")

    def open_fds(self):
        return len(os.listdir("/proc/%d/fd" % self.p.pid))

    def stop(self, sig=signal.SIGTERM, grace=3.0):
        """Stops the program; returns its exit status (negative: the signal that ended it)."""
        if self.p.poll() is None:
            self.p.send_signal(sig)
            try:
                self.p.wait(grace)
            except subprocess.TimeoutExpired:
                self.p.kill()
                self.p.wait()
        if self in _children:
            _children.remove(self)
        return self.p.returncode

    def close_log(self):
        self.log.close()


def wait_listening(proc, host, port, timeout=10.0):
    """Ready check: the port takes a connection. False if the program ended first."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if not proc.alive():
            return False
        try:
            with socket.create_connection((host, port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def start_listener(make_argv, host=LOOP4, env=None, tries=3):
    """Starts a server on a fresh port (another try on another port when the first is taken
    between the pick and the bind); make_argv(port) gives the command line."""
    last = ""
    for _ in range(tries):
        port = free_port(host)
        proc = Proc(make_argv(port), env=env)
        if wait_listening(proc, host, port):
            return proc, port
        last = proc.output()
        proc.stop(signal.SIGKILL)
        proc.close_log()
    raise RuntimeError("server did not come up: %s\n%s" % (make_argv("N"), last))


@contextlib.contextmanager
def serve(*args, host=LOOP4):
    """zorhttp-serve on a fresh loopback port; yields (proc, port). The server must still be
    running at the end and then stop cleanly on SIGTERM (status 0: under the sanitizers a leak
    or a fault at shutdown fails the test that used it)."""
    argv = lambda port: [SERVE, "--port", str(port), "--addr", host] + list(args)
    proc, port = start_listener(argv, host)
    ok = False
    try:
        yield proc, port
        ok = True
    finally:
        crashed = not proc.alive()
        status = proc.stop()
        out = proc.output()
        proc.close_log()
    if ok and (crashed or status != 0):
        raise AssertionError("zorhttp-serve %s (status %s):\n%s"
                             % ("ended early" if crashed else "did not stop cleanly", status,
                                out[-4000:]))


def run(argv, timeout=15.0, env=None, input_bytes=None):
    """Runs a client to its end; a client that does not end in time is killed and fails."""
    try:
        return subprocess.run(argv, input=input_bytes, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout, env=env,
                              preexec_fn=_die_with_parent)
    except subprocess.TimeoutExpired as e:
        raise AssertionError("%s did not end within %ss; stderr:\n%s"
                             % (argv[0], timeout, (e.stderr or b"").decode("utf-8", "replace")))


def zget(*args, timeout=15.0, env=None):
    return run([GET] + list(args), timeout=timeout, env=env)


def text(b):
    return b.decode("utf-8", "replace")


# ----------------------------------------------------------------------------------------
# Raw HTTP over a socket

def recv_all(sock, timeout=3.0, limit=1 << 20):
    """Reads until the peer closes; returns (bytes, closed). closed is False when the peer kept
    the link open past the timeout; a reset counts as closed."""
    sock.settimeout(timeout)
    data = b""
    end = time.monotonic() + timeout
    while len(data) < limit:
        left = end - time.monotonic()
        if left <= 0:
            return data, False
        sock.settimeout(left)
        try:
            b = sock.recv(65536)
        except socket.timeout:
            return data, False
        except ConnectionResetError:
            return data, True
        if not b:
            return data, True
        data += b
    return data, False


def read_response(sock, timeout=3.0, head_request=False):
    """Reads one whole response (Content-Length, chunked or until close) from sock and returns
    (status, headers dict with lower-case names, body, rest). Raises on a timeout."""
    sock.settimeout(timeout)
    buf = getattr(sock, "_zor_rest", b"")

    def more():
        nonlocal buf
        b = sock.recv(65536)
        if not b:
            raise EOFError("peer closed")
        buf += b

    while b"\r\n\r\n" not in buf:
        more()
    head, buf = buf.split(b"\r\n\r\n", 1)
    lines = head.split(b"\r\n")
    status = int(lines[0].split(b" ")[1])
    hdrs = {}
    for ln in lines[1:]:
        k, _, v = ln.partition(b":")
        hdrs.setdefault(k.strip().lower().decode(), v.strip().decode())
    body = b""
    if head_request or status in (204, 304) or 100 <= status < 200:
        pass
    elif "chunked" in hdrs.get("transfer-encoding", "").lower():
        while True:
            while b"\r\n" not in buf:
                more()
            size_line, buf = buf.split(b"\r\n", 1)
            size = int(size_line.split(b";")[0], 16)
            if size == 0:
                while b"\r\n\r\n" not in b"\r\n" + buf:
                    more()
                buf = (b"\r\n" + buf).split(b"\r\n\r\n", 1)[1]
                break
            while len(buf) < size + 2:
                more()
            body += buf[:size]
            buf = buf[size + 2:]
    elif "content-length" in hdrs:
        n = int(hdrs["content-length"])
        while len(buf) < n:
            more()
        body, buf = buf[:n], buf[n:]
    else:
        try:
            while True:
                more()
        except EOFError:
            pass
        body, buf = buf, b""
    with contextlib.suppress(AttributeError):
        sock._zor_rest = buf
    return status, hdrs, body, buf


class ZSock(socket.socket):
    """A socket that can carry bytes read past one response to the next read_response."""
    _zor_rest = b""


def zconnect(host, port, timeout=3.0):
    s = ZSock(family_of(host), socket.SOCK_STREAM)
    s.settimeout(timeout)
    s.connect((host, port))
    return s


def get_once(host, port, path="/", timeout=3.0):
    """One well-formed GET on a fresh link: (status, body)."""
    with zconnect(host, port, timeout) as s:
        s.sendall(b"GET %s HTTP/1.1\r\nHost: e2e\r\nConnection: close\r\n\r\n" % path.encode())
        st, _, body, _ = read_response(s, timeout)
        return st, body


# ----------------------------------------------------------------------------------------
# Peers in this process: a counting relay and a scripted server

class _Listener:
    """A loopback listener in this process that hands each accepted link, with its index, to
    self._link in a thread of its own."""

    def __init__(self, host):
        self.connections = 0
        self._lock = threading.Lock()
        self.lsock = socket.socket(family_of(host), socket.SOCK_STREAM)
        self.lsock.bind((host, 0))
        self.lsock.listen(64)
        self.lsock.settimeout(0.2)
        self.port = self.lsock.getsockname()[1]
        self._stop = False
        self._t = threading.Thread(target=self._accept, daemon=True)
        self._t.start()

    def _accept(self):
        while not self._stop:
            try:
                c, _ = self.lsock.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            with self._lock:
                idx = self.connections
                self.connections += 1
                self._new_link(idx)
            threading.Thread(target=self._link, args=(c, idx), daemon=True).start()

    def _new_link(self, idx):
        pass

    def close(self):
        self._stop = True
        self.lsock.close()
        self._t.join(2)

    def __enter__(self):
        return self

    def __exit__(self, *a):
        self.close()


class Relay(_Listener):
    """Forwards loopback connections to target and counts them. With hold_until=(n, secs) it
    keeps the server's bytes back until the client has sent n request heads on the link (or
    secs passed), so a client that waits for each answer before the next request shows."""

    def __init__(self, target_port, host=LOOP4, hold_until=None):
        self.target = (host, target_port)
        self.hold_until = hold_until
        self.heads_before_answer = []  # per link: request heads seen before the first answer
        self.to_server = []            # per link: bytes the client sent
        super().__init__(host)

    def _new_link(self, idx):
        self.to_server.append(b"")
        self.heads_before_answer.append(None)

    def _link(self, c, idx):
        try:
            s = socket.create_connection(self.target, timeout=5)
        except OSError:
            c.close()
            return
        released = threading.Event()
        if self.hold_until is None:
            released.set()

        def up():
            deadline = time.monotonic() + (self.hold_until[1] if self.hold_until else 0)
            c.settimeout(0.1)
            while True:
                if not released.is_set() and time.monotonic() > deadline:
                    released.set()
                try:
                    b = c.recv(65536)
                except socket.timeout:
                    continue
                except OSError:
                    b = b""
                if not b:
                    with contextlib.suppress(OSError):
                        s.shutdown(socket.SHUT_WR)
                    released.set()
                    return
                with self._lock:
                    self.to_server[idx] += b
                    heads = self.to_server[idx].count(b"\r\n\r\n")
                if self.hold_until and heads >= self.hold_until[0]:
                    released.set()
                s.sendall(b)

        t = threading.Thread(target=up, daemon=True)
        t.start()
        first = True
        s.settimeout(10)
        try:
            while True:
                b = s.recv(65536)
                if not b:
                    break
                if first:
                    released.wait(10)
                    with self._lock:
                        self.heads_before_answer[idx] = self.to_server[idx].count(b"\r\n\r\n")
                    first = False
                c.sendall(b)
        except OSError:
            pass
        finally:
            with contextlib.suppress(OSError):
                c.shutdown(socket.SHUT_WR)
            t.join(2)
            c.close()
            s.close()


class ScriptedServer(_Listener):
    """A loopback server whose answers a test writes: handler(server, conn) runs per accepted
    link in its own thread. Records every request head it reads and every failure."""

    def __init__(self, handler, host=LOOP4):
        self.handler = handler
        self.requests = []
        self.errors = []
        super().__init__(host)

    def _link(self, c, idx):
        c.settimeout(5)
        try:
            self.handler(self, c)
        except Exception as e:  # reported by the test through .errors
            self.errors.append(repr(e))
        finally:
            c.close()

    def read_head(self, c, buf=b""):
        """Reads one request head; returns (head, rest), head None when the peer closed."""
        while b"\r\n\r\n" not in buf:
            b = c.recv(65536)
            if not b:
                return None, buf
            buf += b
        head, rest = buf.split(b"\r\n\r\n", 1)
        self.requests.append(head)
        return head, rest


# ----------------------------------------------------------------------------------------
# Certificates and nginx

class Certs:
    """A test CA and a server certificate for localhost, 127.0.0.1 and ::1 made with the
    openssl command; also a second certificate for another name, from the same CA."""

    def __init__(self, d):
        self.dir = d
        self.ca, self.ca_key = os.path.join(d, "ca.pem"), os.path.join(d, "ca.key")
        self.cert, self.key = os.path.join(d, "srv.pem"), os.path.join(d, "srv.key")
        self.other, self.other_key = os.path.join(d, "other.pem"), os.path.join(d, "other.key")
        ossl = ["openssl"]
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        self._ok(ossl + ["req", "-x509"] + ec + ["-keyout", self.ca_key, "-out", self.ca,
                 "-days", "2", "-subj", "/CN=e2e test CA",
                 "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign"])
        self._leaf("localhost", "DNS:localhost,IP:127.0.0.1,IP:::1", self.cert, self.key)
        self._leaf("other.invalid", "DNS:other.invalid", self.other, self.other_key)

    def _leaf(self, cn, san, cert, key):
        csr = cert + ".csr"
        ext = cert + ".ext"
        with open(ext, "w") as f:
            f.write("subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
                    % san)
        self._ok(["openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                  "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=" + cn])
        self._ok(["openssl", "x509", "-req", "-in", csr, "-CA", self.ca, "-CAkey", self.ca_key,
                  "-CAcreateserial", "-out", cert, "-days", "2", "-extfile", ext])
        os.chmod(key, 0o644)  # nginx's worker reads it as another user when run as root

    @staticmethod
    def _ok(argv):
        r = run(argv, timeout=30)
        if r.returncode != 0:
            raise RuntimeError("%s failed: %s" % (" ".join(argv), text(r.stderr)))


NGINX_CONF = """\
daemon off;
master_process off;
worker_processes 1;
{user}
pid {prefix}/nginx.pid;
error_log stderr warn;
events {{ worker_connections 1024; }}
http {{
    access_log off;
    client_body_temp_path {prefix}/tmp/body;
    proxy_temp_path {prefix}/tmp/proxy;
    fastcgi_temp_path {prefix}/tmp/fastcgi;
    uwsgi_temp_path {prefix}/tmp/uwsgi;
    scgi_temp_path {prefix}/tmp/scgi;
    types {{ text/plain txt; text/html html; application/octet-stream bin; }}
    default_type application/octet-stream;
    keepalive_requests 100000;
    server {{
        listen {host}:{port}{ssl};
        {tls}
        root {root};
        location /gz/ {{ gzip_static always; gunzip on; }}
        location = /fixed {{ return 200 "{fixed}"; }}
    }}
}}
"""


@contextlib.contextmanager
def nginx(root, certs=None, fixed="hello\\n"):
    """nginx with its own prefix and config on a fresh 127.0.0.1 port, in the foreground as
    one process; yields its port."""
    exe = shutil.which("nginx") or "/usr/sbin/nginx"
    prefix = tempfile.mkdtemp(prefix="zor-nginx-")
    try:
        os.chmod(prefix, 0o755)
        os.makedirs(os.path.join(prefix, "tmp"))
        conf = os.path.join(prefix, "nginx.conf")

        def argv(port):
            tls = ""
            if certs:
                tls = "ssl_certificate %s; ssl_certificate_key %s;" % (certs.cert, certs.key)
            with open(conf, "w") as f:
                f.write(NGINX_CONF.format(
                    prefix=prefix, host=LOOP4, port=port, root=root, fixed=fixed,
                    ssl=" ssl" if certs else "", tls=tls,
                    user="user nobody nogroup;" if os.geteuid() == 0 else ""))
            return [exe, "-p", prefix, "-c", conf, "-e", "stderr"]

        proc, port = start_listener(argv)
        try:
            yield port
        finally:
            proc.stop(signal.SIGQUIT)
            proc.close_log()
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


def readable_tree(d):
    """A temporary tree nginx's worker can read (mkdtemp gives 0700)."""
    os.chmod(d, 0o755)
    return d


# ----------------------------------------------------------------------------------------
# Running a test program

def _watchdog(seconds):
    def fire(*_):
        for c in list(_children):
            with contextlib.suppress(Exception):
                c.p.kill()
        sys.stderr.write("e2e: the run passed its %ds bound and was stopped\n" % seconds)
        os._exit(1)
    signal.signal(signal.SIGALRM, fire)
    signal.alarm(seconds)


def need(*programs):
    """unittest skip unless every program given (path or command name) is there."""
    missing = [p for p in programs if not p or not (os.access(p, os.X_OK) or shutil.which(p))]
    return unittest.skipIf(missing, "not available: %s" % ", ".join(map(str, missing)))


def main(bound_seconds=100):
    """Runs the module's tests; exit 0 when all passed, 77 when every test was skipped."""
    _watchdog(bound_seconds)
    prog = unittest.main(exit=False, verbosity=2)
    r = prog.result
    for c in list(_children):
        c.stop(signal.SIGKILL)
    if not r.wasSuccessful():
        sys.exit(1)
    if r.testsRun and len(r.skipped) == r.testsRun:
        sys.exit(SKIPPED)
    sys.exit(0)
