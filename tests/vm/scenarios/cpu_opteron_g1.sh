# The identity of QEMU's Opteron_G1 and Opteron_G2 (family 0Fh, model 6, stepping 1) on a model
# the image boots under TCG: QEMU gives no brand id, so the K8 provider names a plain Athlon 64.
check_equal "vendor" AuthenticAMD "$(cpuinfo_field vendor_id)"
check_equal "family" 15 "$(cpuinfo_field 'cpu family')"
check "msr module loads" modprobe msr
check_identification 'cpu0: AuthenticAMD 15/6/1 "AMD Athlon 64"'
