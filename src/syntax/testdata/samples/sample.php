<p>Hi</p>
<?php
function greet(string $name): string { return "Hi " . $name; }
echo greet("x");
