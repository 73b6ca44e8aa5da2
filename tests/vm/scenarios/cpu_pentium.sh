# QEMU's pentium is a Pentium MMX of stepping 3; the level-1 caches come from the model.
check_equal "vendor" GenuineIntel "$(cpuinfo_field vendor_id)"
check "msr module loads" modprobe msr
check_identification 'cpu0: GenuineIntel 5/4/3 "Intel Pentium MMX"'
