# Sourced by run-panel.sh: the panel's arguments with the simulated module as
# the default. Only an argument that names the adapter chooses real hardware
# (or the simulator, said out loud); any other option, --trace FILE say, keeps
# the simulator. The options that name the adapter are the panel's own to
# say (--adapter-options): --simulate, --bus, --hid, --first-bridge for the
# first free USB-to-I2C bridge, and any backend's option.
# Arguments: the built panel, then its arguments. Sets panel_args.
panel_args_with_default_backend() {
  local panel=$1
  shift
  panel_args=("$@")
  local naming arg option
  naming=$("$panel" --adapter-options) || return 1
  for arg in "$@"; do
    for option in $naming; do
      [[ "$arg" == "$option" || "$arg" == "$option="* ]] && return 0
    done
  done
  panel_args=(--simulate "$@")
}
