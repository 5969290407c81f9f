# Sourced by the wrappers whose success the engine judges by one output file.
# run_for_output NAME OUT COMMAND...: runs COMMAND, then exits 0 exactly when it
# succeeded and OUT exists. A failed run that wrote or changed OUT removes it, so
# a half-written file never passes for a result; an OUT the run never touched
# stays. An empty OUT (standard output, numbered pages) is not checked.

output_stamp() {
  stat -c '%i %s %.9Y' -- "$1" 2>/dev/null
}

run_for_output() {
  ro_name=$1
  ro_out=$2
  shift 2
  ro_before=$(output_stamp "$ro_out")
  "$@"
  ro_rc=$?
  if [ "$ro_rc" -ne 0 ]; then
    if [ -n "$ro_out" ] && [ -e "$ro_out" ] && [ "$(output_stamp "$ro_out")" != "$ro_before" ]; then
      rm -f -- "$ro_out"
    fi
    exit "$ro_rc"
  fi
  if [ -n "$ro_out" ] && [ ! -e "$ro_out" ]; then
    printf 'utl/%s: the program wrote no %s\n' "$ro_name" "$ro_out" >&2
    exit 1
  fi
  exit 0
}
