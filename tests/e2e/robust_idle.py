#!/usr/bin/env python3
"""500 links that send nothing against zorhttp-serve with the connection manager's default pool
of 300: the server keeps taking links (the oldest idle ones make room), a well-formed client is
answered within a second, and once the idle peers go the server holds no more descriptors than
before."""

import socket
import time
import unittest

import harness as h

IDLE_LINKS = 500
POOL = 300  # the connection manager's default number of links per context
FIXED = "idle-ok"


def closed_by_peer(s):
    s.setblocking(False)
    try:
        return s.recv(1) == b""
    except BlockingIOError:
        return False
    except ConnectionResetError:
        return True


def timed_get(port):
    t0 = time.monotonic()
    st, body = h.get_once(h.LOOP4, port, timeout=5.0)
    return st, body, time.monotonic() - t0


@h.need(h.SERVE)
class IdleFlood(unittest.TestCase):
    def test_idle_links_do_not_shut_out_a_client(self):
        # The connection manager's own default pool rather than the program's larger one, so
        # the idle links overflow it.
        with h.serve("--fixed", FIXED, "--max-links", str(POOL)) as (proc, port):
            st, _, _ = timed_get(port)
            self.assertEqual(st, 200)
            time.sleep(0.2)
            fds = proc.open_fds()
            idle = []
            try:
                for _ in range(IDLE_LINKS):
                    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                    s.settimeout(5)
                    s.connect((h.LOOP4, port))
                    idle.append(s)
                st, body, took = timed_get(port)
                self.assertEqual(st, 200)
                self.assertIn(FIXED, h.text(body))
                self.assertLess(took, 1.0, "a client waited %.2fs behind idle links" % took)
                self.assertTrue(proc.alive(), proc.output()[-3000:])
                # Each link past the pool ages the oldest idle one out: the first links are
                # closed by the server, the last ones are still open.
                end = time.monotonic() + 3
                while True:
                    gone = [closed_by_peer(s) for s in idle]
                    if sum(gone) >= IDLE_LINKS - POOL or time.monotonic() > end:
                        break
                    time.sleep(0.1)
                self.assertGreaterEqual(sum(gone), IDLE_LINKS - POOL)
                self.assertTrue(gone[0])
                self.assertFalse(gone[-1])
            finally:
                for s in idle:
                    s.close()
            end = time.monotonic() + 10
            while proc.open_fds() > fds and time.monotonic() < end:
                time.sleep(0.1)
            self.assertLessEqual(proc.open_fds(), fds, "descriptors left behind")
            st, _, took = timed_get(port)
            self.assertEqual(st, 200)


if __name__ == "__main__":
    h.main(bound_seconds=90)
