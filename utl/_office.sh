# Sourced by the LibreOffice wrappers. Needs $here (the utl folder) and $name.
# office_pdf IN DIR: LibreOffice headless writes DIR/<IN's name>.pdf, with a
# private profile per run (two runs at once would share and lock one).
SOFFICE=/usr/bin/soffice
stub() { exec "$here/_stub.sh" "$name" "$1"; }
[ -x "$SOFFICE" ] || stub 'LibreOffice is not installed'

office_pdf() {
  # soffice takes no "--": a name starting with "-" is made a path.
  op_in=$1
  case $op_in in -*) op_in=./$op_in ;; esac
  op_profile=$(mktemp -d) || exit 2
  HOME=$op_profile "$SOFFICE" "-env:UserInstallation=file://$op_profile" --headless --norestore --nologo \
    --convert-to pdf --outdir "$2" "$op_in" </dev/null >/dev/null 2>&1
  op_rc=$?
  rm -rf -- "$op_profile"
  return $op_rc
}

# The PDF LibreOffice names after IN in DIR.
office_result() {
  or_base=${1##*/}
  printf '%s/%s.pdf' "${2%/}" "${or_base%.*}"
}
