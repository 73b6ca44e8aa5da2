# Sourced by build-image and run-scenario: how a test guest boots.

# Our drivers, not the kernel's, own the emulated SMBus controllers and SPD EEPROMs; iomem=relaxed
# lets /dev/mem reach the regions that kernel drivers claim.
GUEST_KERNEL_ARGS='console=ttyS0 quiet panic=-1 iomem=relaxed modprobe.blacklist=i2c_i801,i2c_piix4,i2c_smbus,ee1004,at24'

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

require_qemu() {
    command -v qemu-system-x86_64 >/dev/null ||
        fail "qemu-system-x86_64 is not installed (package qemu-system-x86; tools/test installs it)"
}

# boot_guest IMAGE_DIR LOG SECONDS MACHINE ACCEL KERNEL_ARGS [QEMU_ARGUMENT...]
# Runs the guest until it powers off, its console going to LOG and QEMU's own messages to
# LOG.qemu. Returns QEMU's exit status, 124 when the guest was stopped after SECONDS.
boot_guest() {
    local image=$1 log=$2 seconds=$3 machine=$4 accel=$5 kernel_args=$6
    shift 6
    rm -f "$log" "$log.qemu"
    # The kernel unpacks the image into memory beside its packed copy: the sanitizer build's
    # image of some 940 MB needs more than 2 GiB. -m comes before the scenario's arguments so
    # that theirs wins.
    timeout --kill-after=10 "$seconds" qemu-system-x86_64 \
        -machine "$machine" -accel "$accel" -m 3072 \
        -nodefaults -no-user-config -display none -no-reboot \
        -serial "file:$log" \
        -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
        -append "$GUEST_KERNEL_ARGS $kernel_args" \
        "$@" </dev/null >"$log.qemu" 2>&1
}

# console_lines LOG: the guest's console without the carriage returns of the serial line.
console_lines() {
    tr -d '\r' <"$1" 2>/dev/null
}
