#!/bin/sh
# greet
name="world"
if [ -n "$name" ]; then echo "hi $name"; fi
