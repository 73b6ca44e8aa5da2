# The identity of QEMU's Opteron_G4 (family 15h, model 1) on a model the image boots under TCG:
# without a package type it keeps the family's name.
check_equal "vendor" AuthenticAMD "$(cpuinfo_field vendor_id)"
check "msr module loads" modprobe msr
check_identification 'cpu0: AuthenticAMD 21/1/2 "AMD K15"'
