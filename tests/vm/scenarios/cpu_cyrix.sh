# A Cyrix 6x86MX: QEMU's own model under the Cyrix vendor string, family 6 model 0. Its
# configuration registers at ports 0x22 and 0x23 do not answer there, so CPUID names it.
check_equal "vendor" CyrixInstead "$(cpuinfo_field vendor_id)"
check_equal "family" 6 "$(cpuinfo_field 'cpu family')"
check_equal "model" 0 "$(cpuinfo_field model)"
check_identification 'cpu0: CyrixInstead 6/0/1 "Cyrix 6x86MX"'
