# shellcheck shell=bash
# Shared by the packaging scripts (sourced).

# Release time stamp: SOURCE_DATE_EPOCH, else the last commit's time, so the
# same sources give the same archives.
release_epoch() {
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
  else
    git -C "$(dirname "${BASH_SOURCE[0]}")" log -1 --format=%ct 2>/dev/null || date +%s
  fi
}

# Writes a text template with @NAME@ replaced by the values given as NAME=VALUE.
fill_template() {
  local template=$1 out=$2 text
  shift 2
  text=$(<"$template")
  for pair in "$@"; do
    text=${text//@${pair%%=*}@/${pair#*=}}
  done
  printf '%s\n' "$text" >"$out"
}

# Deterministic archives of one top folder inside DIR.
tar_folder() {  # tar_folder DIR FOLDER OUT.tar.gz
  tar -C "$1" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$(release_epoch)" \
    -cf - "$2" | gzip -9n >"$3"
}
zip_folder() {  # zip_folder DIR FOLDER OUT.zip
  find "$1/$2" -exec touch -h -d "@$(release_epoch)" {} +
  rm -f "$3"
  (cd "$1" && find "$2" -print | LC_ALL=C sort | zip -q -X -@ "$3")
}
