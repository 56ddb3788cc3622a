# Shared by scripts/screenshots.sh (native, headless) and scripts/web-screenshots.sh (the
# browser build): the progress the pictures show and the script that visits every screen.

# Starts halvern-server on a free loopback port with a fresh database in WORK (extra
# arguments go to `serve`), sets $server to its pid and $listen to its host:port. The caller's
# EXIT trap stops it.
start_server() {
  local build=$1 work=$2; shift 2
  "$build/halvern-server" serve --host 127.0.0.1 --port 0 --db "$work/server.db" "$@" \
    > "$work/server.out" 2>&1 &
  server=$!
  for _ in $(seq 100); do
    grep -q '^listening on' "$work/server.out" 2>/dev/null && break
    kill -0 "$server" 2>/dev/null || { echo "halvern-server did not start:" >&2; cat "$work/server.out" >&2; exit 1; }
    sleep 0.1
  done
  listen=$(sed -n 's/^listening on //p' "$work/server.out" | head -n1)
  [ -n "$listen" ] || { echo "halvern-server named no address: $(cat "$work/server.out")" >&2; exit 1; }
}

# Some progress to show: stage 2 complete, stage 3 and stage 1 partly open.
seed_progress() {
  python3 - <<'PY'
import json
def rec(flags): return ",".join(str(f) for f in flags)
full = [1] * 64
heart = [1 if (r in (1, 2) and c in (1, 2, 5, 6)) or (r in (3, 4) and 1 <= c <= 6) or (r == 5 and 2 <= c <= 5) or (r == 6 and 3 <= c <= 4) or (r == 2 and c in (3, 4)) else 0 for r in range(8) for c in range(8)]
left = [1 if c < 3 else 0 for r in range(8) for c in range(8)]
ints = {"setBgmFlag": 0}
strings = {}
for stage, flags in ((1, full), (2, heart), (0, left)):
    strings["recOpenPoint%d" % stage] = rec(flags)
    ints["recOpenCnt%d" % stage] = sum(flags)
print(json.dumps({"format": 1, "int": ints, "float": {}, "string": strings}))
PY
}

# The script-mode commands that visit every screen, saving each as DIR/NN_name.png. With
# NAMES after DIR, only those pictures are taken and the script ends after the last of them
# (the taps between stay, so every screen is reached the same way).
screen_script() {
  local dir=$1; shift
  every_screen "$dir" | awk -v dir="$dir" -v names="$*" '
    BEGIN { n = split(names, list, " "); for (i = 1; i <= n; i++) want[dir "/" list[i] ".png"] = 1 }
    n == 0 { print; next }
    $1 == "shot" { if ($2 in want) { print; if (++taken == n) exit } ; next }
    { print }'
}

every_screen() {
  local dir=$1
  cat <<SCRIPT
# The title while the start-up checks run, then ready.
shot $dir/01_title_loading.png
wait 3
shot $dir/02_title.png
tap PrivacyButton
wait 0.6
shot $dir/02b_privacy_page.png
tap CloseBtn
wait 0.6
tap StartButton
wait 1.5
shot $dir/03_title_fading.png
wait 1.2
shot $dir/04_start_menu.png
tap SoundBtn
wait 0.2
shot $dir/05_start_menu_sound_off.png
tap SoundBtn
tap HowtoBtn
wait 0.2
shot $dir/06_howto_1.png
tap NextBtn
wait 0.2
shot $dir/07_howto_2.png
tap NextBtn
wait 0.2
shot $dir/08_howto_3.png
tap NextBtn
wait 0.2
shot $dir/09_howto_4.png
tap BackBtn
tap SettingBtn
wait 0.2
shot $dir/10_settings.png
tap LvBtn2
tap SetBtn1_0
wait 0.2
shot $dir/11_settings_changed.png
tap BackBtn
tap StartBtn
wait 0.5
shot $dir/12_stage_select.png
tap NextBtn
wait 0.3
shot $dir/12c_stage_select_2.png
tap PrevBtn
wait 0.3
tap CompBtn1
wait 1.3
shot $dir/12b_completed_picture.png
tap CompScene
wait 0.3
tap Stage0
wait 1
shot $dir/13_game.png
tap MenuBtn
wait 0.3
shot $dir/14_give_up.png
tap Yes
wait 0.5
shot $dir/15_back_to_stage_select.png
# A whole game: each burst plays the first legal cell, the rest are refused.
tap Stage2
wait 1
$(for _ in $(seq 45); do for n in $(seq 0 63); do echo "tap Box$n"; done; echo "wait 2.6"; done)
wait 3
shot $dir/16_result.png
tap ShareBtn
wait 0.8
shot $dir/16b_share_notice.png
wait 3
tap MenuBtn
wait 0.5
shot $dir/17_stage_select_after_game.png
SCRIPT
}
