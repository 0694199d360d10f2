#!/usr/bin/env python3
"""zorhttp-get with a configured persistent link to zorhttp-serve, whose listener goes away and
comes back on the same port: the client opens the link by itself before any fetch, opens it
again by itself after the server returns, and the later fetches are answered on it."""

import os
import re
import signal
import tempfile
import time
import unittest

import client as zc
import harness as h

_CONNECTING = re.compile(r"connecting for link (\d+) of context (\d+)")


def tcp_states(port):
    """States of the IPv4 sockets whose local port is port ('0A' listening, '01' established):
    the server's side of each link, seen without opening one."""
    want = ":%04X" % port
    states = []
    with open("/proc/net/tcp") as f:
        next(f)
        for line in f:
            cols = line.split()
            if cols[1].endswith(want):
                states.append(cols[3])
    return states


def established(port):
    return tcp_states(port).count("01")


def wait_for(cond, timeout, step=0.02):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if cond():
            return True
        time.sleep(step)
    return cond()


@h.need(h.SERVE, h.GET)
@unittest.skipUnless(os.path.exists("/proc/net/tcp"), "no /proc/net/tcp")
class PersistentLink(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.bodies = []
        for name in ("a", "b", "c"):
            data = ("file %s\n" % name).encode() * 3
            with open(os.path.join(self.tmp.name, name + ".txt"), "wb") as f:
                f.write(data)
            self.bodies.append(data)

    def tearDown(self):
        self.tmp.cleanup()

    def start_server(self, port):
        proc = h.Proc([h.SERVE, "--port", str(port), "--addr", h.LOOP4, "--root", self.tmp.name])
        if not wait_for(lambda: "0A" in tcp_states(port) or not proc.alive(), 10):
            proc.stop(signal.SIGKILL)
            self.fail("zorhttp-serve did not listen on %d" % port)
        self.assertTrue(proc.alive(), proc.output())
        return proc

    def stop_server(self, proc):
        status = proc.stop()
        out = proc.output()
        proc.close_log()
        self.assertEqual(status, 0, "zorhttp-serve did not stop cleanly:\n" + out[-4000:])

    def test_link_opened_again_when_the_listener_returns(self):
        port = h.free_port()
        server = self.start_server(port)
        # Fetches 3 s apart, the first 3 s in (wide enough that a loaded machine still sees the
        # link back before the second fetch); the link is opened 400 ms after start and, once
        # dropped, again after 400 ms (the back-off never grows past the 1000 ms bound).
        urls = [h.url(h.LOOP4, port, "/%s.txt" % n) for n in ("a", "b", "c")]
        env = dict(os.environ, ZORHTTP_LOG="3")
        cli = h.Proc([h.GET, "--persist", "%s:%d" % (h.LOOP4, port), "--reest-min", "400",
                      "--reest-max", "1000", "--gap", "3000"] + urls, env=env)
        out = lambda: cli.output().encode()
        try:
            # Opened by itself, before anything was asked of it.
            self.assertTrue(wait_for(lambda: established(port) == 1, 5), cli.output())
            self.assertEqual(zc.statuses(out()), [])
            self.assertTrue(wait_for(lambda: zc.statuses(out()) == [200], 8), cli.output())

            # The listener goes; while it is away the link cannot be there.
            self.stop_server(server)
            server = None
            self.assertEqual(established(port), 0)
            time.sleep(0.2)
            server = self.start_server(port)

            # Back by itself, before the second fetch is made.
            self.assertTrue(wait_for(lambda: established(port) == 1, 5), cli.output())
            self.assertEqual(zc.statuses(out()), [200])

            cli.p.wait(20)
            log = cli.output()
            self.assertEqual(cli.p.returncode, 0, log)
            self.assertEqual(zc.statuses(log.encode()), [200] * 3)
            self.assertTrue(zc.in_order(log.encode(), self.bodies))
            # Every link the client opened was the configured one: the first opening and at
            # least the one after the listener came back, and no other link for the fetches.
            opened = _CONNECTING.findall(log)
            self.assertGreaterEqual(len(opened), 2, log)
            self.assertEqual(len(set(opened)), 1, log)
        finally:
            cli.stop(signal.SIGKILL)
            cli.close_log()
            if server is not None:
                self.stop_server(server)


if __name__ == "__main__":
    h.main(bound_seconds=60)
