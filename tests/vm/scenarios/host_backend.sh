# The host backend's real-machine tests on an emulated PC, which offers what the CI machine
# lacks: an SMBIOS table, the msr driver, /dev/mem and drives (an IDE or AHCI disk and an
# NVMe drive). Nothing may be skipped but what the
# machine type really lacks (the pc machine has no PCI Express configuration window).
check "msr module loads" modprobe msr
output=$(test_platform_hw --gtest_filter='RealMachineTest.*' --gtest_color=no 2>&1)
status=$?
echo "$output"
check_equal "real-machine tests pass in the guest" 0 "$status"
skipped=$(echo "$output" | sed -n 's/^\[  SKIPPED \] \(RealMachineTest\.[A-Za-z]*\) (.*/\1/p')
case $VM_MACHINE in
pc) expected=RealMachineTest.TheConfigurationWindowReadsConfigurationSpace ;;
*) expected= ;;
esac
check_equal "only what the machine lacks is skipped" "$expected" "$skipped"

check "storage modules load" modprobe -a ahci ata_piix sd_mod nvme
for second in 1 2 3 4 5 6 7 8 9 10; do
    [ -e /sys/block/sda ] && [ -e /sys/block/nvme0n1 ] && break
    sleep 1
done
output=$(test_sdk_storage --gtest_filter='StorageHostTest.*' --gtest_color=no 2>&1)
status=$?
echo "$output"
check_equal "the drives agree with smartctl and nvme-cli" 0 "$status"
check_contains "both drives were compared" "2 drives compared" "$output"
case $VM_MACHINE in
pc) bus="ATA (3)" ;;
*) bus="SATA (11)" ;;
esac
check_contains "the disk's bus" "Bus Type		$bus" "$output"
check_contains "the NVMe drive's bus" "Bus Type		NVMe (17)" "$output"
# The emulated disk's SMART table has an air-flow temperature of 31 °C and no assembly
# temperature; the emulated NVMe drive reports 323 K.
check_contains "the disk's temperature" "	Air Flow = 31" "$output"
check_contains "the NVMe drive's temperature" "	Assembly = 50" "$output"
