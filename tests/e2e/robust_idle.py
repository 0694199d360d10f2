#!/usr/bin/env python3
"""500 links that send nothing against zorhttp-serve with its default pool: the server keeps
taking links (the oldest idle ones make room), a well-formed client is answered within a
second, and once the idle peers go the server holds no more descriptors than before."""

import socket
import time
import unittest

import harness as h

IDLE_LINKS = 500
FIXED = "idle-ok"


def timed_get(port):
    t0 = time.monotonic()
    st, body = h.get_once(h.LOOP4, port, timeout=5.0)
    return st, body, time.monotonic() - t0


@h.need(h.SERVE)
class IdleFlood(unittest.TestCase):
    def test_idle_links_do_not_shut_out_a_client(self):
        with h.serve("--fixed", FIXED) as (proc, port):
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
                # How many idle links the server aged out to make room (shown, not checked:
                # the pool size is the host's setting).
                closed = 0
                for s in idle:
                    s.setblocking(False)
                    try:
                        if s.recv(1) == b"":
                            closed += 1
                    except BlockingIOError:
                        pass
                    except ConnectionResetError:
                        closed += 1
                print("idle links closed by the server: %d of %d" % (closed, IDLE_LINKS))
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
