# Runs one linter on the files git tracks in the current folder that its
# pathspecs match, less the known-bad fixtures (tooling-tests/fixtures/),
# which exist to fail the checks. The linter's exit status is the verdict.
# Usage: cmake [-D MODE=quiet|forbid] -P lint.cmake PATHSPEC... -- COMMAND...
#   PATHSPEC  git's ('*.cpp'); "-": no files, the linter finds its own
#             (wrap-and-sort, in debian/); or "shell": every shell script, named *.sh or
#             with a shell's #! line; any file with a #! line must then be
#             executable in git, or a user cannot run it as the #! says.
#   quiet     the linter only lists what it would change (wrap-and-sort
#             --dry-run): any output fails.
#   forbid    the command finds what must not be there (grep): a match fails.

# A quoted word is a word, not a variable of that name.
cmake_policy(SET CMP0054 NEW)

# The arguments after the script's name: pathspecs, then, after --, the command.
set(specs "")
set(command "")
set(target "")
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 1 ${last})
    set(arg "${CMAKE_ARGV${i}}")
    if(target STREQUAL "")
        if(arg STREQUAL "-P")
            set(target script)
        endif()
    elseif(target STREQUAL "script")
        set(target specs)
    elseif(arg STREQUAL "--" AND target STREQUAL "specs")
        set(target command)
    else()
        list(APPEND ${target} "${arg}")
    endif()
endforeach()
if(NOT specs OR NOT command)
    message(FATAL_ERROR "Usage: cmake [-D MODE=quiet|forbid] -P lint.cmake PATHSPEC... -- COMMAND...")
endif()

set(git git -c safe.directory=${CMAKE_CURRENT_SOURCE_DIR})
set(files "")
set(bad "")
if(specs STREQUAL "-")
    set(specs "")
endif()
set(shell OFF)
if(specs STREQUAL "shell")
    set(shell ON)
    set(specs .)
endif()
if(specs)
    execute_process(COMMAND ${git} ls-files --stage -- ${specs} ":(exclude)tooling-tests/fixtures/"
        OUTPUT_VARIABLE listing RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "git cannot list the tracked files (a git checkout is needed): ${status}")
    endif()
    string(REGEX REPLACE "\n$" "" listing "${listing}")
    string(REPLACE "\n" ";" listing "${listing}")
    foreach(entry IN LISTS listing)
        # MODE OBJECT STAGE<TAB>PATH
        string(REGEX MATCH "^([0-7]+) [0-9a-f]+ [0-9]+\t(.*)$" _ "${entry}")
        set(mode ${CMAKE_MATCH_1})
        set(file ${CMAKE_MATCH_2})
        if(shell)
            file(STRINGS ${file} first LIMIT_COUNT 1 LIMIT_INPUT 200)
            if(first MATCHES "^#!" AND NOT mode STREQUAL "100755")
                string(APPEND bad "${file} has a #! line but is not executable in git (mode ${mode}): git update-index --chmod=+x ${file}\n")
            endif()
            if(file MATCHES "[.]sh$" OR first MATCHES "^#!(/usr)?/bin/(env +)?(sh|bash|dash)( |$)")
                list(APPEND files ${file})
            endif()
        else()
            list(APPEND files ${file})
        endif()
    endforeach()
    if(NOT files)
        message(FATAL_ERROR "No tracked file matches ${specs}")
    endif()
endif()

list(JOIN command " " shown)
execute_process(COMMAND ${command} ${files} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(out)
    message("${out}")
endif()
set(verdict "")
if(MODE STREQUAL "forbid")
    if(status EQUAL 0)
        set(verdict "${shown} found the above, which must not be there")
    elseif(NOT status EQUAL 1)
        set(verdict "${shown} failed: ${status}")
    endif()
elseif(NOT status EQUAL 0)
    set(verdict "${shown} failed: ${status}")
elseif(MODE STREQUAL "quiet" AND NOT out STREQUAL "")
    set(verdict "${shown} would change the above")
endif()
if(verdict OR bad)
    message(FATAL_ERROR "${bad}${verdict}")
endif()
