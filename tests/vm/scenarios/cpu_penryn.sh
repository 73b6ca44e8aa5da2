# QEMU's Penryn model: two cores whose brand string names no clock, so no model number.
check_equal "vendor" GenuineIntel "$(cpuinfo_field vendor_id)"
check "msr module loads" modprobe msr
check_identification 'cpu0: GenuineIntel 6/23/3 "Intel Core 2 Duo"'
