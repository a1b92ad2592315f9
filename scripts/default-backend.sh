# Sourced by run-panel.sh: the panel's arguments with the simulated module as
# the default. Only an argument that names the adapter (--simulate, --bus, --hid, or
# --first-bridge for the first free USB-to-I2C bridge) chooses real hardware;
# any other option, --trace FILE say, keeps the simulator. Sets panel_args.
panel_args_with_default_backend() {
  panel_args=("$@")
  local arg
  for arg in "$@"; do
    case "$arg" in
      --simulate | --bus | --bus=* | --first-bridge | --hid) return 0 ;;
    esac
  done
  panel_args=(--simulate "$@")
}
