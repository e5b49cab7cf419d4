package main

import "fmt"

func main() { x := 42; fmt.Println("n", x, nil) }
