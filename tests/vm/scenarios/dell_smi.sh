# An emulated PC named a Dell notebook by its SMBIOS: without dell-smm-hwmon the detector's
# signature call is raised through port 0xB2 on processor 0; the emulated firmware leaves it
# unanswered, so no Dell monitor is made and the guest runs on.
output=$(test_sdk_usb_devices --gtest_filter='DellSmiHostTest.*' --gtest_color=no 2>&1)
status=$?
echo "$output"
check_equal "the SMI host test passes" 0 "$status"
check_contains "it ran" "[       OK ] DellSmiHostTest.AFirmwareWithoutTheServiceGivesNoMonitor" "$output"
check_contains "through the port" "route: SMI port 0xB2 on processor 0" "$output"
check_contains "the calls came back" "signature calls done" "$output"
