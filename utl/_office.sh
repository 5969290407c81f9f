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
  op_said=$(HOME=$op_profile "$SOFFICE" "-env:UserInstallation=file://$op_profile" --headless --norestore --nologo \
    --convert-to pdf --outdir "$2" "$op_in" </dev/null 2>&1)
  op_rc=$?
  rm -rf -- "$op_profile"
  # LibreOffice's own word on a document it could not load.
  printf '%s\n' "$op_said" | grep -i 'error' | tail -n 1 >&2
  return $op_rc
}

# word_document IN: true for RTF, Word 97 (OLE) and Word 2007 (ZIP) files.
# LibreOffice reads anything else as plain text and would make a PDF of its
# bytes, a damaged document among them.
word_document() {
  case $(head -c 5 -- "$1" 2>/dev/null | od -An -tx1 | tr -d ' \n') in
    7b5c727466*|d0cf11e0a1*|504b030414*|504b0304*) return 0 ;;
  esac
  printf 'utl/%s: %s is no RTF or Word document\n' "$name" "$1" >&2
  return 1
}

# The PDF LibreOffice names after IN in DIR.
office_result() {
  or_base=${1##*/}
  printf '%s/%s.pdf' "${2%/}" "${or_base%.*}"
}
