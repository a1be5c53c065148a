#!/usr/bin/env python3
"""Start-up and memory of the product against its peers, on the same exam form on loopback.

Each run starts every program fresh (new profile folders, as a new user would), interleaved
in a rotating order, and takes:
  onload  seconds from the process start to the exam page's load event (a beacon the page
          sends to this server);
  memory  the summed PSS of the process tree 1.5 s after onload;
  first   (the product only) seconds to the first frame of the entry screen, from the
          product's own start-up marks (ORV_STARTUP_MARKS=1).
The programs: the product, Chromium's kiosk mode, the bare viewer as Qt starts it, and the
same viewer on the product's drawing path for a display without direct rendering (viewer_sw).
"""
import argparse
import http.server
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

FORM = """<!doctype html>
<html lang="id"><head><meta charset="utf-8"><title>Ujian Bench</title>
<style>body{font-family:sans-serif;margin:2em}label{display:block;margin:.6em 0}</style>
</head><body>
<h1>Ujian Bench Kelas 9</h1>
<form id="f">
<label>Nama <input name="nama"></label>
<label>1. 7 x 8 = <input name="q1"></label>
<label>2. Ibu kota Indonesia <select name="q2"><option>Jakarta</option><option>Bandung</option></select></label>
<label>3. Jelaskan fotosintesis <textarea name="q3" rows="3" cols="40"></textarea></label>
<label><input type="checkbox" name="ok"> Saya sudah menjawab dengan jujur</label>
<button type="submit">Kirim</button>
</form>
<script>
window.addEventListener('load', function () {
  fetch('/onload?run=' + encodeURIComponent(new URLSearchParams(location.search).get('run')),
        {cache: 'no-store'});
});
</script>
</body></html>
"""


SHOW_TREE = False


class Beacons:
    def __init__(self):
        self.lock = threading.Condition()
        self.times = {}

    def hit(self, run):
        with self.lock:
            self.times.setdefault(run, time.time())
            self.lock.notify_all()

    def wait(self, run, timeout):
        deadline = time.time() + timeout
        with self.lock:
            while run not in self.times:
                left = deadline - time.time()
                if left <= 0:
                    return None
                self.lock.wait(left)
            return self.times[run]


def make_handler(beacons, base):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def send(self, status, body, ctype):
            data = body.encode()
            self.send_response(status)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            path, _, query = self.path.partition("?")
            params = dict(p.split("=", 1) for p in query.split("&") if "=" in p)
            if path == "/exam":
                self.send(200, FORM, "text/html; charset=utf-8")
            elif path == "/onload":
                beacons.hit(params.get("run", ""))
                self.send(200, "", "text/plain")
            else:
                self.send(404, "", "text/plain")

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = json.loads(self.rfile.read(length) or b"{}")
            if self.path != "/api/resolve-exam":
                self.send(404, "{}", "application/json")
                return
            code = body.get("code", "")
            reply = {
                "success": True,
                "exam_url": f"{base}/exam?run={code}",
                "title": "Ujian Bench Kelas 9",
                "exit_code": "KELUAR12",
                "allowed_domains": ["127.0.0.1"],
                "session_token": "bench",
            }
            self.send(200, json.dumps(reply), "application/json")

    return Handler


def tree_pids(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
            children.setdefault(ppid, []).append(int(entry))
        except (OSError, ValueError):
            pass
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo.extend(children.get(pid, []))
    return out


def pss_mb(root, show=False):
    total_kb = 0
    for pid in tree_pids(root):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        kb = int(line.split()[1])
                        total_kb += kb
                        break
            if show:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    cmd = f.read().replace(b"\0", b" ").decode(errors="replace")
                print(f"    {kb / 1024:7.1f} MB  {pid}  {cmd[:150]}")
        except OSError:
            pass
    return total_kb / 1024.0


def stop(proc):
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
    # Helpers may outlive their parent for a moment; nothing of this run may linger.
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def run_one(name, argv, env, run_id, beacons, timeout):
    log = tempfile.TemporaryFile()
    start = time.time()
    proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log,
                            stderr=subprocess.STDOUT, start_new_session=True)
    try:
        onload = beacons.wait(run_id, timeout)
        if onload is None:
            log.seek(0)
            tail = log.read().decode(errors="replace")[-3000:]
            raise RuntimeError(f"{name}: no onload within {timeout} s\n{tail}")
        time.sleep(1.5)
        memory = pss_mb(proc.pid, show=SHOW_TREE)
    finally:
        stop(proc)
    log.seek(0)
    marks = {}
    for line in log.read().decode(errors="replace").splitlines():
        if line.startswith("[Startup] "):
            _, mark, ms = line.split()
            marks.setdefault(mark, int(ms) / 1000.0 - start)
    return {"onload": onload - start, "memory": memory, "marks": marks}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--product", required=True)
    ap.add_argument("--viewer", required=True)
    ap.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    ap.add_argument("--timeout", type=float, default=30)
    ap.add_argument("--markdown", help="also write the table to this file")
    ap.add_argument("--tree", action="store_true", help="print each process's PSS")
    ap.add_argument("--only", help="run only this program (product, chromium, viewer)")
    args = ap.parse_args()
    global SHOW_TREE
    SHOW_TREE = args.tree

    base = f"http://127.0.0.1:{args.port}"
    beacons = Beacons()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), make_handler(beacons, base))
    threading.Thread(target=server.serve_forever, daemon=True).start()

    root = os.geteuid() == 0
    work = tempfile.mkdtemp(prefix="bench-peers-")
    programs = {
        "product": lambda rid, d: [args.product, f"--token={rid}"],
        "chromium": lambda rid, d: [args.chromium, "--kiosk", "--no-first-run",
                                    "--no-default-browser-check", "--password-store=basic",
                                    f"--user-data-dir={d}/chromium"]
                                   + (["--no-sandbox"] if root else [])
                                   + [f"{base}/exam?run={rid}"],
        "viewer": lambda rid, d: [args.viewer, f"{base}/exam?run={rid}", f"{d}/viewer"],
        # The same viewer on the drawing path the product takes on a display without direct
        # rendering (no GL at all): for comparison only, the goals are against "viewer".
        "viewer_sw": lambda rid, d: [args.viewer, f"{base}/exam?run={rid}", f"{d}/viewer"],
    }
    program_env = {"viewer_sw": {"QT_QUICK_BACKEND": "software", "QT_XCB_GL_INTEGRATION": "none"}}
    order = [args.only] if args.only else list(programs)
    results = {name: [] for name in order}
    try:
        for i in range(args.runs):
            for j in range(len(order)):
                name = order[(i + j) % len(order)]
                rid = f"R{i}{name.upper()}"
                d = tempfile.mkdtemp(dir=work)
                env = dict(os.environ, HOME=d, XDG_DATA_HOME=f"{d}/data",
                           XDG_CONFIG_HOME=f"{d}/config", XDG_CACHE_HOME=f"{d}/cache",
                           TMPDIR=f"{d}/tmp", ORV_STARTUP_MARKS="1",
                           **program_env.get(name, {}))
                os.makedirs(env["TMPDIR"])
                if root:
                    env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
                r = run_one(name, programs[name](rid, d), env, rid, beacons, args.timeout)
                results[name].append(r)
                print(f"run {i + 1}/{args.runs} {name:8s} onload {r['onload']:.3f} s  "
                      f"memory {r['memory']:.0f} MB", flush=True)
                shutil.rmtree(d, ignore_errors=True)
    finally:
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)

    med = {n: {"onload": statistics.median(r["onload"] for r in rs),
               "memory": statistics.median(r["memory"] for r in rs)} for n, rs in results.items()}

    labels = {"product": "this product, `orv_exam_browser --token=…`",
              "chromium": "`chromium --kiosk URL`",
              "viewer": "bare Qt WebEngine viewer (bench/bare_webengine_viewer)",
              "viewer_sw": "the same viewer, software drawing (no GL), for comparison"}
    lines = [f"Medians of {args.runs} interleaved runs:", "",
             "| program | start → exam page onload | memory (PSS) |", "|---|---|---|"]
    for n in order:
        lines.append(f"| {labels[n]} | {med[n]['onload']:.3f} s | {med[n]['memory']:.0f} MB |")
    marks = {}
    for r in results.get("product", []):
        for k, v in r["marks"].items():
            marks.setdefault(k, []).append(v)
    first = statistics.median(marks["entry_first_frame"]) if "entry_first_frame" in marks else None

    def mark_lines():
        out = ["", "Product start-up marks (median seconds from process start):", ""]
        for k, vs in sorted(marks.items(), key=lambda kv: statistics.median(kv[1])):
            out.append(f"- {k}: {statistics.median(vs):.3f}")
        out.append(f"- exam page onload: {med['product']['onload']:.3f}")
        return out

    if len(order) < len(programs):
        for n in order:
            print(f"{n}: onload {med[n]['onload']:.3f} s, memory {med[n]['memory']:.0f} MB")
        if "product" in order:
            print("\n".join(mark_lines()))
        return 0
    p, c, v = med["product"], med["chromium"], med["viewer"]
    lines += ["", "| ratio | value | goal |", "|---|---|---|",
              f"| product onload / viewer onload | {p['onload'] / v['onload']:.2f} | ≤ 1.3 |",
              f"| product onload / chromium onload | {p['onload'] / c['onload']:.2f} | ≤ 0.9 |",
              f"| product memory / chromium memory | {p['memory'] / c['memory']:.2f} | ≤ 0.6 |"]
    lines.append(f"| product onload / software viewer onload (for comparison) | "
                 f"{p['onload'] / med['viewer_sw']['onload']:.2f} | — |")
    if first is not None:
        lines.append(f"| product first frame ({first:.3f} s) / viewer onload | "
                     f"{first / v['onload']:.2f} | ≤ 0.5 |")
    lines += mark_lines()
    text = "\n".join(lines)
    print()
    print(text)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(text + "\n")


if __name__ == "__main__":
    sys.exit(main())
