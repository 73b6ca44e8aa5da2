# The program in terminal mode, as root on an emulated PC of its own. Two copies started
# together, twenty times over and as often again over a stale single-instance mutex (an empty
# file, as a crash between making the mutex's file and sizing it would leave): each time exactly
# one runs, and the other says that one is already running and ends with status 1. Last, a copy
# started after one was killed scans the machine.

# ended PID: sets status to the exit status of a copy that has ended, or to "running".
ended() {
    if kill -0 "$1" 2>/dev/null; then
        status=running
    else
        wait "$1"
        status=$?
    fi
}

# one_runs ROUND: starts two copies together; passes when one ends at once with the message
# and the other still runs. That one is then killed, most likely in its scan: the copies of the
# next round find its mutexes abandoned.
one_runs() {
    calvanex >/tmp/first.out 2>/tmp/first.err &
    first=$!
    calvanex >/tmp/second.out 2>/tmp/second.err &
    second=$!
    tries=0
    while kill -0 "$first" 2>/dev/null && kill -0 "$second" 2>/dev/null && [ $tries -lt 300 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    sleep 0.5
    ended "$first"
    first_status=$status
    ended "$second"
    second_status=$status
    kill -KILL "$first" "$second" 2>/dev/null
    wait "$first" "$second" 2>/dev/null
    case "$first_status $second_status" in
    "running 1") refused=/tmp/second.err ;;
    "1 running") refused=/tmp/first.err ;;
    *)
        echo "  round $1: the copies ended with [$first_status] and [$second_status]"
        cat /tmp/first.err /tmp/second.err
        return 1
        ;;
    esac
    if [ "$(cat "$refused")" != "Calvanex is already running." ]; then
        echo "  round $1: the refused copy said:"
        cat "$refused"
        return 1
    fi
}

# rounds STALE: twenty rounds; with STALE yes an empty mutex file is left before each.
rounds() {
    round=1
    while [ $round -le 20 ]; do
        if [ "$1" = yes ]; then
            rm -f /run/calvanex/Calvanex
            : >/run/calvanex/Calvanex
            chmod 600 /run/calvanex/Calvanex
        fi
        one_runs "$round" || return 1
        round=$((round + 1))
    done
}

check "exactly one of two copies runs, twenty times" rounds no
check_equal "root's named objects are in a folder of its own" "700 0" "$(stat -c '%a %u' /run/calvanex)"
check "exactly one of two copies runs over a stale mutex, twenty times" rounds yes

# after_a_killed_copy: a copy started alone after the last round's was killed finds the mainboard
# and the processor.
after_a_killed_copy() {
    calvanex >/tmp/last.out 2>/tmp/last.err &
    last=$!
    tries=0
    while ! grep -q '^  Mainboard' /tmp/last.out && [ $tries -lt 600 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    sleep 0.5
    kill -TERM "$last"
    wait "$last"
    cat /tmp/last.out /tmp/last.err
    [ "$(grep -c '^  ' /tmp/last.out)" -ge 2 ]
}
check "a copy after a killed one finds the mainboard and the processor" after_a_killed_copy
