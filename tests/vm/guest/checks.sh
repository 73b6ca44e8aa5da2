# Checks for the guest scripts of the VM scenarios. Each check prints one result line on the
# console and records its verdict in $VM_RESULTS, from which init reports the totals.
VM_RESULTS=/tmp/calvanex-vm-results
touch "$VM_RESULTS"

# vm_result PASS|FAIL DESCRIPTION
vm_result() {
    echo "CALVANEX-VM: $1 $2"
    echo "$1" >>"$VM_RESULTS"
}

# check NAME COMMAND [ARGUMENT...]: passes when COMMAND succeeds; its output goes to the console.
check() {
    check_name=$1
    shift
    "$@"
    check_status=$?
    if [ $check_status -eq 0 ]; then
        vm_result PASS "$check_name"
    else
        vm_result FAIL "$check_name: '$*' ended with status $check_status"
    fi
}

# check_equal NAME EXPECTED ACTUAL
check_equal() {
    if [ "$2" = "$3" ]; then
        vm_result PASS "$1"
    else
        echo "  expected: [$2]"
        echo "  actual:   [$3]"
        vm_result FAIL "$1"
    fi
}

# check_contains NAME NEEDLE TEXT: passes when TEXT contains NEEDLE literally.
check_contains() {
    case $3 in
    *"$2"*) vm_result PASS "$1" ;;
    *)
        echo "  missing: [$2]"
        echo "  in:"
        echo "$3" | sed 's/^/    /'
        vm_result FAIL "$1"
        ;;
    esac
}

# cpuinfo_field NAME: the value of the first processor's field NAME in /proc/cpuinfo.
cpuinfo_field() {
    sed -n "s/^$1[[:space:]]*: //p" /proc/cpuinfo | head -n 1
}

# check_identification LINE: the processors identified by test_sdk_cpu agree with the kernel's
# account, and processor 0's identification line ("cpu0: vendor family/model/stepping "name"")
# is LINE.
check_identification() {
    output=$(test_sdk_cpu --gtest_filter='HostProcessorTest.*' --gtest_color=no 2>&1)
    status=$?
    echo "$output"
    check_equal "identification agrees with /proc/cpuinfo and sysfs" 0 "$status"
    check_equal "nothing is skipped" "" "$(echo "$output" | grep '^\[  SKIPPED \] HostProcessorTest')"
    check_equal "processor 0 identified" "$1" "$(echo "$output" | grep -m 1 '^cpu0: ')"
}
