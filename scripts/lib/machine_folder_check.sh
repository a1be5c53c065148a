#!/usr/bin/env bash
# The package's machine-wide folder as an installed PC has it, tried by two unprivileged
# users. Run by scripts/package as root inside a private mount namespace (unshare -m): a
# tmpfs stands in for /var/lib there, so the folder sits at its installed path without
# touching this machine's own.
#   machine_folder_check.sh UNPACKED_ROOT WORK_DIR
# The first user starts the unpacked browser and ends it with the master chord, whose
# override the host writes into the folder; the second must neither replace, delete nor
# list it, and can still write a file of its own.
set -euo pipefail
root=$1
work=$2
folder=/var/lib/talvexor-exam-browser
student=40001
other=40002

mount --make-rprivate /
mount -t tmpfs -o mode=755 tmpfs /var/lib
cp -a "$root$folder" "$folder"

fail() {
  echo "machine folder: $*" >&2
  exit 1
}
as() {
  local uid=$1
  shift
  setpriv --reuid="$uid" --regid="$uid" --clear-groups "$@"
}

home=$work/home-$student
mkdir -p "$home/tmp" "$home/data" "$home/run"
chown -R "$student:$student" "$home"
chmod 700 "$home/run"
HOME=$home TMPDIR=$home/tmp XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run \
  as "$student" "$root/usr/bin/talvexor-exam-browser" >"$work/student.log" 2>&1 &
pid=$!
activity=$home/tmp/talvexor_activity_1hour.json
for _ in $(seq 1 600); do
  grep -q '"category":"MAIN_MENU"' "$activity" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
grep -q '"category":"MAIN_MENU"' "$activity" 2>/dev/null ||
  fail "the browser did not start as uid $student: $(cat "$work/student.log")"

# The master chord: Ctrl+Alt+Shift and the two chord letters.
xdotool keydown ctrl keydown alt keydown shift keydown k keydown m sleep 0.3 \
  keyup m keyup k keyup shift keyup alt keyup ctrl
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the master chord did not end the browser"
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "the browser ended with $status: $(cat "$work/student.log")"

override=$folder/proctor_override.json
[ "$(stat -c %u "$override" 2>/dev/null)" = "$student" ] ||
  fail "uid $student wrote no override: $(cat "$work/student.log")"
grep -q '"reason":"master_hotkey"' "$override" || fail "the override is $(cat "$override")"

# The other user: the student's file stays the student's.
as "$other" sh -c "echo '{}' > '$override'" 2>/dev/null && fail "uid $other overwrote the override"
as "$other" sh -c "echo '{}' > '$folder/.x' && mv -f '$folder/.x' '$override'" 2>/dev/null &&
  fail "uid $other replaced the override"
as "$other" rm -f "$override" 2>/dev/null && fail "uid $other deleted the override"
as "$other" ls "$folder" >/dev/null 2>&1 && fail "uid $other listed the folder"
grep -q '"reason":"master_hotkey"' "$override" || fail "the override changed"
as "$other" sh -c "echo '{}' > '$folder/active_session.json'" ||
  fail "uid $other cannot write a file of its own"
echo "checked: the machine folder is $(stat -c '%a %U:%G' "$folder"); uid $student wrote the" \
  "override, uid $other could not replace, delete or list it"
