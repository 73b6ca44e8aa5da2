# QEMU's core2duo has the T7700's brand string (2.40 GHz), but its platform id reads 0, a
# desktop part, and its bus code 0, 266 MHz: the Conroe of that clock and bus, the E6600.
check_equal "vendor" GenuineIntel "$(cpuinfo_field vendor_id)"
check "msr module loads" modprobe msr
check_identification 'cpu0: GenuineIntel 6/15/11 "Intel Core 2 Duo E6600"'
