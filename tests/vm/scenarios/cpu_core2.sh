# One of QEMU's own processor models, whose CPUID leaves TCG gives whole.
check_equal "vendor" GenuineIntel "$(cpuinfo_field vendor_id)"
check "msr module loads" modprobe msr
check_identification 'cpu0: GenuineIntel 6/15/3 "Intel Core 2"'
