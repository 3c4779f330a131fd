# Sourced by the layer checks: reads the table of scripts/layers.txt into
# layer_of[ROW], also_of[ROW] and folders (the rows, in table order), and
# gives owner PATH, the row that holds a repository path.
declare -A layer_of also_of
folders=()

# load_layers TABLE
load_layers() {
  local layer folder also
  while IFS='|' read -r _ layer folder also _; do
    layer="${layer//[[:space:]]/}"
    folder="${folder//[[:space:]]/}"
    [[ "$layer" =~ ^[0-9]+$ ]] || continue
    layer_of[$folder]=$layer
    also_of[$folder]="$(echo $also)"
    folders+=("$folder")
  done <"$1"
}

# The row of the table that holds PATH: the longest that matches it.
owner() {
  local path=$1 best="" folder
  for folder in "${folders[@]}"; do
    # A row with a * is a pattern of file names, any other a folder.
    # shellcheck disable=SC2053
    if [[ ( "$folder" == *"*"* && "$path" == $folder ) || "$path" == "$folder"/* ]] &&
       (( ${#folder} > ${#best} )); then
      best=$folder
    fi
  done
  echo "$best"
}

# Whether code of row FROM may use row TO: a lower layer, or its own layer
# where "also" names it (or TO is FROM itself).
may_use() {
  local from=$1 to=$2
  [[ "$from" == "$to" ]] && return 0
  (( ${layer_of[$to]} < ${layer_of[$from]} )) && return 0
  (( ${layer_of[$to]} == ${layer_of[$from]} )) && [[ " ${also_of[$from]} " == *" $to "* ]]
}
