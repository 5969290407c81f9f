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
