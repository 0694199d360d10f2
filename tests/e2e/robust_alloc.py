#!/usr/bin/env python3
"""Allocation failures over one real GET on each side. The host's allocator refuses the N-th
allocation the stack makes (ZOR_FAIL_ALLOC=N) for every N one GET needs, counted first:
zorhttp-serve either gives up at set-up with its status or answers or closes that GET, then
answers the next one and stops cleanly; zorhttp-get ends in bounded time with a documented
status. Under the sanitizer build a leak or a fault fails the exit."""

import math
import os
import re
import time
import unittest

import harness as h

FIXED = "alloc sweep\n"
# Runs per side at most: a larger count is stepped through with a stride (printed), which
# keeps the whole sweep well under a minute on the sanitizer build.
MAX_RUNS = 100
SERVE_SETUP_FAILED = 70
GET_OK, GET_FAILED = 0, 2
FAULT = re.compile(r"Sanitizer|runtime error:|Segmentation|Aborted")


def env_for(n):
    e = dict(os.environ)
    e["ZOR_FAIL_ALLOC"] = str(n)
    return e


def total_allocations(log):
    """The allocations a program's stack made in all, from its log."""
    total = re.search(r"stack allocations while the loop ran: (\d+) in all", log)
    if not total:
        raise AssertionError("no allocation count in the log:\n" + log[-2000:])
    return int(total.group(1))


def sweep_points(total, side):
    stride = max(1, math.ceil(total / MAX_RUNS))
    points = list(range(1, total + 1, stride))
    if points[-1] != total:
        points.append(total)
    print("%s: %d allocations, stride %d, %d runs" % (side, total, stride, len(points)))
    return points


def closing_get(port):
    """One GET on a fresh link; the raw answer (maybe empty) and whether the link closed."""
    with h.zconnect(h.LOOP4, port) as s:
        s.sendall(b"GET / HTTP/1.1\r\nHost: e2e\r\nConnection: close\r\n\r\n")
        return h.recv_all(s, timeout=3.0)


def start_serve(n):
    """zorhttp-serve with allocation n refused; (proc, port), port None when it ended first."""
    port = h.free_port()
    proc = h.Proc([h.SERVE, "--port", str(port), "--addr", h.LOOP4, "--fixed", FIXED],
                  env=env_for(n))
    return proc, (port if h.wait_listening(proc, h.LOOP4, port, timeout=5.0) else None)


def serve_run(n):
    """One zorhttp-serve run with allocation n refused: a GET that must be answered or closed,
    then a GET that must be answered, then SIGTERM. Returns (problems, unanswered): faults of
    the run, and the first GET's raw bytes when it was neither answered nor closed."""
    problems = []
    unanswered = None
    proc, port = start_serve(n)
    try:
        if port is not None:
            raw, closed = closing_get(port)
            if not closed and not raw.startswith(b"HTTP/1.1 "):
                unanswered = raw[:200]
            if not proc.alive():
                problems.append("ended after the first GET")
            else:
                try:
                    answer = h.get_once(h.LOOP4, port)
                except (OSError, EOFError) as e:
                    answer = repr(e)
                if answer != (200, FIXED.encode()):
                    problems.append("second GET: %r" % (answer,))
    finally:
        status = proc.stop()
        out = proc.output()
        proc.close_log()
    if FAULT.search(out):
        problems.append("fault")
    if "refused stack allocation %d " % n not in out:
        problems.append("nothing refused")
    if port is None:
        # Only a refusal during set-up may end it, and then with its status.
        if "before the loop ran" in out or status != SERVE_SETUP_FAILED:
            problems.append("did not come up, status %s" % status)
    elif status != 0:
        problems.append("status %s after SIGTERM" % status)
    if problems or unanswered is not None:
        problems = ["%s\n%s" % (p, out[-3000:]) for p in problems]
    return problems, (unanswered, out[-3000:]) if unanswered is not None else None


@h.need(h.SERVE)
class ServerSide(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        proc, port = start_serve(0)
        if port is None:
            raise AssertionError(proc.output())
        answer = h.get_once(h.LOOP4, port)
        time.sleep(0.1)  # the link's release after the close
        status = proc.stop()
        out = proc.output()
        proc.close_log()
        if answer != (200, FIXED.encode()) or status != 0:
            raise AssertionError("without refusals: %r, status %s\n%s" % (answer, status, out))
        total = total_allocations(out)
        cls.runs = {n: serve_run(n) for n in sweep_points(total, "zorhttp-serve")}

    def test_never_faults_and_answers_the_next_get(self):
        for n, (problems, _) in self.runs.items():
            with self.subTest(n=n):
                self.assertEqual(problems, [])

    def test_first_get_is_answered_or_closed(self):
        for n, (_, unanswered) in self.runs.items():
            with self.subTest(n=n):
                self.assertIsNone(unanswered)


@h.need(h.SERVE, h.GET)
class ClientSide(unittest.TestCase):
    def test_each_refused_allocation_of_a_get(self):
        with h.serve("--fixed", FIXED) as (_, port):
            target = h.url(h.LOOP4, port)
            r = h.zget(target, env=env_for(0))
            self.assertEqual(r.returncode, GET_OK, h.text(r.stderr))
            total = total_allocations(h.text(r.stderr))
            for n in sweep_points(total, "zorhttp-get"):
                with self.subTest(n=n):
                    r = h.zget(target, env=env_for(n), timeout=10.0)
                    err = h.text(r.stderr)
                    self.assertNotRegex(err, FAULT)
                    self.assertIn(r.returncode, (GET_OK, GET_FAILED), err[-4000:])
                    if r.returncode == GET_OK:
                        self.assertIn(FIXED.encode(), r.stdout)
                    self.assertIn("refused stack allocation %d " % n, err)
            # The server is unharmed by clients that gave up half way.
            self.assertEqual(h.get_once(h.LOOP4, port), (200, FIXED.encode()))


if __name__ == "__main__":
    h.main(bound_seconds=140)
