# Shared by install_helper.sh and uninstall_helper.sh (sourced, not run).
#
# VENTIQ_ROOT  work under this directory instead of / (tests)

label="com.quillmoor.ventiq.helper"
root="${VENTIQ_ROOT:-}"
unit_dir="$root/etc/systemd/system"
activator_pid="$root/run/ventiq/helper-activator.pid"

systemd_running() { [ -d "$root/run/systemd/system" ]; }

# A pid file can outlive its activator, and the number can since belong to
# another process: only signal it while it still runs the activator. An
# exited activator nobody has reaped yet has an empty command line.
runs_activator() { [ -r "/proc/$1/cmdline" ] && tr '\0' ' ' <"/proc/$1/cmdline" | grep -q ventiq-activator; }

# Stopping the activator stops a running helper with SIGTERM, on which it
# hands every fan back.
stop_activator() {
    if [ -f "$activator_pid" ]; then
        pid=$(cat "$activator_pid")
        if runs_activator "$pid"; then
            kill -TERM "$pid"
            for _ in $(seq 1 50); do runs_activator "$pid" || break; sleep 0.1; done
        fi
        rm -f "$activator_pid"
    fi
}

# The device folder of a Mac's kernel SMC driver (macsmc_hwmon or applesmc),
# as the path the helper sees, /sys/devices/...; nothing when there is none.
# The path goes into a unit file, so anything but plain path characters
# counts as no device.
smc_device() {
    for hw in "$root"/sys/class/hwmon/hwmon*; do
        [ -d "$hw" ] || continue
        name=$(head -c 64 "$hw/name" 2>/dev/null || head -c 64 "$hw/device/name" 2>/dev/null)
        case "$name" in
            macsmc_hwmon | applesmc) ;;
            *) continue ;;
        esac
        device=$(readlink -f "$hw/device") || continue
        device="${device#"$root"}"
        case "$device" in
            /sys/devices/*) ;;
            *) continue ;;
        esac
        if [[ "$device" =~ ^[A-Za-z0-9@:._/,+-]+$ ]]; then
            printf '%s\n' "$device"
            return 0
        fi
    done
    return 1
}
