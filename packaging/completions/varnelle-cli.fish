# fish completion for varnelle-cli: the two commands, their options, and
# files (for decrypt, those ending in .enc).
set -l commands encrypt decrypt
complete -c varnelle-cli -f
complete -c varnelle-cli -n "not __fish_seen_subcommand_from $commands" -a encrypt -d 'encrypt each FILE'
complete -c varnelle-cli -n "not __fish_seen_subcommand_from $commands" -a decrypt -d 'decrypt each FILE'
complete -c varnelle-cli -n "not __fish_seen_subcommand_from $commands" -l version -d 'show the version'
complete -c varnelle-cli -s h -l help -d 'show the options'
complete -c varnelle-cli -n "__fish_seen_subcommand_from $commands" -s o -l output -r -F -d 'the output path (only with one FILE)'
complete -c varnelle-cli -n "__fish_seen_subcommand_from $commands" -l password-file -r -F -d 'read the password from the first line of PATH'
complete -c varnelle-cli -n "__fish_seen_subcommand_from $commands" -s q -l quiet -d 'no closing messages'
complete -c varnelle-cli -n "__fish_seen_subcommand_from $commands" -s r -l recursive -d 'walk each FILE that is a folder'
complete -c varnelle-cli -n "__fish_seen_subcommand_from decrypt" -l force -d 'store a result that does not read as text all the same'
complete -c varnelle-cli -n "__fish_seen_subcommand_from encrypt" -F
complete -c varnelle-cli -n "__fish_seen_subcommand_from decrypt" -a "(__fish_complete_suffix .enc)"
