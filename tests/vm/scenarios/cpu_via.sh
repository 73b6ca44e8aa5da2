# A VIA Nano: QEMU's own model under the Centaur vendor string, family 6 model 15. The
# vendor level hands it to the Nano provider; its first stepping names the 1000/2000 series.
check_equal "vendor" CentaurHauls "$(cpuinfo_field vendor_id)"
check_equal "family" 6 "$(cpuinfo_field 'cpu family')"
check_equal "model" 15 "$(cpuinfo_field model)"
check "msr module loads" modprobe msr
check_identification 'cpu0: CentaurHauls 6/15/2 "VIA Nano 1000/2000"'
