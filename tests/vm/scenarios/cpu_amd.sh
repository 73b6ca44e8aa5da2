# An AMD identity given with -cpu reaches the guest's CPUID.
check_equal "vendor" AuthenticAMD "$(cpuinfo_field vendor_id)"
check_equal "family" 23 "$(cpuinfo_field 'cpu family')"
check_equal "model" 1 "$(cpuinfo_field model)"
check_equal "stepping" 1 "$(cpuinfo_field stepping)"
check_equal "brand string" 'AMD Ryzen 7 1800X Eight-Core Processor' "$(cpuinfo_field 'model name')"

check "msr module loads" modprobe msr
check_identification 'cpu0: AuthenticAMD 23/1/1 "AMD Ryzen 7 1800X"'
