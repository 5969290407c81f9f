# Sourced by the wrappers that unpack a user's container into a folder
# (7za.bin, wmopener.exe); $unpack_name names the wrapper in messages.
# The container is unpacked into a private folder inside the destination,
# then only plain files and folders move on: an entry named "../x" or
# "/home/..." that the unpacker let through stays inside the private folder,
# and a symbolic or hard link that an entry made, which could lead the engine
# to read any other file as a picture of the archive, is left out.

# publish WORK DEST CLOBBER FLAT: the plain files and folders of WORK into
# DEST (FLAT: files only, without their folders); others are named on stderr.
publish() {
  find "$1" -mindepth 1 ! -type f ! -type d -exec sh -c '
    work=$1 name=$2
    shift 2
    for f do
      printf "utl/%s: left out %s, a link or special file: it could reach outside the folder\n" "$name" "${f#"$work"/}" >&2
    done' sh "$1" "$unpack_name" {} +
  if [ "$4" != flat ]; then
    find "$1" -mindepth 1 -type d -exec sh -c '
      work=$1 dest=$2
      shift 2
      for d do
        mkdir -p -- "$dest/${d#"$work"/}" || exit 1
      done' sh "$1" "$2" {} + || return 1
  fi
  find "$1" -type f -exec sh -c '
    work=$1 dest=$2 clobber=$3 flat=$4
    shift 4
    for f do
      if [ "$flat" = flat ]; then to=$dest/${f##*/}; else to=$dest/${f#"$work"/}; fi
      mv -T "$clobber" -- "$f" "$to" || exit 1
    done' sh "$1" "$2" "$3" "$4" {} +
}
