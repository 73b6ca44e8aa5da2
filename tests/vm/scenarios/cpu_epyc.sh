# QEMU's first EPYC model (family 17h, model 1): the brand's line, no model number.
check_equal "vendor" AuthenticAMD "$(cpuinfo_field vendor_id)"
check "msr module loads" modprobe msr
check_identification 'cpu0: AuthenticAMD 23/1/2 "AMD EPYC"'
