# QEMU's coreduo: a Yonah of two cores. The brand list of the Yonah parts stops at 2.00 GHz
# and the MSRs give no bus code or ratio, so the Core Duo without the T2600 of its 2.16 GHz.
check_equal "vendor" GenuineIntel "$(cpuinfo_field vendor_id)"
check "msr module loads" modprobe msr
check_identification 'cpu0: GenuineIntel 6/14/8 "Intel Core Duo"'
