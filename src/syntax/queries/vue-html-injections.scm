; The HTML page injections as Vue files need them: comments, style elements and style
; attributes, plain script elements, import maps, event handlers and input patterns.
; Script and style elements with a lang attribute are left to the Vue part.
((comment) @injection.content
 (#set! injection.language "comment"))

((style_element
  (start_tag) @_start
  (raw_text) @injection.content)
 (#not-match? @_start "\\blang\\s*=")
 (#set! injection.language "css"))

((attribute
  (attribute_name) @_name
  (quoted_attribute_value (attribute_value) @injection.content))
 (#eq? @_name "style")
 (#set! injection.language "css"))

((script_element
  (start_tag) @_start
  (raw_text) @injection.content)
 (#not-match? @_start "\\b(lang|type)\\s*=")
 (#set! injection.language "javascript"))

((script_element
  (start_tag
    (attribute
      (attribute_name) @_name
      (quoted_attribute_value (attribute_value) @_type)))
  (raw_text) @injection.content)
 (#eq? @_name "type")
 (#any-of? @_type "text/javascript" "application/javascript" "module")
 (#set! injection.language "javascript"))

((script_element
  (start_tag
    (attribute
      (attribute_name) @_name
      (quoted_attribute_value (attribute_value) @_type)))
  (raw_text) @injection.content)
 (#eq? @_name "type")
 (#eq? @_type "importmap")
 (#set! injection.language "json"))

((attribute
  (attribute_name) @_name
  (quoted_attribute_value (attribute_value) @injection.content))
 (#match? @_name "^on[a-z]+$")
 (#set! injection.language "javascript"))

((attribute
  (attribute_name) @_name
  (quoted_attribute_value (attribute_value) @injection.content))
 (#eq? @_name "pattern")
 (#set! injection.language "regex"))
