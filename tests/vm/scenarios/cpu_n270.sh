# QEMU's n270: its platform id reads 0, the one of the Silverthorne parts, and its bus code
# and ratio give no clock, so the Atom without a model number.
check_equal "vendor" GenuineIntel "$(cpuinfo_field vendor_id)"
check "msr module loads" modprobe msr
check_identification 'cpu0: GenuineIntel 6/28/2 "Intel Atom"'
