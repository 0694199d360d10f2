#!/usr/bin/env python3
"""zorhttp-get against nginx (its own prefix and config, one process, 127.0.0.1 only): files
with a length, a chunked answer (a gzip-stored file nginx unpacks on the fly), several URLs over
one kept-alive link, pipelined requests, a 404, and TLS with a certificate made by the test."""

import gzip
import os
import tempfile
import unittest

import client as zc
import harness as h

TEXT = b"".join(b"line %05d of the served text\n" % i for i in range(4000))


def make_root(d):
    h.readable_tree(d)
    os.makedirs(os.path.join(d, "gz"))
    os.chmod(os.path.join(d, "gz"), 0o755)
    files = {"a.txt": b"alpha\n", "b.txt": b"beta\n" * 50, "big.bin": os.urandom(1 << 20)}
    for name, data in files.items():
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)
    with open(os.path.join(d, "gz", "t.txt.gz"), "wb") as f:
        f.write(gzip.compress(TEXT))
    for dirpath, _, names in os.walk(d):
        for n in names:
            os.chmod(os.path.join(dirpath, n), 0o644)
    return files


@h.need(h.GET, "nginx")
class ClientAgainstNginx(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.root = os.path.join(cls.tmp.name, "root")
        os.makedirs(cls.root)
        cls.files = make_root(cls.root)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_lengths_chunked_keep_alive_and_404(self):
        with h.nginx(self.root) as port, h.Relay(port) as relay:
            u = lambda p: h.url(h.LOOP4, relay.port, p)
            r = zc.fetch(u("/a.txt"), u("/gz/t.txt"), u("/big.bin"), u("/b.txt"))
            self.assertEqual(r.returncode, 0, h.text(r.stderr))
            self.assertEqual(zc.statuses(r.stdout), [200] * 4)
            self.assertTrue(zc.in_order(r.stdout, [self.files["a.txt"], TEXT,
                                                   self.files["big.bin"], self.files["b.txt"]]))
            self.assertIn(b"chunked", r.stdout.lower())  # the unpacked file came chunked
            self.assertEqual(relay.connections, 1)

            miss = zc.fetch(u("/missing"))
            self.assertEqual(zc.statuses(miss.stdout), [404])
            self.assertNotEqual(miss.returncode, 0)

    def test_pipelined_requests_go_out_before_the_first_answer(self):
        with h.nginx(self.root) as port, h.Relay(port, hold_until=(3, 3.0)) as relay:
            u = lambda p: h.url(h.LOOP4, relay.port, p)
            r = zc.fetch("-p", u("/a.txt"), u("/b.txt"), u("/gz/t.txt"))
            self.assertEqual(r.returncode, 0, h.text(r.stderr))
            self.assertTrue(zc.in_order(r.stdout, [self.files["a.txt"], self.files["b.txt"], TEXT]))
            self.assertEqual(relay.connections, 1)
            self.assertEqual(relay.heads_before_answer[0], 3)

    def test_tls_verified_by_name_and_address(self):
        certs = h.Certs(h.readable_tree(tempfile.mkdtemp(dir=self.tmp.name)))
        with h.nginx(self.root, certs=certs) as port:
            for host in ("localhost", h.LOOP4):
                with self.subTest(host=host):
                    u = lambda p: h.url(host, port, p, scheme="https")
                    r = zc.fetch(u("/a.txt"), u("/gz/t.txt"), ca=certs.ca)
                    self.assertEqual(r.returncode, 0, h.text(r.stderr))
                    self.assertTrue(zc.in_order(r.stdout, [self.files["a.txt"], TEXT]))
            # Not trusted: the test CA not given.
            r = zc.fetch(h.url("localhost", port, "/a.txt", scheme="https"))
            self.assertNotEqual(r.returncode, 0)
            self.assertNotIn(self.files["a.txt"], r.stdout)

        # Trusted CA, certificate for another name.
        class Other:
            cert, key = certs.other, certs.other_key
        with h.nginx(self.root, certs=Other) as port:
            for host in ("localhost", h.LOOP4):
                with self.subTest(host=host, cert="other name"):
                    r = zc.fetch(h.url(host, port, "/a.txt", scheme="https"), ca=certs.ca)
                    self.assertNotEqual(r.returncode, 0)
                    self.assertNotIn(self.files["a.txt"], r.stdout)


if __name__ == "__main__":
    h.main(bound_seconds=120)
