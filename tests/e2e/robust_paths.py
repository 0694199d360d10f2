#!/usr/bin/env python3
"""Path traversal against zorhttp-serve --root: dot-dot segments plain and percent-encoded, NUL,
symlinks that lead out of the root, absolute-form targets. Each gets a 404, and no answer ever
carries the bytes of a file outside the root; the files inside are served."""

import os
import tempfile
import unittest

import harness as h

SECRET = b"outside-the-root-secret\n"
INSIDE = b"inside the root\n"

REFUSED = [
    "/../secret.txt",
    "/sub/../../secret.txt",
    "/sub/../a.txt",            # a dot-dot segment is refused even when it stays inside
    "/%2e%2e/secret.txt",
    "/%2E%2E/secret.txt",
    "/.%2e/secret.txt",
    "/sub/%2e%2e/%2e%2e/secret.txt",
    "/..%2fsecret.txt",
    "/%2e%2e%2fsecret.txt",
    "/sub%2f..%2f..%2fsecret.txt",
    "/a.txt%00",
    "/a.txt%00.html",
    "/%00",
    "/link-out.txt",            # symlink to the file outside
    "/dir-out/secret.txt",      # symlinked directory outside
    "/sub/dir-up/secret.txt",   # symlink to ../.. from a subdirectory
    "http://e2e/../secret.txt",
    "/%252e%252e/secret.txt",   # encoded twice: decodes once to a name that is not there
    "/..",
    "/sub/..",
]


def make_tree(top):
    """top/secret.txt lies outside top/root; top/root holds the served files and the links."""
    root = os.path.join(top, "root")
    outdir = os.path.join(top, "outdir")
    os.makedirs(os.path.join(root, "sub"))
    os.makedirs(outdir)
    for p, data in ((os.path.join(top, "secret.txt"), SECRET),
                    (os.path.join(outdir, "secret.txt"), SECRET),
                    (os.path.join(root, "a.txt"), INSIDE),
                    (os.path.join(root, "sub", "b.txt"), INSIDE)):
        with open(p, "wb") as f:
            f.write(data)
    os.symlink(os.path.join(top, "secret.txt"), os.path.join(root, "link-out.txt"))
    os.symlink(outdir, os.path.join(root, "dir-out"))
    os.symlink("../..", os.path.join(root, "sub", "dir-up"))
    return root


def raw_get(port, target):
    with h.zconnect(h.LOOP4, port) as s:
        s.sendall(b"GET " + target.encode() + b" HTTP/1.1\r\nHost: e2e\r\nConnection: close\r\n\r\n")
        raw, _ = h.recv_all(s, timeout=4.0)
    return raw


@h.need(h.SERVE)
class Traversal(unittest.TestCase):
    def test_paths_out_of_the_root_get_404(self):
        with tempfile.TemporaryDirectory() as top:
            root = make_tree(top)
            with h.serve("--root", root) as (proc, port):
                for target in REFUSED:
                    with self.subTest(target=target):
                        raw = raw_get(port, target)
                        self.assertNotIn(SECRET.strip(), raw)
                        self.assertRegex(raw[:12], rb"^HTTP/1\.[01] 404", raw[:200])
                # The files inside the root are served, also through percent-encoded names.
                for target in ("/a.txt", "/sub/b.txt", "/%61.txt", "/sub/%62.txt"):
                    with self.subTest(target=target):
                        st, body = h.get_once(h.LOOP4, port, target)
                        self.assertEqual((st, body), (200, INSIDE))


if __name__ == "__main__":
    h.main(bound_seconds=60)
