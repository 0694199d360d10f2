#!/usr/bin/env python3
"""Two application threads of one client stack racing requests and cancels against
zorhttp-serve over plain TCP on a numeric loopback address (e2e_soak). ZOR_SOAK_SECONDS sets
the length (3 s by default; the ThreadSanitizer stage of CI runs 30)."""

import os
import unittest

import harness as h

SOAK = os.environ.get("ZOR_SOAK", "")
SECONDS = int(os.environ.get("ZOR_SOAK_SECONDS", "3"))


@h.need(h.SERVE, SOAK)
class Soak(unittest.TestCase):
    def test_requests_and_cancels_from_two_threads(self):
        with h.serve("--fixed", "soak") as (proc, port):
            r = h.run([SOAK, h.LOOP4, str(port), str(SECONDS)], timeout=SECONDS + 60)
            out = h.text(r.stdout)
            self.assertEqual(r.returncode, 0, out + h.text(r.stderr)[-4000:])
            counts = dict(zip(out.split()[::2], map(int, out.split()[1::2])))
            self.assertEqual(counts["late"], 0, "an indication after a cancel was taken")
            print(out.strip())


if __name__ == "__main__":
    h.main(bound_seconds=SECONDS + 90)
