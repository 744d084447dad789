#!/usr/bin/env bash
# Two copies of the real program on one database, side by side under a virtual X server at
# 1366x768, both logged in as the seeded administrator. The right-hand copy renames the
# department "Административный" in its departments window; the left-hand one, left alone,
# shows the new name in its list and says in its status bar what came. Screenshots before,
# after, and of the left copy's "Вид" menu with its switch.
#   two-seats.sh [OUTDIR] [SERVER] [PROGRAM]
# SERVER: "(local)" (the embedded file, the default) or a PostgreSQL connection string as the
# program takes it; OUTDIR defaults to /tmp/tavrell-two-seats; PROGRAM to build/tavrell.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-/tmp/tavrell-two-seats}
server=${2:-(local)}
prog=${3:-build/tavrell}
[ -x "$prog" ] || scripts/build.sh

mkdir -p "$out"
folder=$(mktemp -d /tmp/tavrell-seats.XXXXXX)
cp "$prog" "$folder/tavrell"
printf '[main]\nserver=%s\n' "$server" >"$folder/remont.ini"

window_tries=300
second=""
extra_cleanup() { [ -n "$second" ] && kill "$second" 2>/dev/null || true; }
. scripts/program-session.sh

# The first run makes the database (on a server after the user's yes), says so and ends;
# where it is there already, the run ends at its login.
run_program
app=$!
for _ in $(seq "$window_tries"); do
  kill -0 "$app" 2>/dev/null || break
  for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null || true); do
    case "$(xdotool getwindowname "$w" 2>/dev/null)" in
      "Подтвердите" | "К Вашему Сведению")
        focus "$w"
        xdotool key Return
        sleep 0.5
        ;;
      "Регистрация") # the database was there already
        kill "$app"
        break 2
        ;;
    esac
  done
  sleep 0.2
done
wait "$app" || true
app=""

# Each copy logged in, placed on its half of the screen.
start_seat() {
  run_program >/dev/null 2>&1
  local pid=$! login main
  login=$(wait_window "Регистрация" "$pid")
  focus "$login"
  # The logins come in the server's order: "SYS ADMIN" chosen by its letter in the list.
  xdotool key shift+Tab
  xdotool type --delay 50 "S"
  xdotool key Tab
  xdotool type --delay 50 "a"
  xdotool key Return
  main=$(wait_window "Tavrell" "$pid")
  xdotool windowmove "$main" "$1" 0 windowsize "$main" 683 740
  sleep 1
  echo "$pid $main"
}
read -r app mainA < <(start_seat 0)
read -r second mainB < <(start_seat 683)
sleep 1
import -window root "$out/seats-before.png"

# Seat B: "Справочники" (the third menu), its fifth entry "Отделы"; the first department
# typed over, stored by leaving the row.
focus "$mainB"
xdotool key alt
sleep 0.3
xdotool key Right Right Down
sleep 0.3
xdotool key Down Down Down Down Return
departments=$(wait_window "Отделы предприятия" "$second")
xdotool windowmove "$departments" 700 380
focus "$departments"
xdotool type --delay 150 "Администрация"
xdotool key Return Down
sleep 0.5
# Seat A has done nothing but bring its department column into view: within two seconds
# its list shows the new name.
focus "$mainA"
xdotool key End
sleep 2
import -window root "$out/seats-after.png"
focus "$departments"
xdotool key Escape
sleep 0.5

# Seat A's "Вид" menu (the seventh) with the switch of colleagues' changes.
focus "$mainA"
xdotool key alt
sleep 0.3
xdotool key Right Right Right Right Right Right Down
sleep 0.5
import -window root "$out/seats-view-menu.png"
xdotool key Escape Escape
sleep 0.3
for w in "$mainA" "$mainB"; do
  focus "$w"
  xdotool key alt+F4
  sleep 1
done
# The copies were started by subshells: waited for by their ids.
for pid in "$app" "$second"; do
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
done
app=""
second=""
echo "screenshots in $out"
