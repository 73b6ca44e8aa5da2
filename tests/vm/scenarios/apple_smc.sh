# An emulated Mac: the detector finds the SMC by the SMBIOS strings and reads it through its
# ports, where QEMU's controller answers with its revision and the two halves of its key.
output=$(test_sdk_usb_devices --gtest_filter='AppleSmcHostTest.*' --gtest_color=no 2>&1)
status=$?
echo "$output"
check_equal "the SMC host test passes" 0 "$status"
check_contains "it ran" "[       OK ] AppleSmcHostTest.TheEmulatedSmcIsFoundAndItsKeysRead" "$output"
check_contains "a MacBook Pro" "model: 1" "$output"
check_contains "through the ports" "route: ports 0x300" "$output"
check_contains "the key's first half" "OSK0: CalvanexTestKeyForTheEmulatedSMC" "$output"
check_contains "the key's second half" "OSK1: SecondHalfOfTheKeyOf64Characters" "$output"
check_contains "every key read" "keys read" "$output"
