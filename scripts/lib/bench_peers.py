#!/usr/bin/env python3
"""Start-up and memory of the product against its peers, on the same exam form on loopback.

Each run starts every program fresh (new profile folders, as a new user would), interleaved
in a rotating order, and takes:
  onload  seconds from the process start to the exam page's load event (a beacon the page
          sends to this server);
  memory  the summed PSS of the process tree 1.5 s after onload;
  marks   (the product only) its start-up marks (ORV_STARTUP_MARKS=1), in seconds from
          the process start (from Enter on the student's path).
The programs: the product, Chromium's kiosk mode, the bare viewer as Qt starts it, and the
same viewer on the product's drawing path for a display without direct rendering (viewer_sw),
the like-for-like reference.

The student's path, in the same rotation: the product started without a token, the token typed
into its dialog with xdotool and Enter pressed (typed) → exam page onload, against the engine's
floor for it: the software viewer navigating from one loaded page to the exam page (viewer_nav)
plus one resolver round trip to this server, measured alone.

--pin CPUS runs every program under `taskset -c CPUS` (an old two-core lab PC: --pin 0,1).
"""
import argparse
import http.client
import http.server
import json
import os
import shutil
import signal
import statistics
import struct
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
  var q = new URLSearchParams(location.search);
  fetch('/onload?run=' + encodeURIComponent(q.get('run')) +
        (q.get('left') ? '&left=' + q.get('left') : ''), {cache: 'no-store'});
});
</script>
</body></html>
"""


# Loaded first by the navigation floor: once settled it leaves for the exam form, carrying
# the moment it left.
NAV_PAGE = """<!doctype html>
<html lang="id"><head><meta charset="utf-8"><title>Mulai</title></head><body>
<p>Menunggu ujian</p>
<script>
window.addEventListener('load', function () {
  var run = new URLSearchParams(location.search).get('run');
  setTimeout(function () {
    location.href = '/exam?run=' + encodeURIComponent(run) + '&left=' + Date.now();
  }, 1500);
});
</script>
</body></html>
"""

SHOW_TREE = False


class Beacons:
    def __init__(self):
        self.lock = threading.Condition()
        self.times = {}
        self.left = {}

    def hit(self, run, left=None):
        with self.lock:
            self.times.setdefault(run, time.time())
            if left is not None:
                self.left.setdefault(run, left)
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


def make_handler(beacons, base, extra=None):
    """extra(handler, method, path, params, body) answers any request it returns True for."""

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
            if extra and extra(self, "GET", path, params, b""):
                return
            if path == "/exam":
                self.send(200, FORM, "text/html; charset=utf-8")
            elif path == "/nav":
                self.send(200, NAV_PAGE, "text/html; charset=utf-8")
            elif path == "/onload":
                left = params.get("left")
                beacons.hit(params.get("run", ""), int(left) / 1000.0 if left else None)
                self.send(200, "", "text/plain")
            else:
                self.send(404, "", "text/plain")

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            raw = self.rfile.read(length)
            if extra and extra(self, "POST", self.path, {}, raw):
                return
            body = json.loads(raw or b"{}")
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


def resident_mb(root):
    """The pages resident in the tree, each counted once however many of the tree's processes
    map it, none shared with the rest of the machine. This is the tree's PSS as it would be with
    no other program running: PSS splits a page of a shared library with every program that maps
    it, and one other Qt WebEngine program on the machine takes about 60 MB off the product's.
    None when the page frames cannot be read (they need CAP_SYS_ADMIN)."""
    frames = set()
    for pid in tree_pids(root):
        try:
            ranges = []
            with open(f"/proc/{pid}/smaps") as f:
                span = None
                for line in f:
                    if line[0] in "0123456789abcdef" and "-" in line.split(" ", 1)[0]:
                        lo, hi = line.split(" ", 1)[0].split("-")
                        span = (int(lo, 16), int(hi, 16))
                    elif line.startswith("Rss:") and span and int(line.split()[1]) > 0:
                        ranges.append(span)
            with open(f"/proc/{pid}/pagemap", "rb") as f:
                for lo, hi in ranges:
                    f.seek(lo // 4096 * 8)
                    raw = f.read((hi - lo) // 4096 * 8)
                    for (entry,) in struct.iter_unpack("Q", raw):
                        if entry >> 63:
                            frame = entry & ((1 << 55) - 1)
                            if frame == 0:
                                return None
                            frames.add(frame)
        except OSError:
            continue
    return len(frames) * 4096 / (1024.0 * 1024.0)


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


class Log:
    """A program's merged stdout and stderr, readable while it runs."""

    def __init__(self):
        # Appending: the program writes through the same file offset this side seeks.
        self.file = tempfile.TemporaryFile(mode="a+b")

    def text(self):
        self.file.seek(0)
        return self.file.read().decode(errors="replace")

    def marks(self, start):
        out = {}
        for line in self.text().splitlines():
            if line.startswith("[Startup] "):
                _, mark, ms = line.split()
                out.setdefault(mark, int(ms) / 1000.0 - start)
        return out

    def wait_mark(self, name, timeout):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if f"[Startup] {name} " in self.text():
                return True
            time.sleep(0.02)
        return False


def screen_size():
    """The display's size as "W,H"."""
    out = subprocess.run(["xdpyinfo"], check=True, capture_output=True, text=True).stdout
    w, h = out.split("dimensions:", 1)[1].split()[0].split("x")
    return f"{w},{h}"


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# Where the entry screen's "MASUK DENGAN TOKEN" button sits at 1366 x 768.
TOKEN_BUTTON = (640, 518)


def type_token(token, log, timeout):
    """The student's path on the entry screen; returns the moment Enter was sent."""
    if not log.wait_mark("entry_first_frame", timeout):
        raise RuntimeError(f"typed: no entry screen within {timeout} s\n{log.text()[-3000:]}")
    time.sleep(1.0)  # the student reads the screen; start-up work settles
    xdotool("mousemove", *map(str, TOKEN_BUTTON), "click", "1")
    time.sleep(0.5)  # the dialog opens and takes the focus
    xdotool("type", "--delay", "30", token)
    time.sleep(0.2)
    xdotool("key", "Return")
    return time.time()


def run_one(name, argv, env, run_id, beacons, timeout, drive=None):
    log = Log()
    start = time.time()
    proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log.file,
                            stderr=subprocess.STDOUT, start_new_session=True)
    try:
        t0 = drive(run_id, log, timeout) if drive else start
        onload = beacons.wait(run_id, timeout)
        if onload is None:
            raise RuntimeError(f"{name}: no onload within {timeout} s\n{log.text()[-3000:]}")
        if run_id in beacons.left:
            t0 = beacons.left[run_id]
        time.sleep(1.5)
        memory = pss_mb(proc.pid, show=SHOW_TREE)
        resident = resident_mb(proc.pid)
    finally:
        stop(proc)
    return {"onload": onload - t0, "memory": memory,
            "resident": float("nan") if resident is None else resident, "marks": log.marks(t0)}


def resolve_round_trip(port, code):
    """One resolver request on a fresh connection, as the product's first one is."""
    t0 = time.perf_counter()
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    conn.request("POST", "/api/resolve-exam", json.dumps({"code": code}),
                 {"Content-Type": "application/json"})
    conn.getresponse().read()
    conn.close()
    return time.perf_counter() - t0


def fresh_env(d, extra):
    env = dict(os.environ, HOME=d, XDG_DATA_HOME=f"{d}/data", XDG_CONFIG_HOME=f"{d}/config",
               XDG_CACHE_HOME=f"{d}/cache", TMPDIR=f"{d}/tmp", ORV_STARTUP_MARKS="1", **extra)
    os.makedirs(env["TMPDIR"])
    if os.geteuid() == 0:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    return env


# The drawing path the product takes on a display without direct rendering (no GL at all).
SOFTWARE_DRAWING = {"QT_QUICK_BACKEND": "software", "QT_XCB_GL_INTEGRATION": "none"}

LABELS = {"product": "this product, `orv_exam_browser --token=…`",
          "viewer_sw": "bare Qt WebEngine viewer, software drawing (the product's path here)",
          "chromium": "`chromium --kiosk URL`",
          "viewer": "the same viewer on Qt's default GL path",
          "typed": "this product, token typed in the dialog, Enter → exam page onload",
          "viewer_nav": "software viewer, navigation from a loaded page → exam page onload"}


def med(rs, key):
    return statistics.median(r[key] for r in rs)


def report(args, results, rtt):
    """The tables of one run, as markdown."""
    pin = f", every program pinned to CPUs {args.pin} (`taskset -c {args.pin}`)" if args.pin else ""
    lines = [f"Medians of {args.runs} interleaved runs{pin}:", "",
             "| program | start → exam page onload | memory (PSS) | resident, each page once |",
             "|---|---|---|---|"]
    for n in ("product", "viewer_sw", "chromium", "viewer"):
        if n in results:
            lines.append(f"| {LABELS[n]} | {med(results[n], 'onload'):.3f} s | "
                         f"{med(results[n], 'memory'):.0f} MB | "
                         f"{med(results[n], 'resident'):.0f} MB |")
    ratios = []

    def ratio(label, a, b, goal):
        ratios.append(f"| {label} | {a / b:.2f} | {goal} |")

    if {"product", "viewer_sw"} <= results.keys():
        p, v = results["product"], results["viewer_sw"]
        ratio("product onload / software viewer onload", med(p, "onload"), med(v, "onload"),
              "≤ 1.2")
        ratio("product memory / software viewer memory", med(p, "memory"), med(v, "memory"),
              "≤ 1.1")
        ratio("the same with each resident page once (no sharing with other programs)",
              med(p, "resident"), med(v, "resident"), "≤ 1.1")
    if {"product", "chromium"} <= results.keys():
        p, c = results["product"], results["chromium"]
        ratio("product onload / chromium onload", med(p, "onload"), med(c, "onload"), "≤ 0.9")
        ratio("product memory / chromium memory", med(p, "memory"), med(c, "memory"), "≤ 0.6")
    if {"product", "viewer"} <= results.keys():
        ratio("product onload / default-path viewer onload", med(results["product"], "onload"),
              med(results["viewer"], "onload"), "≤ 1.3")
    if {"typed", "viewer_nav"} <= results.keys() and rtt:
        floor = med(results["viewer_nav"], "onload") + statistics.median(rtt)
        ratio(f"typed Enter → onload / (navigation {med(results['viewer_nav'], 'onload'):.3f} s "
              f"+ resolver round trip {statistics.median(rtt) * 1000:.1f} ms)",
              med(results["typed"], "onload"), floor, "≤ 1.3")
    if ratios:
        lines += ["", "| ratio | value | goal |", "|---|---|---|"] + ratios

    def mark_lines(name, title):
        marks = {}
        for r in results.get(name, []):
            for k, v in r["marks"].items():
                marks.setdefault(k, []).append(v)
        if not marks:
            return []
        out = ["", title, ""]
        for k, vs in sorted(marks.items(), key=lambda kv: statistics.median(kv[1])):
            if statistics.median(vs) >= -0.0005 or name == "product":
                out.append(f"- {k}: {statistics.median(vs):.3f}")
        out.append(f"- exam page onload: {med(results[name], 'onload'):.3f}")
        return out

    lines += mark_lines("product", "Product start-up marks (median seconds from process start):")
    lines += mark_lines("viewer_sw", "The software viewer's marks (median seconds from process start):")
    if "typed" in results:
        lines += ["", f"The student's path: {LABELS['typed']} {med(results['typed'], 'onload'):.3f} s; "
                  f"{LABELS['viewer_nav']} {med(results['viewer_nav'], 'onload'):.3f} s; "
                  f"one resolver round trip alone {statistics.median(rtt) * 1000:.1f} ms."
                  if "viewer_nav" in results and rtt else ""]
        lines += mark_lines("typed", "Its marks (median seconds from Enter):")
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--product", required=True)
    ap.add_argument("--viewer", required=True)
    ap.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    ap.add_argument("--timeout", type=float, default=30)
    ap.add_argument("--markdown", help="also write the tables to this file")
    ap.add_argument("--tree", action="store_true", help="print each process's PSS")
    ap.add_argument("--only", help="run only these programs, comma-separated ("
                    + ", ".join(LABELS) + ")")
    ap.add_argument("--pin", help="run every program under taskset -c PIN, e.g. 0,1")
    args = ap.parse_args()
    global SHOW_TREE
    SHOW_TREE = args.tree

    base = f"http://127.0.0.1:{args.port}"
    beacons = Beacons()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), make_handler(beacons, base))
    threading.Thread(target=server.serve_forever, daemon=True).start()

    root = os.geteuid() == 0
    work = tempfile.mkdtemp(prefix="bench-peers-")
    viewer = lambda url: lambda rid, d: [args.viewer, url(rid), f"{d}/viewer"]
    programs = {
        "product": (lambda rid, d: [args.product, f"--token={rid}"], {}, None),
        "viewer_sw": (viewer(lambda rid: f"{base}/exam?run={rid}"), SOFTWARE_DRAWING, None),
        # The whole screen, as the product's window: without a window manager (Xvfb) kiosk
        # mode alone opens a smaller window.
        "chromium": (lambda rid, d: [args.chromium, "--kiosk", "--no-first-run",
                                     "--no-default-browser-check", "--password-store=basic",
                                     "--window-position=0,0", f"--window-size={screen_size()}",
                                     f"--user-data-dir={d}/chromium"]
                     + (["--no-sandbox"] if root else []) + [f"{base}/exam?run={rid}"], {}, None),
        "viewer": (viewer(lambda rid: f"{base}/exam?run={rid}"), {}, None),
        "typed": (lambda rid, d: [args.product], {},
                  lambda rid, log, timeout: type_token(rid, log, timeout)),
        "viewer_nav": (viewer(lambda rid: f"{base}/nav?run={rid}"), SOFTWARE_DRAWING, None),
    }
    order = args.only.split(",") if args.only else list(programs)
    for n in order:
        if n not in programs:
            ap.error(f"unknown program {n}")
    pin = ["taskset", "-c", args.pin] if args.pin else []
    results = {name: [] for name in order}
    rtt = []
    try:
        for i in range(args.runs):
            for j in range(len(order)):
                name = order[(i + j) % len(order)]
                # Tokens are what a student types: letters and digits only.
                rid = f"R{i}{name.upper().replace('_', '')}"
                d = tempfile.mkdtemp(dir=work)
                argv, extra_env, drive = programs[name]
                r = run_one(name, pin + argv(rid, d), fresh_env(d, extra_env), rid, beacons,
                            args.timeout, drive)
                results[name].append(r)
                print(f"run {i + 1}/{args.runs} {name:10s} onload {r['onload']:.3f} s  "
                      f"memory {r['memory']:.0f} MB", flush=True)
                shutil.rmtree(d, ignore_errors=True)
            if "typed" in order:
                rtt.append(resolve_round_trip(args.port, f"RTT{i}"))
    finally:
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)

    text = report(args, results, rtt)
    print()
    print(text)
    if args.markdown:
        # A pinned run keeps its own file beside the full-machine one.
        path = args.markdown.replace(".md", "-pinned.md") if args.pin else args.markdown
        with open(path, "w") as f:
            f.write(text + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
