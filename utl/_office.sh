# Sourced by the LibreOffice wrappers (and utl/shims/soffice.bin). Needs $here
# (the utl folder) and $name.
# office_pdf IN DIR: LibreOffice headless writes DIR/<IN's name>.pdf, with a
# private profile per run (two runs at once would share and lock one).
SOFFICE=/usr/bin/soffice
stub() { exec "$here/_stub.sh" "$name" "$1"; }
[ -x "$SOFFICE" ] || stub 'LibreOffice is not installed'

# office_profile DIR: DIR becomes a fresh profile that runs no macro of a
# document and follows none of its links (utl/office/registrymodifications.xcu).
office_profile() {
  mkdir -p -- "$1/user" && cp -- "$here/office/registrymodifications.xcu" "$1/user/"
}

# office_input IN DIR: sets office_in to the file LibreOffice is to read: IN,
# or for RTF the copy in DIR (same name) without the fields that read other
# files (utl/_rtfsafe.py).
office_input() {
  office_in=$1
  [ "$(head -c 5 -- "$1" 2>/dev/null)" = '{\rtf' ] || return 0
  office_in=$2/${1##*/}
  /usr/bin/python3 "$here/_rtfsafe.py" "$1" "$office_in" 2>&1 | sed "s|^utl/_rtfsafe.py|utl/$name|" >&2
  [ -f "$office_in" ]
}

# In a shell of its own, whose traps remove the profile however it ends; the
# office suite keeps its temporary files in the profile too.
office_pdf() (
  op_profile=$(mktemp -d) || exit 2
  trap 'rm -rf -- "$op_profile"' EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
  office_profile "$op_profile" && mkdir "$op_profile/in" && office_input "$1" "$op_profile/in" || exit 2
  # soffice takes no "--": a name starting with "-" is made a path.
  case $office_in in -*) office_in=./$office_in ;; esac
  op_said=$(HOME=$op_profile TMPDIR=$op_profile "$SOFFICE" "-env:UserInstallation=file://$op_profile" --headless \
    --norestore --nologo --convert-to pdf --outdir "$2" "$office_in" </dev/null 2>&1)
  op_rc=$?
  # LibreOffice's own word on a document it could not load.
  printf '%s\n' "$op_said" | grep -i 'error' | tail -n 1 >&2
  exit $op_rc
)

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
