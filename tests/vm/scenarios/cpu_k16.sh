# A family 16h guest (model 30h, an embedded GX brand): named from its brand string.
check_equal "vendor" AuthenticAMD "$(cpuinfo_field vendor_id)"
check "msr module loads" modprobe msr
check_identification 'cpu0: AuthenticAMD 22/48/1 "AMD GX-412HC"'
