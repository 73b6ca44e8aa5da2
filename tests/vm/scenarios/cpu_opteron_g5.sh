# The identity of QEMU's Opteron_G5 (family 15h, model 2) on a model the image boots under TCG:
# without a package type it keeps the family's name.
check_equal "vendor" AuthenticAMD "$(cpuinfo_field vendor_id)"
check "msr module loads" modprobe msr
check_identification 'cpu0: AuthenticAMD 21/2/0 "AMD K15"'
