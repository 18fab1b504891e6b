#!/bin/bash
# fendrel.so exports the frei0r functions and nothing else.
# usage: exports_test.sh FENDREL.so
source "$(dirname "${BASH_SOURCE[0]}")/../common/checks.sh"
expected="f0r_construct f0r_deinit f0r_destruct f0r_get_param_info f0r_get_param_value f0r_get_plugin_info f0r_init f0r_set_param_value f0r_update"
got=$(nm -D --defined-only "$1" | awk '{print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
echo "exports: $got"
[[ $got == "$expected" ]] || fail "exports are not: $expected"
finish exports
