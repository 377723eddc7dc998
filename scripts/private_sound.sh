# Sourced by scripts/bench and scripts/run: installs PulseAudio when missing
# and starts a private sound server whose default sink is a null sink named
# $1 and whose default source is that sink's monitor, so what the client
# plays is what its microphone hears. Sets pulse_pid and pulse_dir (the
# caller stops the server and removes the folder); returns 1 when the server
# did not start.
start_private_sound() {
  local sink=$1 p missing=()
  for p in pulseaudio pulseaudio-utils "${@:2}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    local SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    echo "installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
  pulse_dir=$(mktemp -d)
  export PULSE_RUNTIME_PATH="$pulse_dir" PULSE_STATE_PATH="$pulse_dir" PULSE_SERVER="unix:$pulse_dir/native"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=false \
    -L "module-native-protocol-unix socket=$pulse_dir/native auth-anonymous=1" \
    -L "module-null-sink sink_name=$sink rate=44100 channels=2" \
    -L "module-always-sink" >"$pulse_dir/log" 2>&1 &
  pulse_pid=$!
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl info >/dev/null 2>&1 || return 1
  pactl set-default-sink "$sink"
  pactl set-default-source "$sink.monitor"
}
