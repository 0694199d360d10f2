#!/usr/bin/env python3
"""zorhttp-get against zorhttp-serve, and each of them against a scripted peer where the other
cannot show a case: one kept-alive link for several URLs, pipelined requests, a chunked upload
behind 100-continue, answers read until close, links closed in the middle of a body, TLS both
ways with a certificate made here, and a cached answer used fresh and then revalidated."""

import os
import tempfile
import threading
import time
import unittest

import client as zc
import harness as h


def make_root(d):
    files = {"/a.txt": b"alpha\n", "/b.txt": b"beta\n" * 40, "/c.bin": os.urandom(300000)}
    for path, data in files.items():
        with open(d + path, "wb") as f:
            f.write(data)
    return files


@h.need(h.SERVE, h.GET)
class ClientAgainstServer(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.files = make_root(self.tmp.name)

    def tearDown(self):
        self.tmp.cleanup()

    def test_one_link_for_several_urls_and_pipelined(self):
        paths = ["/a.txt", "/c.bin", "/b.txt", "/a.txt"]
        with h.serve("--root", self.tmp.name) as (proc, port):
            for pipelined in (False, True):
                with self.subTest(pipelined=pipelined), \
                        h.Relay(port, hold_until=(4, 3.0) if pipelined else None) as relay:
                    r = zc.fetch(*(["-p"] if pipelined else []) +
                                 [h.url(h.LOOP4, relay.port, p) for p in paths])
                    self.assertEqual(r.returncode, 0, h.text(r.stderr))
                    self.assertEqual(zc.statuses(r.stdout), [200] * 4)
                    self.assertTrue(zc.in_order(r.stdout, [self.files[p] for p in paths]))
                    self.assertEqual(relay.connections, 1)
                    if pipelined:
                        self.assertEqual(relay.heads_before_answer[0], 4)

    @unittest.skipUnless(h.have_ipv6(), "no ::1 on this machine")
    def test_ipv6_loopback(self):
        with h.serve("--root", self.tmp.name, host=h.LOOP6) as (proc, port):
            r = zc.fetch(h.url(h.LOOP6, port, "/a.txt"), h.url(h.LOOP6, port, "/b.txt"))
            self.assertEqual(r.returncode, 0, h.text(r.stderr))
            self.assertTrue(zc.in_order(r.stdout, [self.files["/a.txt"], self.files["/b.txt"]]))

    def test_tls_both_ways(self):
        certs = h.Certs(self.tmp.name)
        with h.serve("--root", self.tmp.name, "--cert", certs.cert, "--key", certs.key) \
                as (proc, port), h.Relay(port) as relay:
            for host in ("localhost", h.LOOP4):
                with self.subTest(host=host):
                    u = lambda p: h.url(host, relay.port, p, scheme="https")
                    before = relay.connections
                    r = zc.fetch(u("/a.txt"), u("/c.bin"), ca=certs.ca)
                    self.assertEqual(r.returncode, 0, h.text(r.stderr))
                    self.assertTrue(zc.in_order(r.stdout, [self.files["/a.txt"],
                                                           self.files["/c.bin"]]))
                    self.assertEqual(relay.connections - before, 1)
            untrusted = zc.fetch(h.url("localhost", port, "/a.txt", scheme="https"))
            self.assertNotEqual(untrusted.returncode, 0)
            self.assertNotIn(self.files["/a.txt"], untrusted.stdout)
        with h.serve("--root", self.tmp.name, "--cert", certs.other, "--key", certs.other_key) \
                as (proc, port):
            r = zc.fetch(h.url("localhost", port, "/a.txt", scheme="https"), ca=certs.ca)
            self.assertNotEqual(r.returncode, 0)  # the name is not the certificate's
            self.assertNotIn(self.files["/a.txt"], r.stdout)


# Answers of a scripted server, each ending with the link closed: (name, bytes, whole).
UNTIL_CLOSE_BODY = b"read until the server closes\n" * 100
SCRIPTED = [
    ("close-delimited 1.1", b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + UNTIL_CLOSE_BODY,
     True),
    ("close-delimited 1.0", b"HTTP/1.0 200 OK\r\n\r\n" + UNTIL_CLOSE_BODY, True),
    ("length cut short", b"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + b"x" * 1000, False),
    ("chunked cut inside a chunk",
     b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\n0123456789\r\n40\r\nabc", False),
    ("chunked without its last chunk",
     b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", False),
    ("head cut short", b"HTTP/1.1 200 OK\r\nContent-Len", False),
    ("nothing", b"", False),
]


@h.need(h.GET)
class ClientAgainstScriptedPeer(unittest.TestCase):
    def test_read_until_close_and_bodies_cut_short(self):
        for name, answer, whole in SCRIPTED:
            def handler(srv, c, answer=answer):
                head, _ = srv.read_head(c)
                if head is not None:
                    c.sendall(answer)
            with self.subTest(case=name), h.ScriptedServer(handler) as srv:
                r = zc.fetch(h.url(h.LOOP4, srv.port, "/x"), timeout=15)
                self.assertEqual(srv.errors, [])
                if whole:
                    self.assertEqual(r.returncode, 0, h.text(r.stderr))
                    self.assertIn(UNTIL_CLOSE_BODY, r.stdout)
                else:
                    self.assertNotEqual(r.returncode, 0, h.text(r.stdout)[:500])

    def test_cached_answer_fresh_then_revalidated(self):
        body = b"cacheable body\n" * 20

        def handler(srv, c):
            rest = b""
            while True:
                head, rest = srv.read_head(c, rest)
                if head is None:
                    return
                path = head.split(b" ")[1]
                age = b"600" if path.endswith(b"/fresh") else b"0"
                if b'if-none-match: "v1"' in head.lower():
                    c.sendall(b'HTTP/1.1 304 Not Modified\r\nETag: "v1"\r\n'
                              b"Cache-Control: max-age=" + age + b"\r\n\r\n")
                else:
                    c.sendall(b'HTTP/1.1 200 OK\r\nETag: "v1"\r\nCache-Control: max-age=' + age +
                              b"\r\nContent-Length: %d\r\n\r\n" % len(body) + body)

        with h.ScriptedServer(handler) as srv:
            u = lambda p: h.url(h.LOOP4, srv.port, p)
            r = zc.fetch(u("/fresh"), u("/fresh"), u("/stale"), u("/stale"))
            self.assertEqual(r.returncode, 0, h.text(r.stderr))
            self.assertEqual(srv.errors, [])
            self.assertEqual(r.stdout.count(body), 4)
            lines = [req.split(b"\r\n") for req in srv.requests]
            self.assertEqual([ln[0].split(b" ")[1] for ln in lines], [b"/fresh", b"/stale", b"/stale"])
            self.assertIn(b'if-none-match: "v1"', srv.requests[2].lower())  # revalidated
            self.assertNotIn(b"if-none-match", srv.requests[1].lower())


def chunked(body, sizes):
    out, i, k = b"", 0, 0
    while i < len(body):
        n = sizes[k % len(sizes)]
        out += b"%x\r\n" % len(body[i:i + n]) + body[i:i + n] + b"\r\n"
        i, k = i + n, k + 1
    return out + b"0\r\nX-Trailer: t\r\n\r\n"


@h.need(h.SERVE)
class ServerAgainstRawPeer(unittest.TestCase):
    def test_upload_behind_100_continue_then_the_next_request(self):
        body = os.urandom(200000)
        rows = [
            ("chunked", b"Transfer-Encoding: chunked\r\n", chunked(body, [1, 7, 4096, 70000])),
            ("length", b"Content-Length: %d\r\n" % len(body), body),
        ]
        with h.serve("--fixed", "upload-ok") as (proc, port):
            for name, framing, payload in rows:
                with self.subTest(framing=name), h.zconnect(h.LOOP4, port, timeout=5) as s:
                    s.sendall(b"POST /up HTTP/1.1\r\nHost: e2e\r\nExpect: 100-continue\r\n" +
                              framing + b"\r\n")
                    st, _, _, _ = h.read_response(s, timeout=5)
                    self.assertEqual(st, 100)  # asked for the body before it was sent
                    for i in range(0, len(payload), 65536):
                        s.sendall(payload[i:i + 65536])
                    st, _, got, _ = h.read_response(s, timeout=5)
                    self.assertEqual(st, 200)
                    self.assertIn(b"%d" % len(body), got)  # the server counted every byte
                    s.sendall(b"GET /next HTTP/1.1\r\nHost: e2e\r\n\r\n")
                    st, _, got, _ = h.read_response(s, timeout=5)
                    self.assertEqual((st, got.strip()), (200, b"upload-ok"))

    def test_pipelined_bursts_past_the_cap_on_concurrent_links(self):
        # 40 requests sent at once on each of four links: more than a server link takes
        # unanswered (16), so the held bytes must be framed again as answers go out; every
        # answer comes in request order, on the link that asked.
        with tempfile.TemporaryDirectory() as d:
            for k in range(4):
                for i in range(40):
                    with open(os.path.join(d, "f%d-%d" % (k, i)), "wb") as f:
                        f.write(b"link %d file %d\n" % (k, i) * (1 + i))
            failures = []

            def burst(k, port):
                try:
                    with h.zconnect(h.LOOP4, port, timeout=10) as s:
                        s.sendall(b"".join(b"GET /f%d-%d HTTP/1.1\r\nHost: e2e\r\n\r\n" % (k, i)
                                           for i in range(40)))
                        for i in range(40):
                            st, _, body, _ = h.read_response(s, timeout=10)
                            if (st, body) != (200, b"link %d file %d\n" % (k, i) * (1 + i)):
                                failures.append((k, i, st, body[:40]))
                                return
                except Exception as e:
                    failures.append((k, repr(e)))

            with h.serve("--root", d) as (proc, port):
                threads = [threading.Thread(target=burst, args=(k, port)) for k in range(4)]
                for t in threads:
                    t.start()
                for t in threads:
                    t.join(30)
                self.assertEqual(failures, [])

    def test_peer_gone_in_the_middle_of_a_body(self):
        with h.serve("--fixed", "still-here") as (proc, port):
            h.get_once(h.LOOP4, port)
            time.sleep(0.2)
            fds = proc.open_fds()
            rows = [b"Content-Length: 100000\r\n\r\n" + b"y" * 3000,
                    b"Transfer-Encoding: chunked\r\n\r\n1000\r\n" + b"z" * 100,
                    b"Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"]
            for tail in rows:
                with h.zconnect(h.LOOP4, port) as s:
                    s.sendall(b"POST /cut HTTP/1.1\r\nHost: e2e\r\n" + tail)
                    time.sleep(0.1)
            st, got = h.get_once(h.LOOP4, port)
            self.assertEqual((st, got.strip()), (200, b"still-here"))
            end = time.monotonic() + 5
            while proc.open_fds() > fds and time.monotonic() < end:
                time.sleep(0.1)
            self.assertLessEqual(proc.open_fds(), fds, "a link was kept after its peer went")


if __name__ == "__main__":
    h.main(bound_seconds=120)
