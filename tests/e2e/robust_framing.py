#!/usr/bin/env python3
"""A raw-socket peer against zorhttp-serve: every framing refusal and a set of malformed heads,
each on a link of its own, whole and split at random points. Each gets a 400 or a close (a
framing refusal: a 400 with Connection: close, or no answer, and the link closed), never any
other answer and never a hang; the server answers a well-formed request after each, and holds
no more descriptors at the end than before."""

import random
import time
import unittest

import harness as h

FIXED = "robust-ok"
HOST = b"Host: e2e\r\n"
GET = b"GET / HTTP/1.1\r\n" + HOST


def post(headers, body=b"", version=b"1.1"):
    return b"POST /up HTTP/" + version + b"\r\n" + HOST + headers + b"\r\n" + body


CHUNKED = b"Transfer-Encoding: chunked\r\n"

# (name, bytes): refused by the stream framing itself.
FRAMING = [
    ("request line over 4096", b"GET /" + b"a" * 5000 + b" HTTP/1.1\r\n" + HOST + b"\r\n"),
    ("request line over 4096, no line end", b"GET /" + b"a" * 5000),
    ("4097 leading line breaks", b"\r\n" * 2048 + b"\n" + GET + b"\r\n"),
    ("header line over 4096", GET + b"X-Long: " + b"v" * 5000 + b"\r\n\r\n"),
    ("head over 64 KiB", GET + b"".join(b"X-Pad-%02d: %s\r\n" % (i, b"p" * 1000)
                                        for i in range(70)) + b"\r\n"),
    ("over 2000 header lines", GET + b"X: y\r\n" * 2001 + b"\r\n"),
    ("Content-Length with Transfer-Encoding",
     post(b"Content-Length: 5\r\n" + CHUNKED, b"5\r\nhello\r\n0\r\n\r\n")),
    ("Transfer-Encoding with Content-Length",
     post(CHUNKED + b"Content-Length: 5\r\n", b"5\r\nhello\r\n0\r\n\r\n")),
    ("two Content-Length lines", post(b"Content-Length: 5\r\nContent-Length: 5\r\n", b"hello")),
    ("Content-Length list", post(b"Content-Length: 5, 5\r\n", b"hello")),
    ("Content-Length not digits", post(b"Content-Length: 5a\r\n", b"hello")),
    ("Content-Length empty", post(b"Content-Length: \r\n", b"hello")),
    ("Content-Length of nine digits", post(b"Content-Length: 000000005\r\n", b"hello")),
    ("negative Content-Length", post(b"Content-Length: -5\r\n", b"hello")),
    ("white space before a colon", post(b"Content-Length : 5\r\n", b"hello")),
    ("bare LF line ends", b"GET / HTTP/1.1\nHost: e2e\n\n"),
    ("bare CR in a header", GET + b"X: a\rb\r\n\r\n"),
    ("NUL in a header", GET + b"X: a\x00b\r\n\r\n"),
    ("first header line starts with SP", b"GET / HTTP/1.1\r\n Host: e2e\r\n\r\n"),
    ("obs-fold in a request", GET + b"X: a\r\n b\r\n\r\n"),
    ("last coding not chunked", post(b"Transfer-Encoding: chunked, gzip\r\n", b"0\r\n\r\n")),
    ("coding gzip only", post(b"Transfer-Encoding: gzip\r\n", b"hello")),
    ("chunked named twice", post(CHUNKED + CHUNKED, b"0\r\n\r\n")),
    ("chunked over two lines, the last not chunked",
     post(CHUNKED + b"Transfer-Encoding: identity\r\n", b"0\r\n\r\n")),
    ("Transfer-Encoding in HTTP/1.0", post(CHUNKED, b"0\r\n\r\n", b"1.0")),
    ("chunk size not hex", post(CHUNKED, b"zz\r\nhello\r\n0\r\n\r\n")),
    ("chunk size overflows", post(CHUNKED, b"fffffffffffffffffffff\r\nhello\r\n0\r\n\r\n")),
    ("chunk size 0_2e", post(CHUNKED, b"0_2e\r\n\r\n")),
    ("chunk-size line over 4096", post(CHUNKED, b"5;" + b"e" * 5000 + b"\r\nhello\r\n0\r\n\r\n")),
    ("chunk data not followed by CRLF", post(CHUNKED, b"5\r\nhelloXY0\r\n\r\n")),
    ("NUL in a chunk extension", post(CHUNKED, b"5;a\x00b\r\nhello\r\n0\r\n\r\n")),
    ("bare LF after a chunk size", post(CHUNKED, b"5\nhello\r\n0\r\n\r\n")),
    ("trailer line over 4096", post(CHUNKED, b"0\r\nX-T: " + b"t" * 5000 + b"\r\n\r\n")),
    ("bare LF in a trailer", post(CHUNKED, b"0\r\nX-T: a\nb\r\n\r\n")),
]

_rng = random.Random(2028)
_junk = bytes(_rng.randrange(256) for _ in range(3000)) + b"\r\n\r\n"

# (name, bytes): heads the framing passes on and the message checks refuse.
MALFORMED = [
    ("no slash on the request line", b"GARBAGE LINE WITHOUT ANY\r\n" + HOST + b"\r\n"),
    ("request line of one word", b"GET\r\nHost: e2e-host\r\n\r\n"),
    ("version not a number", b"GET / HTTP/x.y\r\n" + HOST + b"\r\n"),
    ("control byte in the method", b"G\x01T / HTTP/1.1\r\n" + HOST + b"\r\n"),
    ("control byte in the target", b"GET /a\x7fb HTTP/1.1\r\n" + HOST + b"\r\n"),
    ("no Host in HTTP/1.1", b"GET / HTTP/1.1\r\nAccept: */*\r\n\r\n"),
    ("two Host lines", GET + HOST + b"\r\n"),
    ("header line without a colon", GET + b"NoColonHere\r\n\r\n"),
    ("empty header name", GET + b": value\r\n\r\n"),
    ("binary junk", _junk),
]


def split_sends(sock, data, rng):
    """Sends data in three pieces cut at random points, with a pause between them."""
    if len(data) < 3:
        sock.sendall(data)
        return
    a, b = sorted(rng.sample(range(1, len(data)), 2))
    for piece in (data[:a], data[a:b], data[b:]):
        try:
            sock.sendall(piece)
        except OSError:  # the server may close as soon as it has seen enough
            return
        time.sleep(0.02)


def answer_of(port, data, split, rng, prefix=b""):
    """Sends prefix+data on a new link; returns (responses as (status, headers), closed)."""
    with h.zconnect(h.LOOP4, port) as s:
        try:
            if split:
                s.sendall(prefix)
                split_sends(s, data, rng)
            else:
                s.sendall(prefix + data)
        except OSError:
            pass  # closed while sending: the close is the answer
        raw, closed = h.recv_all(s, timeout=4.0)
    out = []
    while b"\r\n\r\n" in raw:
        head, raw = raw.split(b"\r\n\r\n", 1)
        lines = head.split(b"\r\n")
        hdrs = {k.strip().lower(): v.strip() for k, _, v in
                (ln.partition(b":") for ln in lines[1:])}
        out.append((int(lines[0].split(b" ")[1]), hdrs))
        n = int(hdrs.get(b"content-length", b"0") or 0)
        raw = raw[n:]
    return out, closed


@h.need(h.SERVE)
class BadInput(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.ctx = h.serve("--fixed", FIXED)
        cls.proc, cls.port = cls.ctx.__enter__()
        st, body = h.get_once(h.LOOP4, cls.port)
        assert st == 200, st
        time.sleep(0.2)
        cls.fds = cls.proc.open_fds()

    @classmethod
    def tearDownClass(cls):
        cls.ctx.__exit__(None, None, None)

    def still_serving(self):
        self.assertTrue(self.proc.alive(), self.proc.output()[-3000:])
        st, body = h.get_once(h.LOOP4, self.port)
        self.assertEqual(st, 200)
        self.assertIn(FIXED, h.text(body))

    def check_refused(self, cases, must_close):
        rng = random.Random(7)
        for name, data in cases:
            for split in (False, True):
                with self.subTest(case=name, split=split):
                    answers, closed = answer_of(self.port, data, split, rng)
                    self.assertTrue(all(st == 400 for st, _ in answers), answers)
                    self.assertLessEqual(len(answers), 1, answers)
                    if must_close:
                        self.assertTrue(closed, "link left open after a framing refusal")
                        for _, hdrs in answers:
                            self.assertEqual(hdrs.get(b"connection", b"").lower(), b"close")
                    else:
                        self.assertTrue(closed or answers, "neither an answer nor a close")
                    self.still_serving()

    def test_framing_refusals_get_400_and_close(self):
        self.check_refused(FRAMING, must_close=True)

    def test_malformed_heads_get_400_or_close(self):
        self.check_refused(MALFORMED, must_close=False)

    def test_refusal_behind_an_answered_request(self):
        # The first request is owed its answer; the bytes after it cannot be framed.
        rng = random.Random(3)
        good = GET + b"\r\n"
        for name, data in FRAMING[6:10] + FRAMING[25:27]:
            with self.subTest(case=name):
                answers, closed = answer_of(self.port, data, True, rng, prefix=good)
                self.assertGreaterEqual(len(answers), 1)
                self.assertEqual(answers[0][0], 200)
                self.assertTrue(all(st == 400 for st, _ in answers[1:]), answers)
                self.assertTrue(closed)
        self.still_serving()

    def test_zz_no_descriptor_left_behind(self):
        # Runs last (name order): every link of the cases above is gone from the server.
        end = time.monotonic() + 5
        while self.proc.open_fds() > self.fds and time.monotonic() < end:
            time.sleep(0.1)
        self.assertLessEqual(self.proc.open_fds(), self.fds)


if __name__ == "__main__":
    h.main(bound_seconds=110)
