#!/usr/bin/env python3
"""curl as the client of zorhttp-serve: keep-alive reuse, HEAD, HTTP/1.0, a chunked upload
behind 100-continue, files served byte for byte, concurrent clients each getting their own
answers, and TLS with a certificate made by the test."""

import hashlib
import os
import subprocess
import tempfile
import unittest

import harness as h

FIXED = "fixed-answer"


def curl(*args, timeout=20):
    return h.run(["curl", "-sS", "--max-time", "15"] + list(args), timeout=timeout)


def make_root(d):
    """A served tree: a small text, a 1 MiB binary, one file per concurrent client."""
    files = {"/a.txt": b"alpha\n", "/big.bin": os.urandom(1 << 20)}
    for i in range(8):
        files["/c%d.txt" % i] = (b"client %d " % i) * (100 + 37 * i)
    for path, data in files.items():
        with open(d + path, "wb") as f:
            f.write(data)
    return files


@h.need(h.SERVE, "curl")
class CurlAgainstServer(unittest.TestCase):
    def test_fixed_answer_keep_alive_head_and_http10(self):
        with h.serve("--fixed", FIXED) as (proc, port):
            u = h.url(h.LOOP4, port)
            r = curl("-w", "\\n@@%{http_code} %{num_connects}\\n", u, u, u)
            self.assertEqual(r.returncode, 0, h.text(r.stderr))
            out = h.text(r.stdout)
            self.assertEqual(out.count(FIXED), 3, out)
            marks = [ln[2:] for ln in out.splitlines() if ln.startswith("@@")]
            self.assertEqual(marks, ["200 1", "200 0", "200 0"], out)  # one connection

            get = curl("-D", "-", "-o", "/dev/null", u)
            head = curl("-I", u)
            self.assertEqual(head.returncode, 0, h.text(head.stderr))
            self.assertRegex(h.text(head.stdout), r"^HTTP/1\.1 200")
            length = [ln for ln in h.text(get.stdout).lower().splitlines()
                      if ln.startswith("content-length:")]
            self.assertIn(length[0], h.text(head.stdout).lower())  # HEAD keeps the length

            r10 = curl("-0", "-i", u)
            self.assertEqual(r10.returncode, 0, h.text(r10.stderr))
            self.assertIn(FIXED, h.text(r10.stdout))

    def test_chunked_upload_behind_100_continue(self):
        with tempfile.NamedTemporaryFile() as f, h.serve("--fixed", FIXED) as (proc, port):
            f.write(os.urandom(300000))
            f.flush()
            u = h.url(h.LOOP4, port, "/upload")
            r = curl("-v", "-H", "Transfer-Encoding: chunked", "-H", "Expect: 100-continue",
                     "--expect100-timeout", "10", "--data-binary", "@" + f.name, u, u.replace(
                         "/upload", "/after"))
            self.assertEqual(r.returncode, 0, h.text(r.stderr))
            err = h.text(r.stderr)
            self.assertIn("< HTTP/1.1 100", err)  # the server asked for the body
            self.assertEqual(err.count("< HTTP/1.1 200"), 2, err)
            self.assertIn("300000", h.text(r.stdout))  # the server counted every byte

    def test_files_byte_for_byte_and_concurrent_clients(self):
        with tempfile.TemporaryDirectory() as d:
            files = make_root(d)
            with h.serve("--root", d) as (proc, port):
                r = curl("-o", "-", h.url(h.LOOP4, port, "/big.bin"))
                self.assertEqual(r.returncode, 0, h.text(r.stderr))
                self.assertEqual(hashlib.sha256(r.stdout).hexdigest(),
                                 hashlib.sha256(files["/big.bin"]).hexdigest())
                miss = curl("-o", "/dev/null", "-w", "%{http_code}",
                            h.url(h.LOOP4, port, "/missing.txt"))
                self.assertEqual(h.text(miss.stdout), "404")

                # Eight clients at once, each fetching its own file 25 times over one link:
                # every answer is the one its own request asked for.
                procs = []
                for i in range(8):
                    u = h.url(h.LOOP4, port, "/c%d.txt" % i)
                    procs.append(subprocess.Popen(
                        ["curl", "-sS", "--max-time", "20"] + [u] * 25,
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE))
                for i, p in enumerate(procs):
                    out, err = p.communicate(timeout=30)
                    self.assertEqual(p.returncode, 0, h.text(err))
                    self.assertEqual(out, files["/c%d.txt" % i] * 25, "client %d" % i)

    @unittest.skipUnless(h.have_ipv6(), "no ::1 on this machine")
    def test_ipv6_loopback(self):
        with h.serve("--fixed", FIXED, host=h.LOOP6) as (proc, port):
            u = h.url(h.LOOP6, port)
            r = curl("-g", u, u)
            self.assertEqual(r.returncode, 0, h.text(r.stderr))
            self.assertEqual(h.text(r.stdout).count(FIXED), 2)

    def test_tls_with_a_certificate_made_here(self):
        with tempfile.TemporaryDirectory() as d:
            certs = h.Certs(d)
            with h.serve("--fixed", FIXED, "--cert", certs.cert, "--key", certs.key) as (proc, port):
                for host in ("localhost", h.LOOP4):
                    u = h.url(host, port, scheme="https")
                    r = curl("--cacert", certs.ca, "-w", " %{num_connects}", u, u)
                    self.assertEqual(r.returncode, 0, h.text(r.stderr))
                    self.assertEqual(h.text(r.stdout).count(FIXED), 2)
                    self.assertTrue(h.text(r.stdout).endswith(" 0"), h.text(r.stdout))
                # Plain HTTP on the TLS port is not answered as if it were TLS.
                plain = curl("-o", "/dev/null", "-w", "%{http_code}", h.url(h.LOOP4, port))
                self.assertNotEqual(h.text(plain.stdout), "200")
            with h.serve("--fixed", FIXED, "--cert", certs.other, "--key", certs.other_key) \
                    as (proc, port):
                # A certificate for another name fails curl's check of the name.
                r = curl("--cacert", certs.ca, h.url("localhost", port, scheme="https"))
                self.assertNotEqual(r.returncode, 0)


if __name__ == "__main__":
    h.main(bound_seconds=120)
