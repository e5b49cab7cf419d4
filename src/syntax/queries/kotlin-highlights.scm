; Kotlin. The first pattern that captures a node wins, so specific patterns (functions,
; properties, constants, types) come before the catch-all identifier pattern at the end.

[
  (line_comment)
  (block_comment)
  (shebang)
] @comment

((block_comment) @comment.doc
 (#match? @comment.doc "^/\\*\\*"))

; Declarations
(function_declaration
  name: (identifier) @function.definition)
(class_declaration
  name: (identifier) @type)
(object_declaration
  name: (identifier) @type)
(type_alias
  type: (identifier) @type)
(type_parameter
  (identifier) @type)
(enum_entry
  (identifier) @constant)
(parameter
  (identifier) @variable.parameter)
(class_parameter
  (identifier) @variable.parameter)
(lambda_parameters
  (variable_declaration
    (identifier) @variable.parameter))

; Calls
(call_expression
  (navigation_expression
    (identifier) @function.method .))
(call_expression
  (identifier) @function)
(callable_reference
  (identifier) @function)

; Annotations and labels
(annotation
  "@" @attribute
  (user_type (identifier) @attribute))
(annotation
  "@" @attribute
  (constructor_invocation (user_type (identifier) @attribute)))
(label) @label

; Types
(user_type
  (identifier) @type)

; Properties and constants
(property_declaration
  (variable_declaration
    (identifier) @property))
(navigation_expression
  (identifier) @property .)
((identifier) @constant
 (#match? @constant "^[A-Z][A-Z0-9_]+$"))

(this_expression) @variable.special
(super_expression) @variable.special

; Literals
(string_literal) @string
(multiline_string_literal) @string
(character_literal) @string
(escape_sequence) @string.escape
(interpolation
  ["$" "${" "}"] @punctuation.special)
(number_literal) @number
(float_literal) @number
((identifier) @boolean
 (#any-of? @boolean "true" "false"))
((identifier) @constant.builtin
 (#eq? @constant.builtin "null"))
(reification_modifier) @keyword

; Keywords
[
  "if" "else" "when" "for" "while" "do" "try" "catch" "finally" "throw" "return" "return@"
] @keyword.control
[
  "package" "import" "class" "interface" "object" "fun" "val" "var" "typealias"
  "constructor" "init" "companion" "by" "get" "set" "where" "in" "out" "is" "as" "as?"
  "!in" "!is" "this@" "super@" "enum" "annotation" "data" "sealed" "inner" "value"
  "vararg" "noinline" "crossinline" "tailrec" "operator" "infix" "inline"
  "external" "suspend" "override" "abstract" "final" "open" "const" "lateinit"
  "public" "private" "protected" "internal" "expect" "actual" "dynamic"
] @keyword

; Operators and punctuation
[
  "!" "!=" "!==" "%" "%=" "&&" "*" "*=" "+" "++" "+=" "-" "--" "-=" "->" ".." "..<"
  "/" "/=" "<" "<=" "=" "==" "===" ">" ">=" "?:" "||" "!!" "::"
] @operator
["(" ")" "[" "]" "{" "}"] @punctuation.bracket
["." "?." "," ";" ":"] @punctuation.delimiter

; Every other identifier
(identifier) @variable
