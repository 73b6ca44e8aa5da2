# The kernel finds the ACPI tables that QEMU builds for the machine type, and only those, with
# the two the scenario adds: an SSDT with a thermal zone (fixtures/thermal_zone.asl) and a
# vendor table with its record. The program reads the same tables, namespace and zone, each
# compared with the kernel's files and its boot log.
case $VM_MACHINE in
q35) tables='APIC DSDT FACP FACS HPET MCFG SSDT TAMG WAET' ;;
pc) tables='APIC DSDT FACP FACS HPET SSDT TAMG WAET' ;;
esac
found=$(for path in /sys/firmware/acpi/tables/*; do
    [ -f "$path" ] && echo "${path##*/}"
done | sort | xargs)
check_equal "tables" "$tables" "$found"
for table in $tables; do
    check_equal "$table signature" "$table" "$(head -c 4 "/sys/firmware/acpi/tables/$table")"
done
check_equal "the added zone's temperature" 30000 "$(cat /sys/class/thermal/thermal_zone0/temp)"

output=$(test_sdk_firmware --gtest_filter='ACPIRealMachineTest.*' --gtest_color=no 2>&1)
status=$?
echo "$output"
check_equal "the program's ACPI agrees with the kernel's files" 0 "$status"
check_equal "nothing is skipped" "" "$(echo "$output" | grep '^\[  SKIPPED \] ACPIRealMachineTest')"
check_contains "the zone shows 30.0 degC" "zone TZ01: 30.0 degC" "$output"
rsdt_length=$(dmesg | sed -n 's/.*ACPI: RSDT 0x[0-9A-F]* \([0-9A-F]*\) .*/\1/p' | head -n 1)
check_contains "the root table is as long as the kernel read it" "RSDT length $((0x$rsdt_length))," "$output"
