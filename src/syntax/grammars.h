/*
 * Declares functions with C linkage, each giving a pointer to a constant TSLanguage, the form in
 * which tree-sitter takes a grammar, as in ts_parser_set_language. The extern "C" block keeps C++
 * from mangling the names, so each one must match its library's exported symbol to the letter; a
 * misspelt name still compiles and only fails at link time once something uses it.
 */
#pragma once

// Entry points of the grammar libraries built in third_party/grammars.

#include <tree_sitter/api.h>

extern "C" {
const TSLanguage* tree_sitter_bash();
const TSLanguage* tree_sitter_c();
const TSLanguage* tree_sitter_cpp();
// The symbol has an underscore, unlike the "csharp" spelling used for the language's config.
const TSLanguage* tree_sitter_c_sharp();
const TSLanguage* tree_sitter_css();
const TSLanguage* tree_sitter_dart();
const TSLanguage* tree_sitter_elixir();
const TSLanguage* tree_sitter_go();
const TSLanguage* tree_sitter_hcl();
const TSLanguage* tree_sitter_haskell();
const TSLanguage* tree_sitter_scss();
const TSLanguage* tree_sitter_sql();
const TSLanguage* tree_sitter_svelte();
const TSLanguage* tree_sitter_swift();
const TSLanguage* tree_sitter_toml();
const TSLanguage* tree_sitter_html();
const TSLanguage* tree_sitter_java();
const TSLanguage* tree_sitter_julia();
const TSLanguage* tree_sitter_kotlin();
const TSLanguage* tree_sitter_lua();
const TSLanguage* tree_sitter_make();
const TSLanguage* tree_sitter_json();
const TSLanguage* tree_sitter_markdown();
const TSLanguage* tree_sitter_ocaml();
// A separate grammar from tree_sitter_ocaml, with its own entry point.
const TSLanguage* tree_sitter_ocaml_interface();
const TSLanguage* tree_sitter_php();
const TSLanguage* tree_sitter_python();
const TSLanguage* tree_sitter_ruby();
const TSLanguage* tree_sitter_r();
const TSLanguage* tree_sitter_scala();
const TSLanguage* tree_sitter_rust();
const TSLanguage* tree_sitter_typescript();
const TSLanguage* tree_sitter_vue();
const TSLanguage* tree_sitter_xml();
const TSLanguage* tree_sitter_yaml();
const TSLanguage* tree_sitter_zig();
}
