#!/usr/bin/env bash
# Requests per second of zorhttp-serve and of nginx answering the same small fixed response over
# keep-alive on loopback, each server on one worker pinned to the same core, wrk on other cores
# against one server after the other in ROUNDS alternating rounds (the best round of each
# counts, so a burst of load from elsewhere does not decide the ratio alone); then zorhttp-get's
# requests per second over keep-alive against nginx.
#   bench/host_bench.sh [build dir, default build/release]
# Knobs: SECONDS_PER_RUN (default 10), ROUNDS (default 3), CONNECTIONS (wrk, default 32),
# CLIENT_REQUESTS (the client's run, default 20000), SERVER_CPU (default 0), LOAD_CPUS
# (default 1-3).
# Every process it starts is stopped when it ends, also on failure or interrupt.
set -euo pipefail
exec </dev/null

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build/release}
run_s=${SECONDS_PER_RUN:-10}
rounds=${ROUNDS:-3}
conns=${CONNECTIONS:-32}
client_reqs=${CLIENT_REQUESTS:-20000}
server_cpu=${SERVER_CPU:-0}
load_cpus=${LOAD_CPUS:-1-3}
serve=$build/examples/host/zorhttp-serve
get=$build/examples/host/zorhttp-get
body=hello-from-the-bench

for tool in wrk nginx python3; do
    command -v "$tool" >/dev/null || { echo "host_bench: $tool is not installed" >&2; exit 2; }
done
for prog in "$serve" "$get"; do
    [ -x "$prog" ] || { echo "host_bench: $prog not built (cmake --preset release)" >&2; exit 2; }
done
pin_srv=()
pin_load=()
if command -v taskset >/dev/null; then
    pin_srv=(taskset -c "$server_cpu")
    pin_load=(taskset -c "$load_cpus")
fi

work=$(mktemp -d /tmp/zor-bench.XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

wait_port() {  # port pid: until the port takes a connection, at most 10 s
    for _ in $(seq 100); do
        kill -0 "$2" 2>/dev/null || { echo "host_bench: server ended at start" >&2; return 1; }
        if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
        sleep 0.1
    done
    echo "host_bench: server not listening on $1" >&2
    return 1
}

stop() {  # pid
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

wrk_rps() {  # port: requests/s from one wrk run
    timeout $((run_s + 20)) "${pin_load[@]}" wrk -t 2 -c "$conns" -d "${run_s}s" \
        "http://127.0.0.1:$1/fixed" >"$work/wrk.out"
    grep -E 'Non-2xx|Socket errors' "$work/wrk.out" >&2 || true
    awk '/^Requests\/sec:/ {print $2}' "$work/wrk.out"
}

head_size() {  # port: bytes of the response head, to show both answers are alike
    python3 - "$1" <<'EOF'
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=5)
s.sendall(b"GET /fixed HTTP/1.1\r\nHost: bench\r\n\r\n")
d = b""
while b"\r\n\r\n" not in d:
    d += s.recv(4096)
print(len(d.split(b"\r\n\r\n")[0]) + 4)
EOF
}

# --- zorhttp-serve ------------------------------------------------------------------------
port=$(free_port)
"${pin_srv[@]}" "$serve" --port "$port" --fixed "$body" >"$work/serve.log" 2>&1 &
zpid=$!
pids+=("$zpid")
wait_port "$port" "$zpid"
zhead=$(head_size "$port")

# --- nginx: one worker, its own prefix, no access log, on the same core -----------------------
mkdir -p "$work/nginx/tmp" "$work/root"
nport=$(free_port)
user=""
if [ "$(id -u)" -eq 0 ]; then user="user nobody nogroup;"; fi
cat >"$work/nginx/nginx.conf" <<EOF
daemon off;
worker_processes 1;
$user
pid $work/nginx/nginx.pid;
error_log stderr warn;
events { worker_connections 4096; }
http {
    access_log off;
    client_body_temp_path $work/nginx/tmp/body;
    proxy_temp_path $work/nginx/tmp/proxy;
    fastcgi_temp_path $work/nginx/tmp/fastcgi;
    uwsgi_temp_path $work/nginx/tmp/uwsgi;
    scgi_temp_path $work/nginx/tmp/scgi;
    keepalive_requests 1000000;
    default_type text/plain;
    server {
        listen 127.0.0.1:$nport;
        root $work/root;
        location = /fixed { return 200 "$body"; }
    }
}
EOF
"${pin_srv[@]}" nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e stderr \
    >"$work/nginx.log" 2>&1 &
npid=$!
pids+=("$npid")
wait_port "$nport" "$npid"
nhead=$(head_size "$nport")

# wrk against one server after the other, in alternating rounds; the best round of each counts.
zor_all=()
nginx_all=()
for _ in $(seq "$rounds"); do
    zor_all+=("$(wrk_rps "$port")")
    nginx_all+=("$(wrk_rps "$nport")")
done
stop "$zpid"
best() { printf '%s\n' "$@" | sort -g | tail -n 1; }
zor_rps=$(best "${zor_all[@]}")
nginx_rps=$(best "${nginx_all[@]}")

# --- zorhttp-get against nginx over keep-alive -----------------------------------------------
urls=()
for _ in $(seq "$client_reqs"); do urls+=("http://127.0.0.1:$nport/fixed"); done
t0=$(date +%s.%N)
timeout 120 "${pin_load[@]}" "$get" "${urls[@]}" >/dev/null 2>"$work/get.err" ||
    { echo "host_bench: zorhttp-get failed:" >&2; tail -n 5 "$work/get.err" >&2; exit 1; }
t1=$(date +%s.%N)
tp0=$(date +%s.%N)
timeout 120 "${pin_load[@]}" "$get" -p "${urls[@]}" >/dev/null 2>"$work/getp.err" ||
    { echo "host_bench: zorhttp-get -p failed:" >&2; tail -n 5 "$work/getp.err" >&2; exit 1; }
tp1=$(date +%s.%N)
stop "$npid"

echo "wrk: $rounds rounds of ${run_s}s, $conns connections, 2 threads on CPUs $load_cpus;" \
    "servers on CPU $server_cpu"
echo "rounds, zorhttp-serve: ${zor_all[*]}"
echo "rounds, nginx:         ${nginx_all[*]}"
printf '%-34s %12s req/s   (best round; response head %s bytes)\n' "zorhttp-serve --fixed" "$zor_rps" "$zhead"
printf '%-34s %12s req/s   (best round; response head %s bytes)\n' "nginx, 1 worker, return 200" "$nginx_rps" "$nhead"
awk -v z="$zor_rps" -v n="$nginx_rps" 'BEGIN { printf "%-34s %12.2f\n", "ratio zorhttp-serve / nginx", z / n }'
awk -v n="$client_reqs" -v a="$t0" -v b="$t1" \
    'BEGIN { printf "%-34s %12.0f req/s   (%d requests, one link)\n", "zorhttp-get -> nginx", n / (b - a), n }'
awk -v n="$client_reqs" -v a="$tp0" -v b="$tp1" \
    'BEGIN { printf "%-34s %12.0f req/s   (%d requests, one link, pipelined)\n", "zorhttp-get -p -> nginx", n / (b - a), n }'
