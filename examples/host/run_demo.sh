#!/bin/sh
# The demo: zorhttp-serve on a loopback port serving demo_root/, zorhttp-get fetching two files
# from it over one kept-alive link, then the server stopped. Every step is bounded in time.
#   run_demo.sh ZORHTTP_SERVE ZORHTTP_GET
set -eu
serve=$1
get=$2
root=$(dirname "$0")/demo_root
out=$(mktemp)
# The server stops by itself after 60 s whatever happens; normally the trap stops it.
timeout 60 "$serve" --port 0 --root "$root" >"$out" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -f "$out"' EXIT INT TERM
port=
i=0
while [ $i -lt 50 ]; do
    port=$(sed -n 's/^zorhttp-serve: listening on 127\.0\.0\.1 port \([0-9][0-9]*\).*/\1/p' "$out")
    [ -n "$port" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
    i=$((i + 1))
done
if [ -z "$port" ]; then
    echo "run_demo: the server did not start:" >&2
    cat "$out" >&2
    exit 1
fi
echo "== zorhttp-serve --port 0 --root $root: listening on 127.0.0.1:$port"
echo "== zorhttp-get http://127.0.0.1:$port/ http://127.0.0.1:$port/hello.txt"
timeout 30 "$get" "http://127.0.0.1:$port/" "http://127.0.0.1:$port/hello.txt"
echo "== fetched; stopping the server"
