#!/usr/bin/env bash
# Runs one of the built programs under valgrind's memcheck and checks both that
# memcheck found nothing and that the program still wrote and ended as it does
# without it.
#
#   run.sh CASE PROGRAM CHECK_FAILS FAULT_PROGRAM REFUSING_HEAP
set -uo pipefail

case_name=$1 program=$2 check_fails=$3 fault_program=$4 refusing_heap=$5
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fields_2_to_7=$(cat "$here/../fields_2_to_7")
report() { printf '\nraised %s : %s\n' "$1" "$2"; }

# What each case runs, what it must write, byte for byte, and how it must end.
# The first field of the demonstration's line is whatever the new cell held,
# so that line is matched by its form, as is the source line in a message.
env_vars=() out=$work/out expected_status=0 expected_out= out_pattern= expected_err= err_pattern=
case $case_name in
complete_run)
  target=$program
  out_pattern="^ *-?[0-9]+$fields_2_to_7"$'\n$' out_length=78
  ;;
memory_limit)
  target=$program env_vars=(QUIL_MEMORY_LIMIT=5) expected_status=1
  expected_err=$(report STORAGE_ERROR "heap memory limit exceeded")$'\n'
  ;;
full_device)
  target=$program out=/dev/full expected_status=1
  err_pattern=$'^\nraised KEB\\.IO_EXCEPTIONS\\.DEVICE_ERROR : put:[0-9]+\n$'
  ;;
failed_check)
  target=$check_fails expected_status=1
  out_pattern="^ *-?[0-9]+${fields_2_to_7:0:55}"$'\n$' out_length=67
  expected_err=$(report CONSTRAINT_ERROR "quendorpelmavistrok:39 access check failed")$'\n'
  ;;
heap_exhausted)
  target=$refusing_heap env_vars=(HEAP_REFUSE_FROM=1) expected_status=1
  expected_err=$(report STORAGE_ERROR "heap exhausted")$'\n'
  ;;
divide_fault)
  target=$fault_program env_vars=(FAULT=divide) expected_status=1
  expected_out=$'          1\n'
  expected_err=$(report CONSTRAINT_ERROR EXCEPTION_INT_DIVIDE_BY_ZERO)$'\n'
  ;;
empty_message)
  target=$fault_program env_vars=(FAULT=empty) expected_status=1
  expected_out=$'          1\n'
  expected_err=$'\nraised PROGRAM_ERROR\n'
  ;;
*)
  echo "no such case: $case_name" >&2
  exit 2
  ;;
esac

# Memcheck's own status is one the program never has, so that any error it
# finds fails the case whatever the program's status.
memcheck_error=99
env -i "${env_vars[@]}" valgrind --tool=memcheck --error-exitcode=$memcheck_error \
  --leak-check=full --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
  --track-origins=yes --suppressions="$here/kept_cell.supp" --log-file="$work/memcheck" \
  "$target" >"$out" 2>"$work/err"
status=$?

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
# Reads a file whole, trailing line ends included.
bytes() { cat "$1" && printf x; }

if [ $status -eq $memcheck_error ] || ! grep -q "ERROR SUMMARY: 0 errors" "$work/memcheck"; then
  fail "memcheck found errors"
fi
[ $status -eq $expected_status ] || fail "status $status, expected $expected_status"
if [ "$out" != /dev/full ]; then
  actual_out=$(bytes "$out")
  actual_out=${actual_out%x}
  if [ -n "$out_pattern" ]; then
    [[ $actual_out =~ $out_pattern ]] && [ ${#actual_out} -eq "$out_length" ] ||
      fail "output '$actual_out' is not the line expected"
  else
    [ "$actual_out" == "$expected_out" ] || fail "output '$actual_out', expected '$expected_out'"
  fi
fi
actual_err=$(bytes "$work/err")
actual_err=${actual_err%x}
if [ -n "$err_pattern" ]; then
  [[ $actual_err =~ $err_pattern ]] || fail "standard error '$actual_err' is not the report expected"
else
  [ "$actual_err" == "$expected_err" ] || fail "standard error '$actual_err', expected '$expected_err'"
fi

if [ $failed -ne 0 ]; then
  echo "--- memcheck's log"
  cat "$work/memcheck"
  exit 1
fi
grep "ERROR SUMMARY" "$work/memcheck"
