# The identity of QEMU's athlon (family 6, model 2, stepping 3) on a model the image boots under
# TCG. QEMU answers family 6 in leaf 0x80000001 as well, where a real Athlon answers 7, so the
# vendor level takes it for a K6, whose table has no model 2.
check_equal "vendor" AuthenticAMD "$(cpuinfo_field vendor_id)"
check_equal "family" 6 "$(cpuinfo_field 'cpu family')"
check "msr module loads" modprobe msr
check_identification 'cpu0: AuthenticAMD 6/2/3 "AMD K6"'
