# Sourced by the jalv tests: a JACK server of the test's own on the dummy
# backend (no sound card), its name in JACK_DEFAULT_SERVER for the clients.
# Processes whose ids the test adds to `pids` are stopped with it on exit.
#   start_dummy_jack NAME LOG [DUMMY BACKEND OPTIONS...]
pids=()
stop_test_processes() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
start_dummy_jack() {
  local name="$1" log="$2"
  shift 2
  export JACK_DEFAULT_SERVER="$name-$$" JACK_NO_AUDIO_RESERVATION=1
  trap stop_test_processes EXIT
  jackd --no-realtime -d dummy -r 48000 "$@" >"$log" 2>&1 &
  pids+=($!)
  jack_wait -w -t 5 >/dev/null
}
