# QEMU's pentium2 is a Deschutes of stepping 2 whose leaf 2 tells of a 2 MB level 2: the
# cache of the Pentium II Xeon.
check_equal "vendor" GenuineIntel "$(cpuinfo_field vendor_id)"
check "msr module loads" modprobe msr
check_identification 'cpu0: GenuineIntel 6/5/2 "Intel Pentium II Xeon"'
