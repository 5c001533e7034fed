#!/usr/bin/env bash
# fuzz/run-all over stand-in targets in a scratch build folder: a target that
# ends without a finding is reported ok; one that exits non-zero, or is killed
# by a signal as a crashing fuzzer is, is reported as a finding, and the script
# then fails, after every target has run.
#   usage: fuzz_run_all.sh RUN_ALL
set -uo pipefail
run_all=${1:?}

work=$(mktemp -d /tmp/qm-fuzz-run-all-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; echo "--- run-all said:"; cat "$work/out"; exit 1; }
mkdir -p "$work/build/fuzz"

# name, then the stand-in's body (its arguments are those of a libFuzzer run).
targets=(
  fuzz_quiet   'echo "stat::number_of_executed_units: 1234"; exit 0'
  fuzz_finds   'echo "==1==ERROR: AddressSanitizer: heap-buffer-overflow"; exit 1'
  fuzz_crashes 'echo "deadly signal"; kill -SEGV $$'
  fuzz_aborts  'kill -ABRT $$'
  fuzz_leaks   'echo "ERROR: LeakSanitizer: detected memory leaks"; exit 77'
)
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  printf '#!/usr/bin/env bash\n%s\n' "${targets[i + 1]}" >"$work/build/fuzz/${targets[i]}"
  chmod +x "$work/build/fuzz/${targets[i]}"
done

code=0
FUZZ_JOBS=2 bash "$run_all" "$work/build" 1 >"$work/out" 2>&1 || code=$?
[ "$code" -ne 0 ] || fail "run-all ended with 0 although targets found problems"
grep -q "^fuzz: ok      fuzz_quiet: 1234 inputs" "$work/out" || fail "the quiet target was not reported ok"
for name in fuzz_finds fuzz_crashes fuzz_aborts fuzz_leaks; do
  grep -q "^fuzz: FAILED  $name found a problem" "$work/out" || fail "$name was not reported as a finding"
  ! grep -q "^fuzz: ok      $name" "$work/out" || fail "$name was reported ok"
done
grep -q "^fuzz: 4 of 5 targets found a problem" "$work/out" || fail "no count of the findings"

# Without a finding, run-all ends with 0 and says so.
rm "$work/build/fuzz"/fuzz_{finds,crashes,aborts,leaks}
code=0
bash "$run_all" "$work/build" 1 >"$work/out" 2>&1 || code=$?
[ "$code" -eq 0 ] || fail "run-all ended with $code for a target without a finding"
grep -q "^fuzz: all 1 targets ran 1s without a finding" "$work/out" || fail "no closing line"
echo "ok: run-all reports each finding and fails"
