; HCL and Terraform.
(comment) @comment

(block
  (identifier) @type)
(attribute
  (identifier) @property)
(object_elem
  key: (expression (variable_expr (identifier) @property)))
(function_call
  (identifier) @function)
(get_attr
  (identifier) @property)

((variable_expr (identifier) @variable.special)
 (#any-of? @variable.special "var" "local" "module" "data" "path" "each" "count" "self" "terraform"))

[
  (string_lit)
  (quoted_template_start)
  (quoted_template_end)
  (template_literal)
  (heredoc_identifier)
  (heredoc_start)
] @string
(template_interpolation_start) @punctuation.special
(template_interpolation_end) @punctuation.special
(template_directive_start) @punctuation.special
(template_directive_end) @punctuation.special
(numeric_lit) @number
(bool_lit) @boolean
(null_lit) @constant.builtin

["for" "endfor" "in" "if" "else" "endif"] @keyword.control

[
  "!" "!=" "%" "&&" "*" "+" "-" "/" "<" "<=" "==" "=>" ">" ">=" "?" "||" "="
] @operator
[
  "(" ")" "[" "]" "{" "}"
  (block_start) (block_end) (object_start) (object_end) (tuple_start) (tuple_end)
] @punctuation.bracket
["." ".*" "," ":" "[*]" (ellipsis)] @punctuation.delimiter

(identifier) @variable
