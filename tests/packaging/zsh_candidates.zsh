#!/usr/bin/zsh -f
# Prints the candidates zsh's completion system offers for the line $2, with the completion folder $1 first
# in fpath: an interactive zsh on a pseudo-terminal, whose compadd also prints what it is given, between
# markers the typed lines cannot contain.
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z "PROMPT=''; fpath=(${(q)1} \$fpath); autoload -U compinit; compinit -u -D"
zpty -w z 'bindkey "^I" complete-word; zstyle ":completion:*" list-grouped false; zstyle ":completion:*" insert-tab false'
zpty -w z 'compadd() { local -a hits; builtin compadd -O hits "$@"; (( $#hits )) && print -rl -- "<""<" $hits ">"">"; builtin compadd "$@" }'
zpty -w z 'comppostfuncs=(exit)'
zpty -w z "$2"$'\t'
local out line
while zpty -r z line; do out+=$line; done
zpty -d z
print -r -- $out
