# Sourced by the wrappers that start Ghostscript. A PostScript, EPS or PDF file
# is a program: Ghostscript runs every one in its safe mode, where it reads only
# the files it is handed (inputs, its own resources, the fonts and profiles named
# on the command line) and writes only its output file or page pattern.

# gs_refuse NAME ARG...: exits 2 with one stderr line when an argument would
# lift the safe mode or open every file to the document. With gs_pstoedit set,
# the delayed safe mode of pstoedit's prologue (DELAYSAFER) passes.
gs_refuse() {
  gr_name=$1
  shift
  for gr_a do
    case $gr_a in
      -[dD]DELAYSAFER)
        [ -n "${gs_pstoedit:-}" ] && continue ;;
      -[dDsS]NOSAFER*|-[dDsS]DELAYSAFER*|--permit-file-all=*|@*) ;;
      -[dDsS]SAFER[=#]*)
        case $gr_a in -[dD]SAFER[=#]true) continue ;; esac ;;
      --permit-file-*=|--permit-file-*=/|--permit-file-*=/\*|--permit-file-*=\*) ;;
      *) continue ;;
    esac
    printf 'utl/%s: refused %s: a document may not reach files outside its job\n' "$gr_name" "$gr_a" >&2
    exit 2
  done
}

# gs_private_temp: a temporary folder of the run's own, removed on exit. In its
# safe mode Ghostscript still lets a document read and write its temporary
# folder ($TMPDIR, else /tmp); a shared one would open every other program's
# temporary files. GS_OPTIONS could carry options past gs_refuse.
gs_private_temp() {
  gs_work=$(mktemp -d) || exit 2
  trap 'rm -rf -- "$gs_work"' EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
  TMPDIR=$gs_work
  TEMP=$gs_work
  TMP=$gs_work
  export TMPDIR TEMP TMP
  unset GS_OPTIONS
}

# gs_seconds: how long one Ghostscript run may take, in whole seconds:
# $TERVALON_GS_SECONDS when it is a number above 0, else 600 (as long as the
# model converter waits for a model: long documents take minutes). A document
# is a program and may never end ("{} loop").
gs_seconds() {
  case ${TERVALON_GS_SECONDS:-} in
    ''|*[!0-9]*|0) echo 600 ;;
    *) echo "$TERVALON_GS_SECONDS" ;;
  esac
}

# gs_timed NAME ARG...: /usr/bin/gs ARG... within gs_seconds. A run that takes
# longer is ended and fails with one stderr line that says so (exit 124).
# timeout stays in the caller's process group, so that ending the engine ends
# it too (Ghostscript starts no programs of its own).
gs_timed() {
  gt_name=$1
  shift
  gt_limit=$(gs_seconds)
  timeout --foreground -k 5 "$gt_limit" /usr/bin/gs "$@"
  gt_rc=$?
  if [ "$gt_rc" -eq 124 ]; then
    printf 'utl/%s: Ghostscript failed: the document took longer than %s s and was ended\n' "$gt_name" "$gt_limit" >&2
  fi
  return "$gt_rc"
}
