#!/usr/bin/env python3
"""The exam page's own costs in the real product, on pages served on loopback.

  typing  a form of 200 fields with 1,000 drafts of other pages (and one of this page)
          already in local storage: the draft restore at load and the cost of one input
          event in the page (all its listeners, the page script's save included), timed
          with performance.now() in the page;
  soak    a whole exam: the page reloads every 10 s, a character is typed into its field
          every second (xdotool), the top bar's clock runs; samples the PSS of the process
          tree, the activity log's file and the UI thread's stalls (ORV_UI_STALLS=1), and
          writes them as CSV and a PNG plot.
"""
import argparse
import csv
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_peers as bp  # noqa: E402

FIELDS = 200
OTHER_DRAFTS = 1000
DRAFT_PREFIX = "talvexor_draft:"

# Fills local storage as a long exam day would have, then opens the form.
SEED_PAGE = """<!doctype html>
<html lang="id"><head><meta charset="utf-8"><title>Menyiapkan</title></head><body>
<script>
(function () {
  var prefix = %(prefix)s, fields = %(fields)d;
  localStorage.clear();
  for (var p = 0; p < %(others)d; p++) {
    var texts = {};
    for (var i = 0; i < 20; i++) texts['q' + i] = 'jawaban ' + p + ' nomor ' + i;
    localStorage.setItem(prefix + '/ujian/lain/' + p, JSON.stringify({texts: texts, radios: []}));
  }
  var mine = {};
  for (var f = 0; f < fields; f++) mine['f' + f] = 'isian tersimpan ' + f;
  localStorage.setItem(prefix + '/typing', JSON.stringify({texts: mine, radios: []}));
  location.replace('/typing' + location.search);
})();
</script>
</body></html>
"""

# The form. Timer callbacks are timed with their delay (the page script restores its draft
# from one, and saves the keys typed from others), and once the restore is done every input
# event is timed from dispatch to return.
TYPING_PAGE = """<!doctype html>
<html lang="id"><head><meta charset="utf-8"><title>Ujian Panjang</title>
<script>
var benchTimers = [];
(function () {
  var plain = window.setTimeout;
  window.setTimeout = function (fn, delay) {
    var rest = Array.prototype.slice.call(arguments, 2);
    if (typeof fn !== 'function' || !(delay >= 100)) return plain.apply(window, arguments);
    return plain(function () {
      var t0 = performance.now();
      try { fn.apply(window, rest); } finally { benchTimers.push([delay, performance.now() - t0]); }
    }, delay);
  };
})();
</script>
<style>label{display:block;margin:.3em 0}</style></head><body>
<h1>Ujian Panjang: 200 isian</h1>
<form id="f">%(fields)s<button type="submit">Kirim</button></form>
<script>
window.addEventListener('load', function () {
  var fields = Array.prototype.slice.call(document.querySelectorAll('#f input, #f textarea'));
  var restored = function () {
    return fields.filter(function (el) { return el.value !== ''; }).length;
  };
  var input = [], waited = 0;
  var tick = function () { return new Promise(function (r) { setTimeout(r, 8); }); };
  (async function () {
    while (restored() < fields.length && waited < 5000) { await tick(); waited += 8; }
    var filled = restored();
    for (var k = 0; k < %(events)d; k++) {
      var el = fields[(k * 37) %% fields.length];
      el.value = el.value + 'x';
      var t0 = performance.now();
      el.dispatchEvent(new Event('input', {bubbles: true, composed: true}));
      input.push(performance.now() - t0);
      await tick();
    }
    fetch('/typing-result?run=' + new URLSearchParams(location.search).get('run'), {
      method: 'POST', cache: 'no-store',
      body: JSON.stringify({timers: benchTimers, input: input, restored: filled,
                            fields: fields.length, keys: localStorage.length})
    });
  })();
});
</script>
</body></html>
"""

# The exam of the soak: its field takes the focus, it reloads itself every 10 s and says
# how much of the answer it holds (typed, or restored from the draft).
SOAK_PAGE = """<!doctype html>
<html lang="id"><head><meta charset="utf-8"><title>Ujian Lama</title></head><body>
<h1>Ujian Lama</h1>
<textarea name="jawaban" rows="12" cols="100" autofocus
  style="position:absolute;left:50px;top:120px;width:1200px;height:400px"></textarea>
<script>
var area = document.querySelector('textarea');
window.addEventListener('load', function () {
  area.focus();
  var run = new URLSearchParams(location.search).get('run');
  fetch('/onload?run=' + run, {cache: 'no-store'});
  fetch('/soak-beat?phase=load', {cache: 'no-store'});
  setTimeout(function () {
    fetch('/soak-beat?phase=restored&len=' + area.value.length, {cache: 'no-store'});
    area.focus();
  }, 1000);
  setTimeout(function () { location.reload(); }, 10000);
});
</script>
</body></html>
"""


def typing_page(events):
    rows = []
    for i in range(FIELDS):
        if i % 10 == 9:
            rows.append(f'<label>{i + 1}. Uraian <textarea name="f{i}" rows="2"></textarea></label>')
        else:
            rows.append(f'<label>{i + 1}. Soal nomor {i + 1} <input name="f{i}"></label>')
    return TYPING_PAGE % {"fields": "\n".join(rows), "events": events}


class Server:
    """The resolver and the bench pages on loopback; `exam_path` is where a token leads."""

    def __init__(self, port, exam_path, events=300):
        self.port = port
        self.base = f"http://127.0.0.1:{port}"
        self.beacons = bp.Beacons()
        self.results = {}
        self.beats = []
        self.cond = threading.Condition()
        seed = SEED_PAGE % {"prefix": json.dumps(DRAFT_PREFIX), "fields": FIELDS,
                            "others": OTHER_DRAFTS}
        pages = {"/seed": seed, "/typing": typing_page(events), "/soak": SOAK_PAGE}

        def extra(h, method, path, params, body):
            if method == "GET" and path in pages:
                h.send(200, pages[path], "text/html; charset=utf-8")
            elif method == "GET" and path == "/soak-beat":
                with self.cond:
                    self.beats.append((time.time(), params.get("phase"),
                                       int(params.get("len", "0"))))
                h.send(200, "", "text/plain")
            elif method == "POST" and path.startswith("/typing-result"):
                run = path.partition("run=")[2]
                with self.cond:
                    self.results[run] = json.loads(body)
                    self.cond.notify_all()
                h.send(200, "", "text/plain")
            elif method == "POST" and path == "/api/resolve-exam":
                code = json.loads(body or b"{}").get("code", "")
                reply = {"success": True, "exam_url": f"{self.base}{exam_path}?run={code}",
                         "title": "Ujian Bench", "exit_code": "KELUAR12",
                         "allowed_domains": ["127.0.0.1"], "session_token": "bench"}
                h.send(200, json.dumps(reply), "application/json")
            else:
                return False
            return True

        import http.server
        self.httpd = http.server.ThreadingHTTPServer(
            ("127.0.0.1", port), bp.make_handler(self.beacons, self.base, extra))
        self.httpd.handle_error = lambda *_: None  # a product stopped mid-request
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def wait_result(self, run, timeout):
        deadline = time.time() + timeout
        with self.cond:
            while run not in self.results and time.time() < deadline:
                self.cond.wait(deadline - time.time())
            return self.results.get(run)

    def close(self):
        self.httpd.shutdown()


def start_product(product, d, token, extra_env, pin):
    log = bp.Log()
    env = bp.fresh_env(d, extra_env)
    proc = subprocess.Popen(pin + [product, f"--token={token}"], env=env,
                            stdin=subprocess.DEVNULL, stdout=log.file, stderr=subprocess.STDOUT,
                            start_new_session=True)
    return proc, log


def percentile(values, p):
    values = sorted(values)
    k = (len(values) - 1) * p / 100.0
    lo, hi = int(k), min(int(k) + 1, len(values) - 1)
    return values[lo] + (values[hi] - values[lo]) * (k - lo)


def typing(args, pin):
    server = Server(args.port, "/seed", args.events)
    work = tempfile.mkdtemp(prefix="bench-typing-")
    rows = []
    try:
        for i in range(args.runs):
            rid = f"TYPE{i}"
            d = tempfile.mkdtemp(dir=work)
            proc, log = start_product(args.product, d, rid, {}, pin)
            try:
                r = server.wait_result(rid, args.timeout)
            finally:
                bp.stop(proc)
            if r is None:
                raise RuntimeError(f"no typing result within {args.timeout} s\n{log.text()[-3000:]}")
            # The restore waits 500 ms or more after the load; a key's save less.
            restores = [ms for delay, ms in r["timers"] if delay >= 500]
            saves = [ms for delay, ms in r["timers"] if delay < 500]
            restore = max(restores) if restores else float("nan")
            row = {"restore": restore, "p50": percentile(r["input"], 50),
                   "p95": percentile(r["input"], 95), "max": max(r["input"]),
                   "save_p50": percentile(saves, 50) if saves else float("nan"),
                   "save_p95": percentile(saves, 95) if saves else float("nan"),
                   "saves": len(saves), "restored": r["restored"], "fields": r["fields"],
                   "keys": r["keys"]}
            rows.append(row)
            print(f"run {i + 1}/{args.runs}: restore {restore:.1f} ms "
                  f"({r['restored']}/{r['fields']} fields), input p50 {row['p50']:.2f} ms "
                  f"p95 {row['p95']:.2f} ms max {row['max']:.2f} ms, {row['saves']} saves p50 "
                  f"{row['save_p50']:.2f} ms p95 {row['save_p95']:.2f} ms, {r['keys']} stored items",
                  flush=True)
            shutil.rmtree(d, ignore_errors=True)
    finally:
        server.close()
        shutil.rmtree(work, ignore_errors=True)
    m = {k: statistics.median(r[k] for r in rows)
         for k in ("restore", "p50", "p95", "max", "save_p50", "save_p95", "saves")}
    # A run whose form got no draft back is a load the page script missed, not a fast one.
    whole = sum(1 for r in rows if r["restored"] == r["fields"])
    text = "\n".join([
        f"Typing in the real product: {FIELDS} fields, {OTHER_DRAFTS} drafts of other pages "
        f"stored, {args.events} input events a run; medians of {args.runs} runs"
        + (f", pinned to CPUs {args.pin}" if args.pin else "") + ":", "",
        "| measure | value | goal |", "|---|---|---|",
        f"| draft restore at load (all {FIELDS} fields back in {whole} of {len(rows)} runs) | "
        f"{m['restore']:.1f} ms | ≤ 20 ms |",
        f"| input event, 95th percentile | {m['p95']:.2f} ms | ≤ 1 ms |",
        f"| input event, median | {m['p50']:.2f} ms | — |",
        f"| input event, slowest | {m['max']:.2f} ms | — |",
        f"| a key's save, made after it ({m['saves']:.0f} saves a run), 95th percentile | "
        f"{m['save_p95']:.2f} ms | — |",
        f"| a key's save, median | {m['save_p50']:.2f} ms | — |"])
    print()
    print(text)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(text + "\n")
    if whole < len(rows):
        print(f"{len(rows) - whole} runs restored fewer than {FIELDS} fields", file=sys.stderr)
        return 1
    return 0


ROLLUP_FIELDS = ("Pss", "Pss_Anon", "Pss_Shmem")


def rollup(pid):
    """The fields of ROLLUP_FIELDS (kB) of one process's memory."""
    out = dict.fromkeys(ROLLUP_FIELDS, 0)
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in out:
                out[key] = int(value.split()[0])
    return out


def tree_rows(root):
    """(pid, PSS MB, own MB, process type) of every process in the tree."""
    rows = []
    for pid in bp.tree_pids(root):
        try:
            r = rollup(pid)
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        kind = next((a.decode()[len("--type="):] for a in argv if a.startswith(b"--type=")),
                    os.path.basename(argv[0].decode(errors="replace")))
        rows.append((pid, r["Pss"] / 1024.0, (r["Pss_Anon"] + r["Pss_Shmem"]) / 1024.0, kind))
    return rows


def own_mb(root):
    """The tree's anonymous and shared memory (its PSS without the mapped files): what the
    product itself allocated. The file-backed part of PSS, mostly the engine's code, is split
    with every other program that maps the same libraries: one other Qt WebEngine program
    on the machine takes about 60 MB off the product's PSS while it runs."""
    return sum(own for _, _, own, _ in tree_rows(root))


def find_file(root, name):
    for dirpath, _, files in os.walk(root):
        if name in files:
            return os.path.join(dirpath, name)
    return None


def activity_window(path, now):
    """(bytes, entries, age of the oldest entry in seconds) of the activity log's file."""
    try:
        with open(path, "rb") as f:
            raw = f.read()
        entries = json.loads(raw or b"[]")
    except (OSError, ValueError, TypeError):
        return (0, 0, 0.0)
    if isinstance(entries, dict):
        entries = entries.get("logs") or entries.get("entries") or []
    stamps = [e.get("timestamp", 0) for e in entries if isinstance(e, dict)]
    oldest = (now - min(stamps) / 1000.0) if stamps else 0.0
    return (len(raw), len(stamps), oldest)


def plot(csv_path, png_path, minutes):
    script = f"""
set terminal pngcairo size 1000,520 font ",10"
set output '{png_path}'
set datafile separator ','
set key at graph 0.98, graph 0.6 right box opaque
set xlabel 'minutes into the exam'
set ylabel 'memory of the process tree (MB)'
set y2label 'activity log file (kB)'
set y2tics
set ytics nomirror
set xrange [0:{minutes}]
set title 'Soak: exam page reloads every 10 s, a key typed every second, the clock runs'
plot '{csv_path}' using ($1/60):2 skip 1 with lines lw 2 title 'PSS (MB)', \\
     '' using ($1/60):7 skip 1 with lines lw 2 title 'resident, each page once: PSS alone (MB)', \\
     '' using ($1/60):6 skip 1 with lines lw 2 title 'own memory: anonymous + shared (MB)', \\
     '' using ($1/60):($3/1024) skip 1 axes x1y2 with lines lw 1 title 'activity log (kB)'
"""
    subprocess.run(["gnuplot"], input=script.encode(), check=True)


def soak(args, pin):
    server = Server(args.port, "/soak")
    work = tempfile.mkdtemp(prefix="bench-soak-")
    d = tempfile.mkdtemp(dir=work)
    proc, log = start_product(args.product, d, "SOAK", {"ORV_UI_STALLS": "1"}, pin)
    samples, typed = [], 0
    tree_log = open(args.tree_log, "w") if args.tree_log else None
    if tree_log:
        tree_log.write("seconds,pid,type,pss_mb,own_mb\n")
    try:
        if server.beacons.wait("SOAK", args.timeout) is None:
            raise RuntimeError(f"no exam page within {args.timeout} s\n{log.text()[-3000:]}")
        time.sleep(1.0)
        bp.xdotool("mousemove", "600", "350", "click", "1")  # into the answer field
        start = time.time()
        log_path = None
        next_key, next_sample = start + 1, start
        letters = "abcdefghijklmnopqrstuvwxyz"
        while time.time() - start < args.minutes * 60:
            now = time.time()
            if now >= next_sample:
                log_path = log_path or find_file(d, "talvexor_activity_1hour.json")
                size, entries, oldest = activity_window(log_path, now) if log_path else (0, 0, 0)
                resident = bp.resident_mb(proc.pid)
                samples.append((now - start, bp.pss_mb(proc.pid), size, entries, oldest,
                                own_mb(proc.pid), float("nan") if resident is None else resident))
                if tree_log:
                    for pid, pss, own, kind in tree_rows(proc.pid):
                        tree_log.write(f"{now - start:.1f},{pid},{kind},{pss:.1f},{own:.1f}\n")
                    tree_log.flush()
                next_sample += args.sample
            if now >= next_key:
                # Only between a page's draft restore and its next reload: a key typed into
                # the field before the restore would start a new answer.
                with server.cond:
                    last = server.beats[-1] if server.beats else (start, "load", 0)
                    loaded = max((t for t, phase, _ in server.beats if phase == "load"),
                                 default=start)
                if last[1] == "restored" and now - loaded < 9.3:
                    bp.xdotool("type", letters[typed % len(letters)])
                    typed += 1
                next_key += 1
            if proc.poll() is not None:
                raise RuntimeError(f"the product ended mid-exam\n{log.text()[-3000:]}")
            time.sleep(0.05)
    finally:
        bp.stop(proc)
        server.close()
        if tree_log:
            tree_log.close()
    stalls = []
    # A violation's alarm is no fault of the exam's, but its siren brings the media back end
    # (GStreamer, some 16 MB) into the browser process: a step in the curve. Another program
    # on the machine can cause one (the end-to-end tests start a stand-in remote-desktop
    # program), so they are counted beside the memory.
    alarms = [line for line in log.text().splitlines()
              if "[SECURITY_EVENT] onSecurityViolation" in line
              or "[SECURITY_EVENT] onPowerRestartAttempt" in line]
    for line in log.text().splitlines():
        if line.startswith("[UiStall] "):
            _, gap, at = line.split()
            stalls.append((int(at) / 1000.0 - start, int(gap) - 10))
    shutil.rmtree(work, ignore_errors=True)

    os.makedirs(os.path.dirname(args.csv), exist_ok=True)
    with open(args.csv, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["seconds", "pss_mb", "activity_log_bytes", "activity_entries",
                    "oldest_entry_age_s", "own_mb", "resident_mb"])
        for s in samples:
            w.writerow([f"{s[0]:.1f}", f"{s[1]:.1f}", s[2], s[3], f"{s[4]:.0f}", f"{s[5]:.1f}",
                        f"{s[6]:.1f}"])
    if args.png:
        plot(args.csv, args.png, args.minutes)

    # The tree's PSS swings by tens of MB with each reload (the old and the new renderer
    # overlap for a moment): the median of two minutes' samples, not one sample.
    def around(minute, column):
        lo, hi = minute * 60 - 60, minute * 60 + 60
        return statistics.median(s[column] for s in samples if lo <= s[0] <= hi)

    from_minute = min(5, args.minutes / 6)
    a, b = around(from_minute, 1), around(args.minutes, 1)
    ua, ub = around(from_minute, 5), around(args.minutes, 5)
    ra, rb = around(from_minute, 6), around(args.minutes, 6)
    in_exam = [s for s in stalls if s[0] >= 0]
    worst = max(in_exam, key=lambda s: s[1]) if in_exam else None
    beats = [n for t, phase, n in server.beats if t >= start and phase == "restored"]
    text = "\n".join([
        f"Soak of {args.minutes:g} minutes in the real product"
        + (f", pinned to CPUs {args.pin}" if args.pin else "")
        + f": {len(beats)} page loads, {typed} keys typed, the answer held "
        f"{beats[-1] if beats else 0} characters at the last load.", "",
        "| measure | value | goal |", "|---|---|---|",
        f"| PSS around minute {from_minute:g} → minute {args.minutes:g} (median of ±1 min) | "
        f"{a:.0f} → {b:.0f} MB "
        f"({(b - a) / a * 100:+.1f} %) | ≤ +5 % |",
        f"| the tree's resident pages, each once (its PSS with nothing else running) | "
        f"{ra:.0f} → {rb:.0f} MB ({(rb - ra) / ra * 100:+.1f} %) | ≤ +5 % |",
        f"| own memory (PSS of anonymous and shared memory) | "
        f"{ua:.0f} → {ub:.0f} MB ({(ub - ua) / ua * 100:+.1f} %) | — |",
        f"| activity log file: oldest entry, largest size | "
        f"{max(s[4] for s in samples) / 60:.1f} min, {max(s[2] for s in samples) / 1024:.0f} kB "
        f"| within 60 min |",
        f"| violations answered with the alarm (each a step in memory, see above) | "
        f"{len(alarms)}" + (f" ({alarms[0].split('onSecurityViolation: ')[-1][:80]})"
                            if alarms else "") + " | 0 |",
        f"| UI thread stalls over 50 ms | {sum(1 for s in in_exam if s[1] > 50)}"
        + (f" (longest {worst[1]} ms at {worst[0] / 60:.1f} min)" if worst else "")
        + " | 0 |"])
    print()
    print(text)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(text + "\n")
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("mode", choices=["typing", "soak"])
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--product", required=True)
    ap.add_argument("--runs", type=int, default=5, help="typing: fresh product runs")
    ap.add_argument("--events", type=int, default=300, help="typing: input events a run")
    ap.add_argument("--minutes", type=float, default=30, help="soak: length of the exam")
    ap.add_argument("--sample", type=float, default=5, help="soak: seconds between samples")
    ap.add_argument("--csv", help="soak: the samples")
    ap.add_argument("--tree-log", help="soak: each process's PSS and own memory at every sample (CSV)")
    ap.add_argument("--png", help="soak: the plot")
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--markdown", help="also write the table to this file")
    ap.add_argument("--pin", help="run the product under taskset -c PIN, e.g. 0,1")
    args = ap.parse_args()
    pin = ["taskset", "-c", args.pin] if args.pin else []
    if args.mode == "typing":
        return typing(args, pin)
    if not args.csv:
        ap.error("soak needs --csv")
    return soak(args, pin)


if __name__ == "__main__":
    sys.exit(main())
