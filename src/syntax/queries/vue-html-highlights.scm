; The HTML page query, without the doctype node that the Vue grammar lacks.
(tag_name) @tag
(erroneous_end_tag_name) @tag.error
(attribute_name) @attribute
(attribute_value) @string
(comment) @comment

[
  "<"
  ">"
  "</"
  "/>"
] @punctuation.bracket
