# QEMU's Westmere model (6/44): model 44 is a server part, and the brand string names no clock,
# so the Xeon without a model number.
check_equal "vendor" GenuineIntel "$(cpuinfo_field vendor_id)"
check "msr module loads" modprobe msr
check_identification 'cpu0: GenuineIntel 6/44/1 "Intel Xeon"'
