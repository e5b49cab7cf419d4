; Scripts and template expressions are one TypeScript document, styles one CSS document.
((style_element
  (raw_text) @injection.content)
 (#set! injection.language "css")
 (#set! injection.combined))

((attribute
   (attribute_name) @_attr
   (quoted_attribute_value (attribute_value) @injection.content))
 (#eq? @_attr "style")
 (#set! injection.language "css"))

((script_element
  (raw_text) @injection.content)
 (#set! injection.language "typescript")
 (#set! injection.combined))

([
  (raw_text_expr)
  (raw_text_await)
  (raw_text_each)
 ] @injection.content
 (#set! injection.language "typescript")
 (#set! injection.combined))

((comment) @injection.content
 (#set! injection.language "comment"))
