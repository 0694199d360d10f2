"""zorhttp-get as the tests drive it: its output read back as statuses and bodies in order."""

import os
import re

import harness as h

_STATUS = re.compile(rb"HTTP/1\.[01] (\d{3}) ")


def statuses(out):
    return [int(m.group(1)) for m in _STATUS.finditer(out)]


def in_order(out, parts):
    """True when every part occurs in out, each after the one before."""
    pos = 0
    for p in parts:
        i = out.find(p, pos)
        if i < 0:
            return False
        pos = i + len(p)
    return True


def fetch(*args, ca=None, timeout=20.0):
    """Runs zorhttp-get; with ca, peers are verified against that CA file only."""
    argv = list(args)
    env = dict(os.environ)
    if ca:
        argv = ["--cacert", ca] + argv
    return h.zget(*argv, timeout=timeout, env=env)
