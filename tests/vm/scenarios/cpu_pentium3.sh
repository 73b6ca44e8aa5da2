# QEMU's pentium3 is a Katmai of stepping 3 whose leaf 2 tells of a 2 MB level 2: more than a
# desktop Katmai has, so the Pentium III Xeon.
check_equal "vendor" GenuineIntel "$(cpuinfo_field vendor_id)"
check "msr module loads" modprobe msr
check_identification 'cpu0: GenuineIntel 6/7/3 "Intel Pentium III Xeon"'
