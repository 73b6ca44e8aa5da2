# QEMU's EPYC-Rome (family 17h, model 31h): named by its brand's line, no codename of its own.
check_equal "vendor" AuthenticAMD "$(cpuinfo_field vendor_id)"
check "msr module loads" modprobe msr
check_identification 'cpu0: AuthenticAMD 23/49/0 "AMD EPYC"'
