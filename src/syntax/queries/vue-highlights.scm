; Vue's own syntax on top of the HTML page query.
[
  "{{"
  "}}"
] @punctuation.special

(directive_name) @keyword
(directive_argument) @attribute
(directive_dynamic_argument
  [
    "["
    "]"
  ] @punctuation.bracket)
(directive_modifier) @attribute
"." @punctuation.delimiter
":" @punctuation.delimiter
"=" @operator
